/*
 * Keeps the process-wide TApplication: it owns the forms, tracks the active one and defers the
 * destruction of released forms until Perform calls ProcessMessages. Perform is where user actions
 * end: EAbort ends one silently, and any other error goes to HandleException, which emits
 * ExceptionShown and shows an error dialog. MessageDlg and ShowMessage show through the current
 * dialogs and emit MessageShown only after ShowMessage has returned.
 */
#include "host/toolkit/application.h"

#include <algorithm>

#include "host/toolkit/headless_dialogs.h"

namespace tk {

void Abort() { throw EAbort(); }

// Setting the cursor it already has emits nothing.
void TScreen::SetCursor(int cursor) {
  if (cursor_ == cursor) return;
  cursor_ = cursor;
  CursorChanged.Emit(cursor);
}

TApplication::TApplication()
    : default_dialogs_(std::make_unique<HeadlessDialogs>()), dialogs_(default_dialogs_.get()) {}

TApplication::~TApplication() { DestroyAllForms(); }

// A null pointer brings back the headless default.
void TApplication::SetDialogs(IDialogs* dialogs) { dialogs_ = dialogs ? dialogs : default_dialogs_.get(); }

std::vector<TForm*> TApplication::Forms() const {
  std::vector<TForm*> forms;
  for (const auto& f : forms_) forms.push_back(f.get());
  return forms;
}

void TApplication::Activate(TForm* form) {
  // Activating the active form again does not rerun its OnActivate; a null form only clears the
  // active one.
  if (active_form_ == form) return;
  active_form_ = form;
  if (!form) return;
  form->FocusFirst();
  if (form->OnActivate) form->OnActivate(*form);
}

void TApplication::Release(TForm* form) {
  // Releasing a form twice schedules it once.
  if (std::find(released_.begin(), released_.end(), form) == released_.end()) released_.push_back(form);
}

void TApplication::ProcessMessages() {
  while (!released_.empty()) {
    TForm* form = released_.front();
    // Taken off the list before its destruction, which itself removes it from released_ again.
    released_.erase(released_.begin());
    Destroy(form);
  }
}

void TApplication::Destroy(TForm* form) {
  const auto it = std::find_if(forms_.begin(), forms_.end(), [&](const auto& f) { return f.get() == form; });
  if (it == forms_.end()) return;
  // A form destroyed directly also leaves the release list, so it is not destroyed a second time.
  std::erase(released_, form);
  // Listeners see the form while it is still alive and still listed.
  FormDestroying.Emit(*form);
  if (active_form_ == form) active_form_ = nullptr;
  // Taken off the list before its destructor runs, so Forms() no longer returns it during
  // destruction.
  std::unique_ptr<TForm> doomed = std::move(*it);
  forms_.erase(it);
  doomed.reset();
}

void TApplication::DestroyAllForms() {
  while (!forms_.empty()) Destroy(forms_.back().get());
}

bool TApplication::Perform(const std::function<void()>& action) {
  bool completed = false;
  try {
    action();
    completed = true;
  } catch (const EAbort&) {
  } catch (...) {
    HandleException(std::current_exception());
  }
  // Runs whether or not the action failed, so forms released in a failing handler are still
  // destroyed.
  ProcessMessages();
  return completed;
}

void TApplication::HandleException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ExceptionShown.Emit(e.what());
    Dialogs().ShowMessage(MessageKind::Error, e.what());
  } catch (...) {
    ExceptionShown.Emit("Erro desconhecido.");
    Dialogs().ShowMessage(MessageKind::Error, "Erro desconhecido.");
  }
}

TApplication& Application() {
  // Constructed on the first call and destroyed at process exit, which destroys every form still
  // open.
  static TApplication application;
  return application;
}

int MessageDlg(const std::string& text, TMsgDlgType type, int) {
  // Only the error and information types keep their kind; warning, confirmation and custom become
  // plain. The help context is ignored and the result is always mrOk.
  const MessageKind kind = type == TMsgDlgType::mtError         ? MessageKind::Error
                           : type == TMsgDlgType::mtInformation ? MessageKind::Information
                                                                : MessageKind::Plain;
  Application().Dialogs().ShowMessage(kind, text);
  Application().MessageShown.Emit(text);
  return mrOk;
}

void ShowMessage(const std::string& text) {
  Application().Dialogs().ShowMessage(MessageKind::Plain, text);
  Application().MessageShown.Emit(text);
}

}  // namespace tk
