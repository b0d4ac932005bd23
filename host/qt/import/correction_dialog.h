#pragma once
// A document the import refused for its party's data alone, and the
// correction the user makes of it: the document and its party as received,
// the rule's words, the field and the corrected value (checked by the same
// rules as it is typed), and why. "Importar corrigido" sends the document
// again with the correction; the server judges it whole.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "lib/layout/party_fields.h"
#include "lib/wire/import_answer.h"

namespace qtfront {

class CorrectionDialog : public QDialog {
 public:
  // `action`: the button that takes the correction.
  CorrectionDialog(const wire::CorrectableParty& party, const QString& refusal, QWidget* parent = nullptr,
                   const QString& action = "Importar corrigido");

  // The correction as a line of a corrections file: key, field, value, reason.
  std::vector<std::string> Correction() const;

  QComboBox* Field() const { return field_; }
  QLineEdit* Value() const { return value_; }
  QLineEdit* Reason() const { return reason_; }
  QLabel* Verdict() const { return verdict_; }
  QPushButton* ImportButton() const { return import_; }

 private:
  void Judge();
  layout::PartyField ChosenField() const;

  wire::CorrectableParty party_;
  QComboBox* field_;
  QLineEdit* value_;
  QLineEdit* reason_;
  QLabel* verdict_;
  QPushButton* import_;
};

}  // namespace qtfront
