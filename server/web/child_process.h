#pragma once
// A program the server starts for a browser's user (a screen's host, the
// office's month in a batch): its standard input and output (and, when
// asked, its standard error) on one socket of the server's, its signals as
// any program's.
#include <sys/types.h>

#include <string>
#include <vector>

namespace server::web {

struct Child {
  pid_t pid = -1;
  int socket = -1;  // the server's end
};

// Starts `arguments` (the program first) in `folder` (empty: the server's
// own). Throws std::runtime_error when it cannot start.
Child StartChild(const std::vector<std::string>& arguments, const std::string& folder, bool with_errors);

}  // namespace server::web
