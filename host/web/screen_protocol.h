#pragma once
// What the web host of the screen and the server that relays a browser to it
// say to each other: one JSON object per line, over the host's standard input
// (to the host) and standard output (from the host). The host drives the
// package through the toolkit exactly as the desktop does; the browser only
// shows what the host sends and sends back what the user did.
//
// From the host (every object has "type"):
//   "form"    a form opened: {"form": Form}, Form being {"name", "caption",
//             "width", "height", "controls": [Control...]}, controls in the
//             form's order, parents before their children.
//   "update"  after an event: {"form": name, "controls": [Control...]} (only
//             the controls that changed), "focus": the focused control.
//   "message" a message box: {"kind": "error"|"information"|"message",
//             "text"}; the host waits for an "answer" before it goes on.
//   "pick"    a search list: {"title", "many", "columns": [{"label",
//             "width"}], "rows": [[text...]], "preselected": [row...]}; the
//             host waits for an "answer".
//   "busy"    {"show": true, "caption", "text"} or {"show": false}.
//   "file"    a file the screen wrote, complete: {"name"} (in the folder the
//             server named) and the checker's verdict on it: {"verdict",
//             "errors", "warnings"}.
//   "closed"  the form closed; the host ends.
//   "refused" an event the host did not take: {"reason"} in Portuguese.
// A Control is {"name", "kind" (the toolkit's class), "parent", "caption",
//   "left", "top", "width", "height" (in the parent), "enabled", "visible",
//   "focusable", "tab", "color", "bold", "hint"} and, by kind, "text", "shown" (what a masked field
//   shows), "selStart", "selLength", "maxLength", "readOnly", "mask",
//   "items", "checked" (a bool, or a list for a check list).
//
// To the host (every object has "type"; "control" names a control):
//   "focus" {"control"}         a click into a field (its OnExit runs first)
//   "tab"   {"back": bool}      Tab or Shift+Tab
//   "type"  {"text"}            characters typed, one key each
//   "key"   {"key": "Backspace"|"Delete"}
//   "select" {"control", "start", "length"}  the caret or selection moved
//   "paste" {"text"}
//   "click" {"control"}         a button, a check box, a radio button
//   "choose" {"control", "index"}  an item of a combo box
//   "toggle" {"control", "index"}  an item of a check list
//   "month" {"control", "month", "year"}  the month editor of a month
//                               field (or its arrows) chose that month
//   "refresh"                   send the whole form again, and the open
//                               dialog after it (a browser that reconnected)
//   "close"                     the user closed the screen
//   "answer" the open dialog's answer: {} for a message, {"rows": [row...]}
//            or {"cancel": true} for a list.
// The host answers every event but "answer" with one "update" (or
// "refused", or "form" for "refresh", or "closed"), after the dialogs the
// event opened. An event may carry "id" (a whole number): its answer then
// carries "answers" with that id, so that the browser knows when the screen
// has done with what the user did ("update" lines sent before a dialog, to
// show the form as it stands, carry none).
#include <string>

namespace web {

// Where the host's lines go and come from. Send may be called from any
// thread (a file is reported from the thread that wrote it).
class LineChannel {
 public:
  virtual ~LineChannel() = default;
  virtual void Send(const std::string& line) = 0;
  // The next line, or false when the other side is gone.
  virtual bool Receive(std::string& line) = 0;
};

}  // namespace web
