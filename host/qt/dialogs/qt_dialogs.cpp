/*
 * Implements the toolkit's dialog interface with Qt. Messages and pick lists open modally over the
 * active modal widget, else the active window, else the fallback parent. BusyShow and BusyHide
 * push and pop the form views that carry a busy overlay, so calls pair up like a stack.
 * RunBlocking runs work on a worker thread while a local event loop keeps windows painted, and an
 * InputBlocker swallows the user's input meanwhile.
 */
#include "host/qt/dialogs/qt_dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <exception>
#include <thread>

#include "host/qt/dialogs/pick_list_dialog.h"
#include "host/qt/form/busy_overlay.h"
#include "host/qt/form/form_view.h"

namespace qtfront {

// Not set as Qt's display name, which Qt would append to every dialog title.
QString QtDialogs::ApplicationTitle() { return "Gestão Fiscal"; }

QWidget* QtDialogs::Parent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return fallback_parent_;
}

void QtDialogs::ShowMessage(tk::MessageKind kind, const std::string& text) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title = ApplicationTitle();
  if (kind == tk::MessageKind::Error) {
    icon = QMessageBox::Critical;
    title = "Erro";
  } else if (kind == tk::MessageKind::Information) {
    icon = QMessageBox::Information;
    title = "Informação";
  }
  QMessageBox box(icon, title, QString::fromStdString(text), QMessageBox::Ok, Parent());
  box.setObjectName("mensagem");
  // Plain text keeps characters like < in a server message from being read as markup.
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Ok)->setText("OK");
  box.exec();
}

std::optional<std::size_t> QtDialogs::PickOne(const tk::PickList& list) {
  PickListDialog dialog(list, PickListDialog::Mode::One, Parent());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const auto rows = dialog.ChosenRows();
  // An accept with no visible current row gives no choice.
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

std::optional<std::vector<std::size_t>> QtDialogs::PickMany(const tk::PickList& list) {
  PickListDialog dialog(list, PickListDialog::Mode::Many, Parent());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.ChosenRows();
}

void QtDialogs::BusyShow(const std::string& form_caption, int, const std::string& text) {
  FormView* target = nullptr;
  for (FormView* view : FormView::Views()) {
    // The last view whose form has this caption wins. With no match, the last attached view is
    // used.
    if (view->form()->Caption() == form_caption) target = view;
  }
  if (!target && !FormView::Views().empty()) target = FormView::Views().back();
  // The target is pushed even when it is null, so each BusyHide pops the entry its own BusyShow
  // pushed.
  busy_forms_.push_back(target);
  if (target) {
    target->Busy().Start(QString::fromStdString(text));
    target->repaint();
  }
}

void QtDialogs::BusyHide() {
  if (busy_forms_.empty()) return;
  QWidget* form = busy_forms_.back();
  busy_forms_.pop_back();
  for (FormView* view : FormView::Views()) {
    // Stop is called only if the view is still among the attached views, since the form may have
    // closed in the meantime.
    if (view == form) view->Busy().Stop();
  }
}

void QtDialogs::RunBlocking(const std::function<void()>& work) {
  // Off the user-interface thread, or without an application, the work runs inline.
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    work();
    return;
  }
  InputBlocker blocker;
  QEventLoop loop;
  std::exception_ptr failure;
  // The worker captures locals by reference; they stay valid because join runs before they go out
  // of scope.
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // The quit is queued to the loop's thread, so it is handled by loop.exec even when work ends
    // before the loop has started.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  // An exception thrown by work surfaces on the caller's thread, after the worker has been joined.
  if (failure) std::rethrow_exception(failure);
}

InputBlocker::InputBlocker() {
  // The filter is installed on the whole application, so input to every window passes through it.
  qApp->installEventFilter(this);
  QApplication::setOverrideCursor(Qt::BusyCursor);
}

InputBlocker::~InputBlocker() {
  QApplication::restoreOverrideCursor();
  qApp->removeEventFilter(this);
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  // A dialog the call itself opens (the login to the server) takes the
  // user's keys and clicks; only the form waits.
  if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window()->isModal()) return false;
  if (auto* window = qobject_cast<QWindow*>(watched); window && window->modality() != Qt::NonModal)
    return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    // Ignoring Close keeps windows from being closed while the call runs.
    case QEvent::Close: event->ignore(); return true;
    default: return false;
  }
}

}  // namespace qtfront
