/*
 * Implements the widgets that stand for model controls in a form view: line edit, combo box, check
 * list and button. Each widget refuses Qt's focus and routes user input through FocusByUser, which
 * first moves the model's focus as a click would, and then UserAction, which runs the model
 * operation through tk::Application().Perform. Both return false once the view has lost its form,
 * and callers stop there. Changes in the other direction arrive as Sync calls naming the changed
 * property, which rewrite the Qt state from the model. Composite widgets reuse MirrorLineEdit for
 * their text and hook their own keys in through OwnKeys.
 */
#include "host/qt/form/mirror_widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <utility>

#include "host/qt/form/form_view.h"
#include "host/qt/style/palette.h"
#include "host/toolkit/application.h"
#include "host/toolkit/form.h"
#include "lib/text/utf8.h"

namespace qtfront {

// Perform's result alone is not enough, because the action may have closed the form, so Attached
// is checked again afterwards. A false result tells the caller not to touch the model or the
// widget any further.
bool UserAction(FormView& view, const std::function<void()>& action) {
  if (!view.Attached()) return false;
  const bool completed = tk::Application().Perform(action);
  return completed && view.Attached();
}

bool Attached(const FormView& view) { return view.Attached(); }

// Nothing runs when the control already holds the focus, so a click in a focused field fires no
// focus handlers. Otherwise the result is read back from ActiveControl rather than from
// UserAction, so a move that did not take place returns false.
bool FocusByUser(FormView& view, tk::TControl& control) {
  if (!view.Attached()) return false;
  tk::TForm& form = *view.form();
  if (form.ActiveControl() == &control) return true;
  UserAction(view, [&] { form.FocusControl(&control); });
  return view.Attached() && form.ActiveControl() == &control;
}

// ---------------------------------------------------------------------------

MirrorLineEdit::MirrorLineEdit(tk::TCustomEdit& edit, FormView& view, QWidget* parent)
    : QLineEdit(parent), edit_(edit), view_(view) {
  // With NoFocus, Qt never moves the focus here on its own. The context menu and drag and drop are
  // off so that every edit goes through the model's operations.
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  setDragEnabled(false);
  setAcceptDrops(false);
  setTextMargins(0, 0, 0, 0);
  Sync(tk::Property::Text);
  Sync(tk::Property::Color);
}

// Text and Selection both reset the selection from the model. The anchor goes to the left end:
// SelStart 2 and SelLength 3 give anchor_ 2 and caret_ 5, so a later Shift move extends from
// position 2.
void MirrorLineEdit::Sync(tk::Property what) {
  switch (what) {
    case tk::Property::Text:
    case tk::Property::Selection: {
      const QString shown = QString::fromStdString(edit_.DisplayText());
      if (text() != shown) setText(shown);
      if (edit_.SelLength() > 0) {
        setSelection(edit_.SelStart(), edit_.SelLength());
      } else {
        setCursorPosition(edit_.SelStart());
      }
      anchor_ = edit_.SelStart();
      caret_ = edit_.SelStart() + edit_.SelLength();
      break;
    }
    case tk::Property::Color: SetFieldColor(*this, edit_.Color()); break;
    default: break;
  }
}

bool MirrorLineEdit::EnsureFocus() { return FocusByUser(view_, edit_); }

// Control characters (below 0x20, and 0x7f) are dropped. Each remaining code point becomes one
// model KeyPress, and the focus is checked again before each one, because the previous key's
// handlers may have moved the focus or closed the form.
void MirrorLineEdit::TypeText(const QString& text) {
  for (char32_t c : text.toUcs4()) {
    if (c < 0x20 || c == 0x7f) continue;
    if (!EnsureFocus()) return;
    if (!UserAction(view_, [&] { edit_.KeyPress(c); })) return;
  }
}

// Without Shift the caret moves with an empty selection. With Shift the selection spans anchor_ to
// the new position: anchor 4 with Left from caret 4 gives SetSelection(3, 1). anchor_ is restored
// afterwards, because a Sync reached from SetSelection would reset it to 3.
void MirrorLineEdit::MoveCaret(int position, bool extend) {
  const int length = static_cast<int>(QString::fromStdString(edit_.DisplayText()).size());
  position = std::clamp(position, 0, length);
  if (!extend) {
    edit_.SetSelection(position, 0);
    return;
  }
  const int anchor = anchor_;
  edit_.SetSelection(std::min(anchor, position), std::abs(position - anchor));
  anchor_ = anchor;
  caret_ = position;
}

// Writes a caret or selection that Qt's own mouse handling made back into the model, but only
// while this field holds the model's focus.
void MirrorLineEdit::PushSelection() {
  if (!view_.Attached() || view_.form()->ActiveControl() != &edit_) return;
  if (hasSelectedText()) {
    edit_.SetSelection(selectionStart(), static_cast<int>(selectedText().size()));
    return;
  }
  int caret = cursorPosition();
  // A click behind the filled part of a masked field puts the caret on its
  // first empty position, where typing goes on.
  if (auto* masked = dynamic_cast<tk::TMaskEdit*>(&edit_); masked && !masked->Mask().Empty()) {
    const auto cells = ::text::utf8::Split(masked->DisplayText());
    const tk::EditMask& mask = masked->Mask();
    // Only the first editable cell showing the mask's blank counts. A click before that cell keeps
    // its own position because min is taken.
    for (std::size_t i = 0; i < cells.size() && i < mask.Size(); ++i) {
      if (!mask.IsLiteral(i) && cells[i] == mask.Blank()) {
        caret = std::min(caret, static_cast<int>(i));
        break;
      }
    }
  }
  edit_.SetSelection(caret, 0);
}

// OwnKeys sees the key first. The arrows start from caret_, the moving end the model last
// reported, rather than from QLineEdit's cursor. Cut copies the text and then deletes the
// selection with a Backspace key press, so the model's key handling applies.
void MirrorLineEdit::keyPressEvent(QKeyEvent* event) {
  if (OwnKeys && OwnKeys(*event)) return;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const int caret = caret_;
  if (event->matches(QKeySequence::SelectAll)) {
    edit_.SelectAll();
  } else if (event->matches(QKeySequence::Copy)) {
    if (hasSelectedText()) QGuiApplication::clipboard()->setText(selectedText());
  } else if (event->matches(QKeySequence::Paste)) {
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    if (EnsureFocus()) UserAction(view_, [&] { edit_.Paste(text); });
  } else if (event->matches(QKeySequence::Cut)) {
    if (hasSelectedText() && edit_.SelLength() > 0) {
      QGuiApplication::clipboard()->setText(selectedText());
      if (EnsureFocus()) UserAction(view_, [&] { edit_.KeyPress(tk::kBackspace); });
    }
  } else {
    switch (event->key()) {
      case Qt::Key_Left: MoveCaret(caret - 1, shift); break;
      case Qt::Key_Right: MoveCaret(caret + 1, shift); break;
      case Qt::Key_Home: MoveCaret(0, shift); break;
      case Qt::Key_End: MoveCaret(static_cast<int>(text().size()), shift); break;
      case Qt::Key_Backspace:
        if (EnsureFocus()) UserAction(view_, [&] { edit_.KeyPress(tk::kBackspace); });
        break;
      case Qt::Key_Delete:
        // Delete goes through the key filter like every other edit, so that a
        // field whose filter refuses typing cannot be emptied around it.
        if (!EnsureFocus()) break;
        // With no selection, the character after the caret is selected, so the Backspace below
        // removes it. If the selection is still empty, no key press is sent.
        if (edit_.SelLength() == 0) edit_.SetSelection(edit_.SelStart(), 1);
        if (edit_.SelLength() > 0) UserAction(view_, [&] { edit_.KeyPress(tk::kBackspace); });
        break;
      default:
        // Keys with Ctrl, Alt or Meta, or keys without text, are ignored, so Qt passes them on to
        // the parent widget.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ||
            event->text().isEmpty()) {
          event->ignore();
          return;
        }
        TypeText(event->text());
    }
  }
  event->accept();
}

void MirrorLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed input-method text reaches the model, typed like keys; the base class never sees
  // the event.
  TypeText(event->commitString());
  event->accept();
}

void MirrorLineEdit::mousePressEvent(QMouseEvent* event) {
  // entering is read before EnsureFocus, because afterwards the field holds the focus either way.
  const bool entering = view_.Attached() && view_.form()->ActiveControl() != &edit_;
  if (!EnsureFocus()) return;
  if (entering && SelectAllOnEntry) {
    // Entering selected the whole text; the click does not move the caret.
    entered_by_click_ = true;
    Sync(tk::Property::Selection);
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void MirrorLineEdit::mouseMoveEvent(QMouseEvent* event) {
  // While the button of an entering click is held, a drag would otherwise replace the whole-text
  // selection.
  if (!entered_by_click_) QLineEdit::mouseMoveEvent(event);
}

void MirrorLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  // exchange clears the flag and reports whether the press was swallowed; in that case the model's
  // selection stays as it is. Otherwise Qt has placed the caret or selection, and PushSelection
  // copies it to the model.
  if (std::exchange(entered_by_click_, false)) return;
  QLineEdit::mouseReleaseEvent(event);
  PushSelection();
}

void MirrorLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!EnsureFocus()) return;
  // Qt selects the word under the pointer, and PushSelection hands that selection to the model.
  QLineEdit::mouseDoubleClickEvent(event);
  PushSelection();
}

// ---------------------------------------------------------------------------

