/*
 * Mirrors a toolkit form as a Qt widget tree. The constructor builds one Qt widget per model
 * control, recursively. It records each widget in entries_ and connects each control's Changed
 * signal so property changes reach Apply. Form-level signals drive the title, visibility, window
 * state, focus and bringing the window to front. Each view is kept in a static registry from which
 * Views lists the attached ones. When the model destroys the form, Detach drops the connections,
 * clears form_ and schedules the window's deletion.
 */
#include "host/qt/form/form_view.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "host/components/date_edit_plus.h"
#include "host/qt/form/busy_overlay.h"
#include "host/qt/form/mirror_widgets.h"
#include "host/qt/form/month_field.h"
#include "host/qt/style/glyphs.h"
#include "host/qt/style/palette.h"
#include "host/toolkit/application.h"
#include "host/toolkit/static_controls.h"

namespace qtfront {
namespace {

std::vector<FormView*>& Registry() {
  static std::vector<FormView*> views;
  return views;
}

// Labels, check boxes and radio buttons size themselves to their caption in
// the host toolkit; here they keep at least the width of the definition.
bool SizesToCaption(const QWidget* widget) {
  return qobject_cast<const QLabel*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
         qobject_cast<const QRadioButton*>(widget);
}

}  // namespace

FormView::FormView(tk::TForm& form, QWidget* parent) : QWidget(parent), form_(&form) {
  setObjectName(QString::fromStdString(form.Name()));
  setFont(ScreenFont());
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ColorOf(tk::TColor::clBtnFace));
  setPalette(palette);
  // The view is fixed to the form's client size; the toolkit bounds place children in absolute
  // pixels.
  setFixedSize(form.ClientWidth(), form.ClientHeight());
  setWindowTitle(QString::fromStdString(form.Caption()));

  for (tk::TControl* child : form.Controls()) Build(*child, this);

  focus_connection_ = form.FocusChanged.Connect([this](tk::TControl* c) { FocusModelControl(c); });
  show_connection_ = form.ShowRequested.Connect([this] { BringToFront(); });
  // The form's own Changed connection is kept in changed_ with the controls' ones, so
  // StopMirroring disconnects them all together.
  changed_.emplace_back(&form, form.Changed.Connect([this](tk::TControl&, tk::Property p) { ApplyForm(p); }));
  destroying_connection_ = tk::Application().FormDestroying.Connect([this](tk::TForm& f) {
    if (&f == form_) Detach();
  });
  // An application-wide filter sees Tab presses on any child widget and close events on the
  // subwindow frame.
  qApp->installEventFilter(this);
  Registry().push_back(this);
}

FormView::~FormView() {
  std::erase(Registry(), this);
  qApp->removeEventFilter(this);
  tk::Application().FormDestroying.Disconnect(destroying_connection_);
  StopMirroring();
}

// Views still in the registry whose Attached() is false are left out.
std::vector<FormView*> FormView::Views() {
  std::vector<FormView*> views;
  for (FormView* v : Registry()) {
    if (v->Attached()) views.push_back(v);
  }
  return views;
}

QMdiSubWindow* FormView::AttachTo(QMdiArea& area) {
  frame_ = area.addSubWindow(this, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  frame_->setObjectName(objectName() + "Window");
  frame_->setWindowIcon(ExportGlyph());
  frame_->setWindowTitle(windowTitle());
  // Closing the frame does not delete it; eventFilter turns the close into a model Close instead.
  frame_->setAttribute(Qt::WA_DeleteOnClose, false);
  frame_->installEventFilter(this);
  frame_->hide();
  connect(frame_, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
    // applying_state_ stops the loop, so a state change made by ApplyForm or BringToFront is not
    // written back to the model.
    if (!form_ || applying_state_) return;
    applying_state_ = true;
    form_->SetWindowState(now & Qt::WindowMinimized   ? tk::TWindowState::wsMinimized
                          : now & Qt::WindowMaximized ? tk::TWindowState::wsMaximized
                                                      : tk::TWindowState::wsNormal);
    applying_state_ = false;
  });
  return frame_;
}

QWidget* FormView::WidgetOf(const std::string& name) const {
  // Names are searched linearly, and the first match in map order is returned.
  for (const auto& [control, entry] : entries_) {
    if (control->Name() == name) return entry.widget;
  }
  return nullptr;
}

QWidget* FormView::WidgetOf(const tk::TControl* control) const {
  const auto it = entries_.find(control);
  return it == entries_.end() ? nullptr : it->second.widget;
}

BusyOverlay& FormView::Busy() {
  // The overlay is created on first use, over this view.
  if (!busy_) busy_ = new BusyOverlay(this);
  return *busy_;
}

