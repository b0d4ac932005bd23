#pragma once
// One browser's screen: mirrors the package's form into "form" and "update"
// lines and turns the browser's events into what a person does at the
// keyboard and the mouse (tk::UserInput), inside the application's message
// loop, so that the same handlers run as on the desktop.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/toolkit/form.h"
#include "host/web/screen_protocol.h"

namespace web {

class WebSession {
 public:
  // Watches the application's forms from now on.
  explicit WebSession(LineChannel& channel);
  ~WebSession();
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  // Applies one line from the browser and answers it ("update" or
  // "refused"). Lines other than events are refused.
  void Handle(const std::string& line);
  // Sends what changed since the last time: the whole form when it is new,
  // the changed controls and the focus otherwise, "closed" when it went;
  // `answers` names the event it answers (none: -1).
  void Flush(long long answers = -1);
  // Sends the whole form as it stands.
  void SendWholeForm();
  // Sends what changed, if anything did (before a dialog opens, so that the
  // browser shows the form as it stands then).
  void FlushChanges();
  // Whether the screen is still open.
  bool Open() const { return form_ != nullptr; }

 private:
  void Watch(tk::TForm& form);
  // Runs one event on the form; the reason it was refused, or empty.
  std::string Apply(const std::string& line);

  LineChannel& channel_;
  tk::TForm* form_ = nullptr;
  bool whole_ = false;
  bool closed_ = false;
  std::string sent_focus_;
  std::set<const tk::TControl*> changed_;
  // The form's and its controls' signals watched, to let go of them when the
  // session ends before the form.
  std::vector<std::pair<tk::TControl*, std::size_t>> watched_;
  std::size_t created_ = 0;
  std::size_t destroying_ = 0;
  std::size_t written_ = 0;
  // The checks of the files written, each on a thread of its own.
  std::mutex checks_mutex_;
  std::vector<std::thread> checks_;
};

}  // namespace web
