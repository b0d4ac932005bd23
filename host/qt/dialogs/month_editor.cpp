/*
 * Builds the month/year editor: a year spin box above a grid of checkable month buttons, with OK
 * and Cancel below. A click on a month stores its number in month_ and accepts at once. OK accepts
 * with the month given to the constructor kept. Year reads the spin box only when it is asked.
 */
#include "host/qt/dialogs/month_editor.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QVBoxLayout>

#include "host/qt/style/palette.h"

namespace qtfront {

MonthYearEditor::MonthYearEditor(int month, int year, QWidget* parent) : QDialog(parent), month_(month) {
  setWindowTitle("Mês de referência");
  setFont(ScreenFont());
  auto* layout = new QVBoxLayout(this);
  year_ = new QSpinBox(this);
  year_->setObjectName("ano");
  // Years outside 1900 to 2999 cannot be entered. A starting year outside that range is clamped by
  // the spin box.
  year_->setRange(1900, 2999);
  year_->setValue(year);
  year_->setAlignment(Qt::AlignCenter);
  year_->setFont(ScreenFont(true));
  layout->addWidget(year_);

  static const char* const kNames[] = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun",
                                       "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
  auto* grid = new QGridLayout;
  for (int m = 1; m <= 12; ++m) {
    auto* button = new QPushButton(kNames[m - 1], this);
    button->setObjectName(QString("mes%1").arg(m));
    button->setCheckable(true);
    button->setChecked(m == month);
    // With auto-default off, focusing a month button does not make it the dialog's default. Enter
    // therefore goes to the OK button and not to a month.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, m] {
      month_ = m;
      accept();
    });
    months_[static_cast<std::size_t>(m - 1)] = button;
    // Month m sits at row (m-1)/4, column (m-1)%4, giving three rows of four. For example, May (5)
    // lands at row 1, column 0, and December (12) at row 2, column 3.
    grid->addWidget(button, (m - 1) / 4, (m - 1) % 4);
  }
  layout->addLayout(grid);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  year_->setFocus();
}

int MonthYearEditor::Year() const { return year_->value(); }

}  // namespace qtfront