QWidget* FormView::Build(tk::TControl& control, QWidget* parent) {
  QWidget* widget = nullptr;
  Mirror* mirror = nullptr;
  const auto mirrored = [&](auto* w) {
    widget = w;
    mirror = w;
  };
  // The checks run in order and the first dynamic_cast that succeeds decides the widget. A class
  // that derives from a later one must therefore stay above it.
  if (auto* month = dynamic_cast<comp::TDateEditPlus*>(&control)) {
    mirrored(new MonthField(*month, *this, parent));
  } else if (auto* combo = dynamic_cast<tk::TComboBox*>(&control)) {
    mirrored(new MirrorComboBox(*combo, *this, parent));
  } else if (auto* edit = dynamic_cast<tk::TCustomEdit*>(&control)) {
    mirrored(new MirrorLineEdit(*edit, *this, parent));
  } else if (auto* check = dynamic_cast<tk::TCheckBox*>(&control)) {
    mirrored(new MirrorCheckBox(*check, *this, parent));
  } else if (auto* radio = dynamic_cast<tk::TRadioButton*>(&control)) {
    mirrored(new MirrorRadioButton(*radio, *this, parent));
  } else if (auto* list = dynamic_cast<tk::TCheckListBox*>(&control)) {
    mirrored(new MirrorCheckList(*list, *this, parent));
  } else if (auto* button = dynamic_cast<tk::TButtonControl*>(&control)) {
    auto* b = new MirrorButton(*button, *this, parent);
    // Flat buttons get the export glyph at 28 px and auto-raise; other buttons get the search
    // glyph at 16 px.
    const bool flat = control.ClassName() == "TButtonFlat";
    b->setIcon(flat ? ExportGlyph() : SearchGlyph());
    b->setIconSize(flat ? QSize(28, 28) : QSize(16, 16));
    b->setAutoRaise(flat);
    mirrored(b);
  } else if (dynamic_cast<tk::TGroupBox*>(&control)) {
    widget = new QGroupBox(parent);
  } else if (auto* panel = dynamic_cast<tk::TPanel*>(&control)) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(panel->Bevel() ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
    widget = frame;
  } else if (dynamic_cast<tk::TLabel*>(&control) || dynamic_cast<tk::TImage*>(&control)) {
    widget = new QLabel(parent);
  } else if (dynamic_cast<tk::TProgressBar*>(&control)) {
    widget = new QProgressBar(parent);
  } else {
    widget = new QWidget(parent);
  }
  widget->setObjectName(QString::fromStdString(control.Name()));
  widget->setFont(ScreenFont(control.Bold()));
  if (!control.Hint().empty()) widget->setToolTip(QString::fromStdString(control.Hint()));
  // The entry is recorded before children are built and Apply runs, because Apply finds the widget
  // through entries_.
  entries_[&control] = {widget, mirror};

  if (auto* container = dynamic_cast<tk::TWinControl*>(&control)) {
    for (tk::TControl* child : container->Controls()) Build(*child, widget);
  }
  // Caption also reapplies Bounds, so caption-sized widgets get their width from the text.
  for (auto what :
       {tk::Property::Caption, tk::Property::Bounds, tk::Property::Enabled, tk::Property::Visible}) {
    Apply(control, what);
  }
  changed_.emplace_back(&control,
                        control.Changed.Connect([this](tk::TControl& c, tk::Property p) { Apply(c, p); }));
  return widget;
}

void FormView::Apply(tk::TControl& control, tk::Property what) {
  const auto it = entries_.find(&control);
  if (it == entries_.end()) return;
  QWidget* widget = it->second.widget;
  switch (what) {
    case tk::Property::Enabled: widget->setEnabled(control.Enabled()); return;
    case tk::Property::Visible: widget->setVisible(control.Visible()); return;
    case tk::Property::Caption: {
      const QString caption = QString::fromStdString(control.Caption());
      if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(caption);
      if (auto* button = qobject_cast<QAbstractButton*>(widget);
          button && !qobject_cast<QToolButton*>(widget)) {
        button->setText(caption);
      }
      if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(caption);
      // A new caption can change the width of a caption-sized widget, so its bounds are laid out
      // again.
      Apply(control, tk::Property::Bounds);
      return;
    }
    case tk::Property::Bounds: {
      const tk::TRect& r = control.Bounds();
      int width = r.width;
      if (SizesToCaption(widget)) {
        // A caption grows its control, as far as its container's edge; one
        // that would pass it is set a pixel smaller at a time (the screen's
        // font is wider than the one it was laid out for), never cut.
        const int room = control.Parent() ? control.Parent()->Bounds().width - r.left : 0;
        QFont font = widget->font();
        // The font shrinks a pixel at a time until the widget fits or reaches 8 px. For example,
        // with room 100 and a hint of 112 at 12 px, it tries 11, then 10, and so on.
        while (room > 0 && widget->sizeHint().width() > room && font.pixelSize() > 8) {
          font.setPixelSize(font.pixelSize() - 1);
          widget->setFont(font);
        }
        // The width is never less than the definition's.
        width = std::max(r.width, widget->sizeHint().width());
      }
      widget->setGeometry(r.left, r.top, width, r.height);
      return;
    }
    default:
      // Other properties go to the mirror widget's Sync. Plain widgets have no mirror and ignore
      // them.
      if (it->second.mirror) it->second.mirror->Sync(what);
      return;
  }
}

