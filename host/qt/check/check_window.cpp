/*
 * Builds the check window and drives one checking::CheckJob at a time. Open starts a job on a
 * path, and a 50 ms timer copies the job's bytes read into the progress bar. The job posts its end
 * back to the GUI thread, where Finished fills the findings model and the summary. A generation
 * counter ties each posted end to the check that made it, so an end that arrives after Cancel or a
 * new Open is dropped. SetState decides which buttons work, and on_finished_ hears of every end,
 * including a cancel made here.
 */
#include "host/qt/check/check_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>

#include "host/qt/check/check_words.h"
#include "host/qt/style/palette.h"
#include "lib/checking/findings_csv.h"

namespace qtfront {
namespace {

// The progress bar's range: the value is read * kProgressSteps / size, so 500,000 of 2,000,000
// bytes shows 250, or 25%.
constexpr int kProgressSteps = 1000;

}  // namespace

CheckWindow::CheckWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("verificacao");
  setWindowTitle(QString::fromUtf8("Verificar arquivo magnético"));
  setFont(ScreenFont());
  auto* layout = new QVBoxLayout(this);

  auto* file_row = new QHBoxLayout;
  auto* file_label = new QLabel("Arquivo:", this);
  file_label->setFont(ScreenFont(true));
  file_ = new QLineEdit(this);
  file_->setObjectName("arquivo");
  file_->setReadOnly(true);
  file_->setPlaceholderText("nenhum arquivo aberto");
  choose_ = new QPushButton(QString::fromUtf8("&Abrir…"), this);
  choose_->setObjectName("abrir");
  cancel_ = new QPushButton("&Cancelar", this);
  cancel_->setObjectName("cancelar");
  export_ = new QPushButton(QString::fromUtf8("&Exportar CSV…"), this);
  export_->setObjectName("exportar");
  file_row->addWidget(file_label);
  file_row->addWidget(file_, 1);
  file_row->addWidget(choose_);
  file_row->addWidget(cancel_);
  file_row->addWidget(export_);
  layout->addLayout(file_row);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("progresso");
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  progress_->setFormat("%p%");
  layout->addWidget(progress_);

  summary_ = new QLabel(this);
  summary_->setObjectName("resumo");
  summary_->setFont(ScreenFont(true));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(summary_);

