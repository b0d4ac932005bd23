/*
 * Runs one browser's screen on the package's form. The constructor hooks the application's
 * signals: a created form is watched, so each control's Changed signal adds it to changed_; the
 * watched form's destruction sets closed_; and each written file starts a thread that checks it
 * and sends a "file" line. Handle runs an event through Apply, which turns it into tk::UserInput
 * calls and processes messages. Flush then answers with the whole form, the changed controls, or
 * "closed", unless Handle sends a refusal instead.
 */
#include "host/web/web_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "host/components/date_edit_plus.h"
#include "host/toolkit/application.h"
#include "host/toolkit/user_input.h"
#include "host/web/form_snapshot.h"
#include "lib/layout/layout_check.h"

namespace web {
namespace {

using nlohmann::json;

std::string Line(const json& object) { return object.dump(-1, ' ', false, json::error_handler_t::replace); }

// Raised for an event that names what the form does not have.
struct Refused {
  std::string reason;
};

// The name is looked up with FindComponent. A missing name, or a component that is not a control,
// throws Refused, which Apply returns as the reason.
tk::TControl& Named(tk::TForm& form, const json& event) {
  const std::string name = event.value("control", "");
  if (auto* control = dynamic_cast<tk::TControl*>(form.FindComponent(name))) return *control;
  throw Refused{"o controle '" + name + "' não existe nesta tela"};
}

template <typename Control>
Control& NamedAs(tk::TForm& form, const json& event) {
  if (auto* control = dynamic_cast<Control*>(&Named(form, event))) return *control;
  throw Refused{"o controle '" + event.value("control", "") + "' não aceita este evento"};
}

// A missing, non-integer or negative index is refused. The caller checks the upper bound against
// the list's size.
int Index(const json& event) {
  const auto it = event.find("index");
  if (it == event.end() || !it->is_number_integer() || it->get<long long>() < 0)
    throw Refused{"falta o índice"};
  return it->get<int>();
}

std::string Text(const json& event) {
  const auto it = event.find("text");
  if (it == event.end() || !it->is_string()) throw Refused{"falta o texto"};
  return it->get<std::string>();
}

// A selection in an edit without the focus is ignored. The bounds are clamped to the shown text:
// with "03/2024" (7 characters), start 9 becomes 7 with length 0, and start 2 with length 10
// becomes length 5.
void Select(tk::TForm& form, const json& event) {
  auto& edit = NamedAs<tk::TCustomEdit>(form, event);
  if (form.ActiveControl() != &edit) return;
  const int length = static_cast<int>(edit.DisplayText().size());
  const int start = std::clamp(event.value("start", 0), 0, length);
  edit.SetSelection(start, std::clamp(event.value("length", 0), 0, length - start));
}

void Key(tk::TForm& form, tk::UserInput& user, const std::string& key) {
  if (key == "Backspace") {
    user.Key(tk::kBackspace);
  } else if (key == "Delete") {
    // Delete removes the character after the caret through the key filter,
    // as the desktop does, so a field that refuses typing cannot be emptied.
    auto* edit = dynamic_cast<tk::TCustomEdit*>(form.ActiveControl());
    if (!edit) return;
    // Without a selection, the character after the caret is selected, so the Backspace that
    // follows removes it instead of the one before.
    if (edit->SelLength() == 0) edit->SetSelection(edit->SelStart(), 1);
    if (edit->SelLength() > 0) user.Key(tk::kBackspace);
  } else {
    throw Refused{"a tecla '" + key + "' não é usada nesta tela"};
  }
}

// The id an event carries, so that its answer can name it; -1 for none.
long long EventId(const std::string& line) {
  // Only a non-negative whole number counts. "id": 7 gives 7, while "id": -3, "id": "7" or a line
  // that is not JSON gives -1, and the answer then carries no "answers".
  const json event = json::parse(line, nullptr, false);
  if (!event.is_object()) return -1;
  const auto it = event.find("id");
  return it != event.end() && it->is_number_unsigned() ? it->get<long long>() : -1;
}

std::string Answering(json line, long long answers) {
  if (answers >= 0) line["answers"] = answers;
  return Line(line);
}

// The "file" line of a file the screen wrote: its name and the checker's verdict.
std::string FileLine(const std::string& path) {
  json line = {{"type", "file"}, {"name", std::filesystem::path(path).filename().string()}};
  // When the checker throws, the verdict is the exception's message, and the line has no "errors"
  // or "warnings".
  try {
    const layout::Report report = layout::CheckFile(path);
    line["verdict"] = layout::Summary(report);
    line["errors"] = report.Errors();
    line["warnings"] = report.Warnings();
  } catch (const std::exception& e) {
    line["verdict"] = e.what();
  }
  return Line(line);
}

// The month editor of a month field (or a step of the arrows): the month is
// written as the program writes it, which runs the field's change handler
// like any other write, once the focus is in the field.
void ChooseMonth(tk::TForm& form, tk::UserInput& user, const json& event) {
  auto& field = NamedAs<comp::TDateEditPlus>(form, event);
  const int month = event.value("month", 0);
  const int year = event.value("year", 0);
  // Month 3 of 2024 is written as "03/2024". A month outside 1 to 12 or a year outside 1900 to
  // 9999 is refused before the focus moves.
  if (month < 1 || month > 12 || year < 1900 || year > 9999) throw Refused{"mês ou ano inválido"};
  // When the focus does not end in the field, nothing is written, and the event is still answered
  // with an update.
  if (!user.Focus(field) || form.ActiveControl() != &field) return;
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%04d", month, year);
  tk::Application().Perform([&] { field.SetText(text); });
}

}  // namespace

WebSession::WebSession(LineChannel& channel) : channel_(channel) {
  auto& app = tk::Application();
  created_ = app.FormCreated.Connect([this](tk::TForm& form) { Watch(form); });
  // Only the watched form's destruction counts. Clearing its pointers keeps later Flush and Apply
  // calls off the destroyed form, and closed_ makes the next Flush send "closed".
  destroying_ = app.FormDestroying.Connect([this](tk::TForm& form) {
    if (&form != form_) return;
    form_ = nullptr;
    changed_.clear();
    watched_.clear();
    closed_ = true;
  });
  written_ = app.FileWritten.Connect([this](const std::string& path) {
    // The file is checked as the state's validator would read it, as the
    // desktop checks it after an export, beside the screen: the export
    // ends (and says so) without waiting for the check.
    std::lock_guard<std::mutex> lock(checks_mutex_);
    checks_.emplace_back([this, path] { channel_.Send(FileLine(path)); });
  });
  // Forms already open are watched in order, so the last one becomes the session's form.
  for (tk::TForm* form : app.Forms()) Watch(*form);
}

WebSession::~WebSession() {
  {
    // Every started check is waited for before the signals are let go.
    std::lock_guard<std::mutex> lock(checks_mutex_);
    for (auto& check : checks_) check.join();
  }
  auto& app = tk::Application();
  app.FormCreated.Disconnect(created_);
  app.FormDestroying.Disconnect(destroying_);
  app.FileWritten.Disconnect(written_);
  for (const auto& [control, id] : watched_) control->Changed.Disconnect(id);
}

void WebSession::Watch(tk::TForm& form) {
  // One form is followed at a time. The previous form's connections are dropped, and only controls
  // present now get a Changed connection. whole_ makes the next Flush send a full "form" line.
  for (const auto& [control, id] : watched_) control->Changed.Disconnect(id);
  watched_.clear();
  form_ = &form;
  whole_ = true;
  closed_ = false;
  const auto mark = [this](tk::TControl& control, tk::Property) { changed_.insert(&control); };
  watched_.emplace_back(&form, form.Changed.Connect(mark));
  for (tk::TControl* control : ControlsOf(form))
    watched_.emplace_back(control, control->Changed.Connect(mark));
}

void WebSession::SendWholeForm() {
  whole_ = true;
  Flush();
}

void WebSession::FlushChanges() {
  // With no form, or a form not yet sent whole, this is a full Flush, which may send "closed" or
  // the whole form. Otherwise nothing goes unless a control changed or the focus moved, so no
  // empty update comes before a dialog.
  if (!form_ || whole_) return Flush();
  const std::string focus = form_->ActiveControl() ? form_->ActiveControl()->Name() : std::string();
  if (!changed_.empty() || focus != sent_focus_) Flush();
}

void WebSession::Flush(long long answers) {
  // "closed" is sent once: the flag is cleared here, and with form_ already null, later calls send
  // nothing.
  if (closed_) {
    closed_ = false;
    channel_.Send(Answering({{"type", "closed"}}, answers));
    return;
  }
  if (!form_) return;
  const std::string focus = form_->ActiveControl() ? form_->ActiveControl()->Name() : std::string();
  if (whole_) {
    whole_ = false;
    changed_.clear();
    sent_focus_ = focus;
    channel_.Send(FormLine(*form_, answers));
    return;
  }
  // The form comes first, then the changed controls in ControlsOf order, not the set's pointer
  // order. Entries no longer among the form's controls are dropped. An update with no controls is
  // still sent, to answer the event.
  std::vector<const tk::TControl*> changed;
  if (changed_.count(form_)) changed.push_back(form_);
  for (const tk::TControl* control : ControlsOf(*form_))
    if (changed_.count(control)) changed.push_back(control);
  changed_.clear();
  sent_focus_ = focus;
  channel_.Send(UpdateLine(*form_, changed, answers));
}

std::string WebSession::Apply(const std::string& line) {
  const json event = json::parse(line, nullptr, false);
  if (!event.is_object() || !event.contains("type") || !event["type"].is_string())
    return "o evento não é um objeto JSON com \"type\"";
  if (!form_) return "a tela está fechada";
  tk::TForm& form = *form_;
  tk::UserInput user(form);
  const std::string type = event["type"];
  try {
    if (type == "focus") {
      user.Focus(Named(form, event));
    } else if (type == "tab") {
      user.Tab(!event.value("back", false));
    } else if (type == "type") {
      user.Type(Text(event));
    } else if (type == "paste") {
      user.Paste(Text(event));
    } else if (type == "key") {
      Key(form, user, event.value("key", ""));
    } else if (type == "select") {
      Select(form, event);
    } else if (type == "click") {
      user.Click(Named(form, event));
    } else if (type == "choose") {
      auto& combo = NamedAs<tk::TComboBox>(form, event);
      const int index = Index(event);
      if (index >= static_cast<int>(combo.Items().size()))
        return "a lista não tem o item " + std::to_string(index);
      user.Choose(combo, index);
    } else if (type == "toggle") {
      auto& list = NamedAs<tk::TCheckListBox>(form, event);
      const int index = Index(event);
      if (index >= static_cast<int>(list.Count())) return "a lista não tem o item " + std::to_string(index);
      user.Toggle(list, static_cast<std::size_t>(index));
    } else if (type == "month") {
      ChooseMonth(form, user, event);
    } else if (type == "refresh") {
      // This only marks the form; Handle's Flush then sends the whole "form" line as the answer.
      whole_ = true;
    } else if (type == "close") {
      tk::Application().Perform([&] { form.Close(); });
    } else {
      return "evento desconhecido: '" + type + "'";
    }
  } catch (const Refused& refused) {
    return refused.reason;
  }
  // Runs what the event queued before Handle flushes, so the update shows the handlers' results.
  tk::Application().ProcessMessages();
  return "";
}

void WebSession::Handle(const std::string& line) {
  const long long answers = EventId(line);
  const std::string refused = Apply(line);
  if (!refused.empty()) {
    channel_.Send(Answering({{"type", "refused"}, {"reason", refused}}, answers));
    return;
  }
  Flush(answers);
}

}  // namespace web
