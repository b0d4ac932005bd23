/*
 * Shows the document and the other party of a refused import, the refusal text, and a form to
 * correct one field of that party with a reason. Judge runs on every change of field, value or
 * reason. It shows whether the trimmed value passes layout::CorrectedValueProblem and enables the
 * accept button only for a non-empty valid value with a non-empty reason. Correction gives the
 * caller the party key, the field name, the value and the reason.
 */
#include "host/qt/import/correction_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace qtfront {
namespace {

struct FieldChoice {
  layout::PartyField field;
  const char* label;
};
// Each item's data holds the field's name from NameOf, so ChosenField can turn the choice back
// with PartyFieldNamed.
constexpr FieldChoice kChoices[] = {{layout::PartyField::Registration, "Inscrição estadual"},
                                    {layout::PartyField::Number, "CNPJ/CPF"},
                                    {layout::PartyField::State, "UF"}};

QLabel* Shown(const std::string& text, QWidget* parent) {
  // An empty value shows a placeholder. The text is selectable so it can be copied.
  auto* label = new QLabel(QString::fromStdString(text.empty() ? "(nenhum)" : text), parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

CorrectionDialog::CorrectionDialog(const wire::CorrectableParty& party, const QString& refusal,
                                   QWidget* parent, const QString& action)
    : QDialog(parent), party_(party) {
  setObjectName("correcao");
  setWindowTitle("Corrigir a outra parte do documento");
  auto* layout = new QVBoxLayout(this);
  auto* document = new QFormLayout;
  document->addRow("Chave de acesso", Shown(party.key, this));
  document->addRow("Documento", Shown("modelo " + party.model + " série " + party.series + " número " +
                                          party.number + " de " + party.date,
                                      this));
  document->addRow("Outra parte", Shown(party.name, this));
  document->addRow("CNPJ/CPF", Shown(party.cnpj, this));
  document->addRow("Inscrição estadual", Shown(party.ie, this));
  document->addRow("UF", Shown(party.uf, this));
  layout->addLayout(document);
  auto* said = new QLabel(refusal, this);
  said->setObjectName("recusa");
  said->setWordWrap(true);
  said->setStyleSheet("color: #a4262c;");
  layout->addWidget(said);

  auto* correction = new QFormLayout;
  field_ = new QComboBox(this);
  field_->setObjectName("campo");
  for (const FieldChoice& choice : kChoices)
    field_->addItem(choice.label, QString::fromUtf8(layout::NameOf(choice.field)));
  // Preselects the field named in party.field. An unknown name makes findData return -1, which is
  // clamped to the first item.
  field_->setCurrentIndex(std::max(0, field_->findData(QString::fromStdString(party.field))));
  value_ = new QLineEdit(this);
  value_->setObjectName("valor");
  verdict_ = new QLabel(this);
  verdict_->setObjectName("verificacao");
  verdict_->setWordWrap(true);
  reason_ = new QLineEdit(this);
  reason_->setObjectName("motivo");
  reason_->setPlaceholderText("por exemplo: inscrição conferida no cadastro do cliente");
  correction->addRow("Campo", field_);
  correction->addRow("Valor corrigido", value_);
  correction->addRow(QString(), verdict_);
  correction->addRow("Motivo", reason_);
  layout->addLayout(correction);

  auto* buttons = new QDialogButtonBox(this);
  import_ = buttons->addButton(action, QDialogButtonBox::AcceptRole);
  import_->setObjectName("importar-corrigido");
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(field_, &QComboBox::currentIndexChanged, this, [this] { Judge(); });
  connect(value_, &QLineEdit::textChanged, this, [this] { Judge(); });
  connect(reason_, &QLineEdit::textChanged, this, [this] { Judge(); });
  // The first Judge leaves the button disabled until a valid value and a reason are typed.
  Judge();
  value_->setFocus();
}

layout::PartyField CorrectionDialog::ChosenField() const {
  return layout::PartyFieldNamed(field_->currentData().toString().toStdString())
      .value_or(layout::PartyField::Registration);
}

void CorrectionDialog::Judge() {
  const std::string typed = value_->text().trimmed().toStdString();
  const std::string problem =
      typed.empty() ? std::string() : layout::CorrectedValueProblem(ChosenField(), typed, party_.uf);
  if (typed.empty()) {
    verdict_->clear();
  } else if (problem.empty()) {
    verdict_->setStyleSheet("color: #107c10;");
    verdict_->setText("Valor válido.");
  } else {
    // A problem is shown in the same colour as the refusal text.
    verdict_->setStyleSheet("color: #a4262c;");
    verdict_->setText(QString::fromStdString(problem));
  }
  import_->setEnabled(!typed.empty() && problem.empty() && !reason_->text().trimmed().isEmpty());
}

std::vector<std::string> CorrectionDialog::Correction() const {
  // Gives the party key, the chosen field's name, the trimmed value and the trimmed reason, in
  // that order.
  return {party_.key, layout::NameOf(ChosenField()), value_->text().trimmed().toStdString(),
          reason_->text().trimmed().toStdString()};
}

}  // namespace qtfront
