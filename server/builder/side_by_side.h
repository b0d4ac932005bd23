#pragma once
// Runs the parts of a file side by side and hands their lines on in the
// parts' order: the part whose turn it is goes to the output as it finishes,
// while the later ones build into temporary files.
#include <functional>
#include <vector>

#include "lib/sql/session.h"
#include "server/builder/file_request.h"
#include "server/builder/line_sink.h"

namespace server {

using FilePart = std::function<void(sql::Session& session, LineSink& out)>;

// Up to `threads` parts run at once, one through `session` and the others
// through sessions `more_sessions` lends. The first part in order that throws
// ends the whole with its exception; the parts after it are abandoned, the
// parts before it have been handed on whole. `stopping`, when given, is
// called as soon as a part fails or the output stops taking lines: a part
// that waits for what an earlier one gathers must then stop waiting (the
// earlier one may never run).
void RunSideBySide(const std::vector<FilePart>& parts, sql::Session& session,
                   const SessionSource& more_sessions, int threads, LineSink& out,
                   const std::function<void()>& stopping = {});

}  // namespace server
