/*
 * Builds the month field from a MirrorLineEdit over the date component and a button, laid side by
 * side in resizeEvent. F4 or Alt+Down and the button open the month/year editor, and Up and Down
 * step the month. Each path reads the month with Current and writes it back with Write, which sets
 * the text as a user action after moving the model's focus into the field.
 */
#include "host/qt/form/month_field.h"

#include <QDate>
#include <QKeyEvent>
#include <cstdio>

#include "host/qt/dialogs/month_editor.h"
#include "host/qt/form/form_view.h"
#include "host/qt/style/glyphs.h"

namespace qtfront {
namespace {
constexpr int kButtonWidth = 18;
}

MonthField::MonthField(comp::TDateEditPlus& field, FormView& view, QWidget* parent)
    : QWidget(parent), field_(field), view_(view) {
  edit_ = new MirrorLineEdit(field, view, this);
  // A click that enters the field selects all the text, and the edit takes any focus this widget
  // is given.
  edit_->SelectAllOnEntry = true;
  setFocusProxy(edit_);
  button_ = new QToolButton(this);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setIcon(MonthGlyph());
  button_->setToolTip("Escolher mês e ano");
  connect(button_, &QToolButton::clicked, this, [this] { OpenEditor(); });
  edit_->OwnKeys = [this](QKeyEvent& event) {
    if (event.key() == Qt::Key_F4 || (event.key() == Qt::Key_Down && (event.modifiers() & Qt::AltModifier))) {
      OpenEditor();
    } else if (event.key() == Qt::Key_Up) {
      Step(1);
    } else if (event.key() == Qt::Key_Down) {
      Step(-1);
    } else {
      return false;
    }
    return true;
  };
}

void MonthField::Sync(tk::Property what) { edit_->Sync(what); }

void MonthField::resizeEvent(QResizeEvent*) {
  edit_->setGeometry(0, 0, width() - kButtonWidth, height());
  button_->setGeometry(width() - kButtonWidth, 0, kButtonWidth, height());
}

std::pair<int, int> MonthField::Current() const {
  int month = 0;
  int year = 0;
  // The text must parse as month/year with month 1 to 12 and year 1900 to 9999. Anything else,
  // such as an unfilled mask, gives today's month.
  if (std::sscanf(field_.Text().c_str(), "%d/%d", &month, &year) == 2 && month >= 1 && month <= 12 &&
      year >= 1900 && year <= 9999) {
    return {month, year};
  }
  const QDate today = QDate::currentDate();
  return {today.month(), today.year()};
}

void MonthField::Write(int month, int year) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%04d", month, year);
  // A choice in the editor is written as the program writes it, which runs
  // the field's change handler like any other write.
  if (FocusByUser(view_, field_)) UserAction(view_, [&] { field_.SetText(text); });
}

void MonthField::Step(int months) {
  auto [month, year] = Current();
  // Months are counted from year 0: 03/2024 stepped by -3 gives 24287, which is written as
  // 12/2023.
  const int index = year * 12 + (month - 1) + months;
  Write(index % 12 + 1, index / 12);
}

void MonthField::OpenEditor() {
  if (!FocusByUser(view_, field_)) return;
  const auto [month, year] = Current();
  MonthYearEditor editor(month, year, this);
  // The choice is written only when the dialog is accepted and the form still exists after the
  // modal loop.
  if (editor.exec() == QDialog::Accepted && view_.Attached()) Write(editor.Month(), editor.Year());
}

}  // namespace qtfront