MirrorComboBox::MirrorComboBox(tk::TComboBox& combo, FormView& view, QWidget* parent)
    : QComboBox(parent), combo_(combo), view_(view) {
  setFocusPolicy(Qt::NoFocus);
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // The text part is a MirrorLineEdit over the same control, so typing and caret behave as in a
  // plain edit.
  line_ = new MirrorLineEdit(combo, view, this);
  setLineEdit(line_);
  setCompleter(nullptr);
  // F4 or Alt+Down opens the list, while Down and Up pick the neighbouring item and stop at either
  // end. Any other key returns false and goes on to the line edit.
  line_->OwnKeys = [this](QKeyEvent& event) {
    const int index = combo_.ItemIndex();
    if (event.key() == Qt::Key_F4 || (event.key() == Qt::Key_Down && (event.modifiers() & Qt::AltModifier))) {
      showPopup();
    } else if (event.key() == Qt::Key_Down) {
      if (index + 1 < count()) Choose(index + 1);
    } else if (event.key() == Qt::Key_Up) {
      if (index > 0) Choose(index - 1);
    } else {
      return false;
    }
    return true;
  };
  connect(this, &QComboBox::activated, this, [this](int index) { Choose(index); });
  Sync(tk::Property::Items);
}

// The text is resynced even when the focus move or selection failed, so the shown item returns to
// the model's one.
void MirrorComboBox::Choose(int index) {
  if (FocusByUser(view_, combo_)) UserAction(view_, [&] { combo_.SelectItem(index); });
  if (view_.Attached()) Sync(tk::Property::Text);
}

void MirrorComboBox::Sync(tk::Property what) {
  // New items rebuild the list and then go on as a Text change, because the index may now point
  // elsewhere. The line edit syncs last, since setCurrentIndex on an editable combo box rewrites
  // the edit's text.
  if (what == tk::Property::Items) {
    const QSignalBlocker block(this);
    clear();
    for (const auto& item : combo_.Items()) addItem(QString::fromStdString(item));
    what = tk::Property::Text;
  }
  if (what == tk::Property::Text) {
    const QSignalBlocker block(this);
    setCurrentIndex(combo_.ItemIndex());
  }
  line_->Sync(what);
}

void MirrorComboBox::mousePressEvent(QMouseEvent* event) {
  // The list opens only after the model has accepted the focus.
  if (!FocusByUser(view_, combo_)) return;
  QComboBox::mousePressEvent(event);
}

// The wheel would change the item without the user meaning to.
void MirrorComboBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

MirrorCheckList::MirrorCheckList(tk::TCheckListBox& list, FormView& view, QWidget* parent)
    : QListWidget(parent), list_(list), view_(view) {
  setFocusPolicy(Qt::NoFocus);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  Sync(tk::Property::Items);
}

void MirrorCheckList::Sync(tk::Property what) {
  if (what == tk::Property::Items) {
    clear();
    for (const auto& text : list_.Items()) {
      auto* item = new QListWidgetItem(QString::fromStdString(text), this);
      // Items lack the user-checkable flag, so Qt never ticks one itself; every tick goes through
      // Toggle.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      item->setSizeHint(QSize(0, list_.ItemHeight()));
    }
    what = tk::Property::ItemChecked;
  }
  if (what == tk::Property::ItemChecked) {
    for (int row = 0; row < count(); ++row) {
      item(row)->setCheckState(list_.Checked(static_cast<std::size_t>(row)) ? Qt::Checked : Qt::Unchecked);
    }
  }
}

void MirrorCheckList::Toggle(int row) {
  // Rows outside the list are ignored. The check states are resynced whatever the model did, so a
  // refused toggle is undone on screen.
  if (row < 0 || row >= count()) return;
  if (FocusByUser(view_, list_)) {
    UserAction(view_, [&] { list_.ToggleByUser(static_cast<std::size_t>(row)); });
  }
  if (view_.Attached()) Sync(tk::Property::ItemChecked);
}

void MirrorCheckList::mousePressEvent(QMouseEvent* event) {
  if (!FocusByUser(view_, list_)) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  setCurrentRow(index.row());
  // Only a click on the item's box ticks it, as in the host's check lists.
  QStyleOptionViewItem option;
  option.initFrom(this);
  option.rect = visualRect(index);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
  // The box rectangle comes from the style, for an item with a check indicator. Clicks up to 2
  // pixels right of the box still count: with its right edge at 20, x up to 22 ticks the item.
  if (event->position().x() <= box.right() + 2) Toggle(index.row());
}

void MirrorCheckList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // With no current row, Space targets row 0; Toggle ignores that row in an empty list.
    Toggle(currentRow() < 0 ? 0 : currentRow());
    return;
  }
  QListWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

MirrorButton::MirrorButton(tk::TButtonControl& button, FormView& view, QWidget* parent)
    : QToolButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QString::fromStdString(button.Hint()));
  // The lambda keeps references to the button control and the view, so both must outlive this
  // widget. No focus move precedes the Click.
  connect(this, &QToolButton::clicked, this, [&button, &view] { UserAction(view, [&] { button.Click(); }); });
}

}  // namespace qtfront
