#pragma once
// The package's dialogs in the browser: each message and search list is sent
// to the browser and the host waits for the user's answer, as a modal dialog
// waits on the desktop. Events that come while a dialog is open are refused.
#include <functional>

#include "host/toolkit/dialogs.h"
#include "host/web/screen_protocol.h"

namespace web {

class WebDialogs : public tk::IDialogs {
 public:
  explicit WebDialogs(LineChannel& channel) : channel_(channel) {}

  // Runs before a dialog is sent, so that the browser shows the form as it
  // stands when the dialog opens (the session sends what changed).
  std::function<void()> BeforeDialog;
  // Sends the whole form (a browser that reconnected while a dialog was
  // open asks for it; the dialog is sent again after it).
  std::function<void()> SendWholeForm;

  void ShowMessage(tk::MessageKind kind, const std::string& text) override;
  std::optional<std::size_t> PickOne(const tk::PickList& list) override;
  std::optional<std::vector<std::size_t>> PickMany(const tk::PickList& list) override;
  void BusyShow(const std::string& form_caption, int kind, const std::string& text) override;
  void BusyHide() override;

  // The browser went away while a dialog was open: messages count as seen
  // and lists as cancelled from then on, and the host ends.
  bool Ended() const { return ended_; }

 private:
  // The rows chosen, or nullopt when the list was cancelled.
  std::optional<std::vector<std::size_t>> Pick(const tk::PickList& list, bool many);
  // Waits for the answer to the open dialog; false when the browser is gone.
  bool Answer(std::string& answer);

  // Sends a dialog's line and keeps it, to send it again on a refresh.
  void Open(const std::string& line);

  LineChannel& channel_;
  std::string open_;
  bool ended_ = false;
};

}  // namespace web