void FormView::ApplyForm(tk::Property what) {
  switch (what) {
    case tk::Property::Caption:
      setWindowTitle(QString::fromStdString(form_->Caption()));
      if (frame_) frame_->setWindowTitle(windowTitle());
      return;
    case tk::Property::Visible:
      // Only hiding is handled here; showing comes through ShowRequested and BringToFront.
      if (!form_->Visible()) (frame_ ? static_cast<QWidget*>(frame_) : this)->hide();
      return;
    case tk::Property::Bounds: {
      // The window state, and the repaint that Refresh asks for.
      QWidget* window = frame_ ? static_cast<QWidget*>(frame_) : this;
      if (!applying_state_) {
        applying_state_ = true;
        const bool minimized = window->isMinimized();
        // Only the minimized and normal states are pushed to the window here. A maximized model
        // state is not applied.
        if (form_->WindowState() == tk::TWindowState::wsMinimized && !minimized) window->showMinimized();
        if (form_->WindowState() == tk::TWindowState::wsNormal && (minimized || window->isMaximized())) {
          window->showNormal();
        }
        applying_state_ = false;
      }
      update();
      return;
    }
    default: return;
  }
}

void FormView::BringToFront() {
  QWidget* window = frame_ ? static_cast<QWidget*>(frame_) : this;
  if (form_->WindowState() == tk::TWindowState::wsNormal &&
      (window->isMinimized() || window->isMaximized())) {
    applying_state_ = true;
    window->showNormal();
    applying_state_ = false;
  }
  window->show();
  window->raise();
  // Inside an MDI area the subwindow is activated; a top-level view activates its own window.
  if (frame_ && frame_->mdiArea()) {
    frame_->mdiArea()->setActiveSubWindow(frame_);
  } else {
    activateWindow();
  }
  FocusModelControl(form_->ActiveControl());
}

void FormView::RestoreFocus() {
  if (form_) FocusModelControl(form_->ActiveControl());
}

void FormView::FocusModelControl(tk::TControl* control) {
  if (QWidget* widget = WidgetOf(control)) widget->setFocus(Qt::OtherFocusReason);
}

bool FormView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frame_ && event->type() == QEvent::Close && form_) {
    // The window's close button closes the form in the model; the window
    // goes when the model destroys the form.
    event->ignore();
    tk::TForm* form = form_;
    // The window stays until the model destroys the form and Detach runs.
    tk::Application().Perform([form] { form->Close(); });
    return true;
  }
  if (event->type() == QEvent::KeyPress && form_) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* target = qobject_cast<QWidget*>(watched);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    // Only Tab presses inside this view are taken. Ctrl and Alt combinations are left to Qt.
    if (tab && target && isAncestorOf(target) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // Shift+Tab arrives as Backtab, and a Tab with Shift is also treated as backward.
      const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
      tk::TForm* form = form_;
      tk::Application().Perform([form, forward] { form->SelectNext(forward); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FormView::Detach() {
  if (!form_) return;
  StopMirroring();
  if (frame_) {
    frame_->removeEventFilter(this);
    frame_->hide();
    // The frame owns the view, so deleting the frame deletes the view with it.
    frame_->deleteLater();
  } else {
    hide();
    deleteLater();
  }
}

void FormView::StopMirroring() {
  // After the first call form_ is null, so a later call, such as the destructor's after Detach,
  // does nothing.
  if (!form_) return;
  for (auto& [control, id] : changed_) control->Changed.Disconnect(id);
  changed_.clear();
  form_->FocusChanged.Disconnect(focus_connection_);
  form_->ShowRequested.Disconnect(show_connection_);
  form_ = nullptr;
  entries_.clear();
  // This removes one level of the overlay's count.
  if (busy_) busy_->Stop();
}

}  // namespace qtfront