  model_ = new FindingsModel(this);
  tree_ = new QTreeView(this);
  tree_->setObjectName("achados");
  tree_->setModel(model_);
  tree_->setUniformRowHeights(true);
  tree_->setAllColumnsShowFocus(true);
  tree_->setAlternatingRowColors(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->header()->setStretchLastSection(true);
  tree_->header()->setFont(ScreenFont(true));
  tree_->setMinimumSize(760, 300);
  layout->addWidget(tree_, 1);

  connect(choose_, &QPushButton::clicked, this, [this] { Choose(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(export_, &QPushButton::clicked, this, [this] { AskExport(); });
  // A "more" row brings its rule's next batch; a finding with a line opens a non-modal dialog; a
  // rule's row or a finding of the whole file gives nullptr and nothing opens.
  connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (model_->IsMoreRow(index)) {
      model_->ShowMore(index);
    } else if (LineDetailDialog* dialog = ShowFinding(index)) {
      dialog->show();
    }
  });
  // The timer runs only while a job exists: Open starts it, and Cancel and Finished stop it.
  poll_.setInterval(50);
  connect(&poll_, &QTimer::timeout, this, [this] { ShowProgress(); });
  // Idle leaves Cancelar and Exportar disabled until a check starts or ends.
  SetState(State::Idle);
}

CheckWindow::~CheckWindow() {
  // Stops the reading at its next block and waits for the thread; what it
  // posted to this window goes with the window.
  job_.reset();
}

void CheckWindow::Open(const QString& path) {
  // Cancelling first drops the old job and raises the generation, so the old check's end cannot
  // land on the new file.
  if (job_) Cancel();
  path_ = path;
  file_->setText(QDir::toNativeSeparators(path));
  // The old outcome goes before the new check starts, so until this one is Checked there is
  // nothing to export or to show a line from.
  outcome_.reset();
  model_->Clear();
  progress_->setValue(0);
  summary_->setText(QString::fromUtf8("Verificando…"));
  // Each Open gets a new number, captured by value in the callback; Finished compares it with
  // generation_ when the end arrives.
  const unsigned generation = ++generation_;
  job_ = std::make_unique<checking::CheckJob>(
      QFile::encodeName(path).toStdString(),
      [this, generation](std::shared_ptr<const checking::CheckOutcome> outcome) {
        // On the job's thread: the window takes it on its own.
        QMetaObject::invokeMethod(
            this, [this, outcome, generation] { Finished(outcome, generation); }, Qt::QueuedConnection);
      });
  poll_.start();
  SetState(State::Checking);
}

void CheckWindow::Choose() {
  const QString start = path_.isEmpty() ? QDir::homePath() : QFileInfo(path_).absolutePath();
  const QString path = QFileDialog::getOpenFileName(
      this, QString::fromUtf8("Verificar arquivo magnético"), start,
      QString::fromUtf8("Arquivos magnéticos (*.txt *.TXT);;Todos os arquivos (*)"));
  if (!path.isEmpty()) Open(path);
}

void CheckWindow::Cancel() {
  // With no job nothing happens and on_finished_ is not called, so closing a window whose check
  // has ended is silent.
  if (!job_) return;
  job_.reset();
  ++generation_;  // the stopped check's end, already posted, is not this window's news any more
  poll_.stop();
  progress_->setValue(0);
  summary_->setText(QString::fromUtf8("Verificação cancelada."));
  SetState(State::Cancelled);
  // This cancel ends the check as far as callers know; the job's own end, if already posted, is
  // dropped by the generation check.
  if (on_finished_) on_finished_(state_);
}

void CheckWindow::Finished(std::shared_ptr<const checking::CheckOutcome> outcome, unsigned generation) {
  // Example: Open sets generation 3, Cancel raises it to 4; the end posted with 3 arrives later
  // and is ignored here.
  if (generation != generation_) return;
  job_.reset();
  poll_.stop();
  switch (outcome->kind) {
    case checking::CheckOutcome::Kind::Checked:
      // outcome_ is kept only for a finished check; a stopped or unreadable one leaves it null,
      // which keeps export and line details off.
      outcome_ = outcome;
      model_->SetOutcome(outcome);
      // Every column before the text is sized to its contents; the text column is the last and
      // stretches.
      for (int c = 0; c < FindingsModel::kText; ++c) tree_->resizeColumnToContents(c);
      progress_->setValue(kProgressSteps);
      summary_->setText(CheckSummary(outcome->report));
      SetState(State::Checked);
      break;
    case checking::CheckOutcome::Kind::Stopped:
      progress_->setValue(0);
      summary_->setText(QString::fromUtf8("Verificação cancelada."));
      SetState(State::Cancelled);
      break;
    case checking::CheckOutcome::Kind::Unreadable:
      progress_->setValue(0);
      summary_->setText(QString::fromUtf8("Não foi possível ler o arquivo: ") +
                        QString::fromStdString(outcome->error) + ".");
      SetState(State::Unreadable);
      break;
  }
  if (on_finished_) on_finished_(state_);
}

void CheckWindow::ShowProgress() {
  if (!job_) return;
  const std::uint64_t size = job_->FileSize();
  // A size of 0 would divide by zero; the bar stays where it is.
  if (size == 0) return;
  // Clamped so the bar never passes kProgressSteps, even if more bytes are counted than the file's
  // size.
  const std::uint64_t read = std::min(job_->BytesRead(), size);
  progress_->setValue(static_cast<int>(read * kProgressSteps / size));
}

void CheckWindow::SetState(State state) {
  state_ = state;
  cancel_->setEnabled(state == State::Checking);
  export_->setEnabled(state == State::Checked);
}

LineDetailDialog* CheckWindow::ShowFinding(const QModelIndex& index) {
  const layout::Problem* problem = model_->ProblemAt(index);
  if (!problem || problem->line <= 0 || !outcome_) return nullptr;
  // The dialog's reader holds its own reference, so the outcome and its line source outlive a new
  // check that replaces outcome_ while the dialog is open.
  const std::shared_ptr<const checking::CheckOutcome> outcome = outcome_;
  auto* dialog = new LineDetailDialog(
      *problem, [outcome](long number) { return outcome->lines.Line(outcome->path, number); }, this);
  // The dialog deletes itself when closed; the caller must still show it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  return dialog;
}

bool CheckWindow::ExportCsv(const QString& path) {
  if (!outcome_) return false;
  const std::string csv = checking::FindingsCsv(outcome_->report, outcome_->groups);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const auto size = static_cast<qint64>(csv.size());
  // Fails when the write is short or the flush fails, as well as when the file cannot be opened.
  return file.write(csv.data(), size) == size && file.flush();
}

void CheckWindow::AskExport() {
  if (!outcome_) return;
  const QFileInfo checked(path_);
  // "/dados/entrada.v2.txt" suggests "/dados/entrada.v2-achados.csv": completeBaseName keeps all
  // but the last suffix.
  const QString suggested = checked.absolutePath() + "/" + checked.completeBaseName() + "-achados.csv";
  const QString path = QFileDialog::getSaveFileName(this, "Exportar achados", suggested,
                                                    "CSV separado por ponto e vírgula (*.csv)");
  if (path.isEmpty()) return;
  if (!ExportCsv(path))
    QMessageBox::critical(
        this, "Erro", QString::fromUtf8("Não foi possível gravar ") + QDir::toNativeSeparators(path) + ".");
}

void CheckWindow::closeEvent(QCloseEvent* event) {
  // A running check is stopped before the window closes; with none running this does nothing.
  Cancel();
  QWidget::closeEvent(event);
}

}  // namespace qtfront
