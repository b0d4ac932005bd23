#pragma once
// How an office's server serves the browsers: off unless turned on, and then
// only with a users file (every browser logs in).
#include <cstddef>
#include <string>

namespace server::web {

struct WebConfig {
  bool enabled = false;
  // The root of the users' folders: the screen of user U writes its files
  // into <files>/U/, and U downloads them from there.
  std::string files;
  // The users file: the users page of the role administracao edits it, and
  // its changes take effect at once.
  std::string users_file;
  // The program of a browser's screen (mag-web-host) and the folder of the
  // pages' files; empty: beside (or under share/ beside) the server's program.
  std::string host_binary;
  std::string assets;
  // The batch that makes the office's month (mag-export); empty: beside the
  // server's program.
  std::string batch_binary;
  std::size_t sessions = 50;          // screens open at once, all users
  std::size_t sessions_per_user = 3;  // screens one user may hold open
  int idle_minutes = 30;              // a session with no event this long ends
  int idle_seconds = 0;               // tests only: instead of idle_minutes when above 0
};

}  // namespace server::web
