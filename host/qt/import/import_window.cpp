/*
 * Builds the import window, which sends a month's fiscal documents or a point-of-sale magnetic
 * file to the application server for one establishment. The chosen paths become jobs: each zip or
 * magnetic file is one job, and loose XML files are grouped by folder into batches sent together.
 * Start or Correct hands the jobs to Launch, which resets the window's state and starts a worker
 * thread. Run sends the jobs one by one, and every row and summary the server reports is queued
 * back to the window's thread. End joins the worker and writes the summary. Each results row keeps
 * an index into sources_, which records the job it came from and, for a document refused for its
 * party, the data a correction needs.
 */
#include "host/qt/import/import_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QSaveFile>
#include <QVBoxLayout>

#include "host/components/ado_query.h"
#include "host/components/client_dataset.h"
#include "host/components/db_geral.h"
#include "host/components/host_settings.h"
#include "host/net/http_transport.h"
#include "host/qt/import/correction_dialog.h"
#include "lib/text/csv.h"

namespace qtfront {
namespace {

// The suffix is lowercased, so "NOTA.XML" and "a.Zip" count as documents; no other suffix does.
bool IsDocumentFile(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "xml" || suffix == "zip";
}

// Minutes are not capped at 59. For example, 125 seconds gives "2:05" and 3700 gives "61:40".
QString Duration(long seconds) {
  return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

}  // namespace

ImportWindow::ImportWindow(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
  setObjectName(mode == Mode::Documents ? "importacao" : "mesclagem");
  setWindowTitle(mode == Mode::Documents ? "Importar documentos fiscais" : "Mesclar arquivo do PDV");
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);

  auto* form = new QFormLayout;
  companies_ = new QComboBox(this);
  companies_->setObjectName("empresa");
  companies_->setEditable(true);
  companies_->setMinimumContentsLength(30);
  registrations_ = new QComboBox(this);
  registrations_->setObjectName("inscricao");
  registrations_->setEditable(true);
  form->addRow("Empresa", companies_);
  form->addRow("Inscrição estadual", registrations_);
  if (mode == Mode::Merge) {
    notes_ = new QCheckBox("Mesclar também as notas (registros 50, 51, 53 e 54)", this);
    notes_->setObjectName("notas");
    form->addRow(QString(), notes_);
  }
  layout->addLayout(form);

  files_ = new QListWidget(this);
  files_->setObjectName("arquivos");
  files_->setMaximumHeight(110);
  files_->setToolTip("Arraste arquivos, pastas ou arquivos zip para a janela");
  layout->addWidget(files_);
  auto* file_buttons = new QHBoxLayout;
  auto* add_files =
      new QPushButton(mode == Mode::Documents ? "Adicionar arquivos…" : "Escolher arquivo…", this);
  connect(add_files, &QPushButton::clicked, this, [this] { ChooseFiles(); });
  file_buttons->addWidget(add_files);
  if (mode == Mode::Documents) {
    auto* add_folder = new QPushButton("Adicionar pasta…", this);
    connect(add_folder, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    file_buttons->addWidget(add_folder);
  }
  auto* clear = new QPushButton("Limpar lista", this);
  connect(clear, &QPushButton::clicked, this, [this] {
    if (!Running()) files_->clear();
  });
  file_buttons->addWidget(clear);
  file_buttons->addStretch();
  start_ = new QPushButton(mode == Mode::Documents ? "Importar" : "Mesclar", this);
  start_->setObjectName("iniciar");
  start_->setDefault(true);
  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  cancel_ = new QPushButton("Interromper", this);
  cancel_->setObjectName("interromper");
  cancel_->setEnabled(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  file_buttons->addWidget(start_);
  file_buttons->addWidget(cancel_);
  layout->addLayout(file_buttons);

  auto* progress_row = new QHBoxLayout;
  progress_ = new QProgressBar(this);
  progress_->setFormat("%v / %m documentos");
  progress_->setValue(0);
  rate_ = new QLabel(this);
  progress_row->addWidget(progress_, 1);
  progress_row->addWidget(rate_);
  layout->addLayout(progress_row);

  auto* filter_row = new QHBoxLayout;
  filter_ = new QComboBox(this);
  filter_->setObjectName("filtro");
  filter_->addItem("Todos os resultados", QString());
  for (const auto& [code, word] : wire::OutcomeWords())
    filter_->addItem(QString::fromStdString(word), QString::fromStdString(word));
  filter_row->addWidget(new QLabel("Mostrar", this));
  filter_row->addWidget(filter_);
  filter_row->addStretch();
  auto* copy = new QPushButton("Copiar", this);
  connect(copy, &QPushButton::clicked, this, [this] { CopySelection(); });
  auto* csv = new QPushButton("Exportar CSV…", this);
  connect(csv, &QPushButton::clicked, this, [this] { SaveCsv(); });
  correct_ = new QPushButton("Corrigir…", this);
  correct_->setObjectName("corrigir");
  correct_->setEnabled(false);
  correct_->setToolTip("Corrige a outra parte de um documento recusado por ela e o importa de novo");
  connect(correct_, &QPushButton::clicked, this, [this] { Correct(); });
  filter_row->addWidget(correct_);
  filter_row->addWidget(copy);
  filter_row->addWidget(csv);
  layout->addLayout(filter_row);

  // Column 1 holds the outcome word, so the proxy filters on that column. Column 0's UserRole data
  // holds the row's index into sources_.
  rows_ = new QStandardItemModel(0, 3, this);
  rows_->setHorizontalHeaderLabels({"Arquivo", "Resultado", "Motivo"});
  shown_ = new QSortFilterProxyModel(this);
  shown_->setSourceModel(rows_);
  shown_->setFilterKeyColumn(1);
  connect(filter_, &QComboBox::currentIndexChanged, this, [this] {
    const QString word = filter_->currentData().toString();
    shown_->setFilterRegularExpression(word.isEmpty() ? QString()
                                                      : "^" + QRegularExpression::escape(word) + "$");
  });
  results_ = new QTableView(this);
  results_->setObjectName("resultados");
  results_->setModel(shown_);
  results_->setSelectionBehavior(QAbstractItemView::SelectRows);
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results_->verticalHeader()->hide();
  results_->horizontalHeader()->setStretchLastSection(true);
  results_->setColumnWidth(0, 300);
  results_->setColumnWidth(1, 100);
  // Correction needs no import running and exactly one selected row whose source carries a party;
  // SelectedSource returns null for anything else.
  connect(results_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { correct_->setEnabled(!Running() && SelectedSource() && SelectedSource()->party); });
  connect(results_, &QTableView::doubleClicked, this, [this] {
    if (correct_->isEnabled()) Correct();
  });
  layout->addWidget(results_, 1);

  summary_ = new QPlainTextEdit(this);
  summary_->setObjectName("resumo");
  summary_->setReadOnly(true);
  summary_->setMaximumHeight(90);
  layout->addWidget(summary_);
  resize(820, 620);

  // Companies are loaded before currentIndexChanged is connected, so filling the list does not
  // reload registrations for each item added. Registrations are then loaded once for whatever
  // company ended up current.
  LoadCompanies();
  connect(companies_, &QComboBox::currentIndexChanged, this, [this] { LoadRegistrations(); });
  LoadRegistrations();
}

// Cancel makes the worker leave its loop, and the join makes sure the thread has ended before the
// window's members go away.
ImportWindow::~ImportWindow() {
  Cancel();
  if (worker_.joinable()) worker_.join();
}

void ImportWindow::LoadCompanies() {
  // The server's list, as the screen's company search shows it.
  try {
    const comp::HostSettings& settings = comp::Settings();
    net::HttpTransport transport;
    // The service name and the "T" argument are passed to the server exactly as given.
    transport.Connect(settings.ServerHost(), settings.ServerPort(), "Mag04200.rdmArqMag");
    std::vector<comp::CallArgument> arguments{{wire::Variant(std::string("T")), false}};
    comp::TClientDataSet companies(nullptr, "cdsEmpresas");
    companies.AddField("CDEMPRESA", comp::TFieldType::ftString);
    companies.AddField("NMEMPRESA", comp::TFieldType::ftString);
    companies.SetData(transport.Call("GetEmpresa", arguments));
    for (companies.First(); !companies.Eof(); companies.Next()) {
      const QString code = QString::fromStdString(companies.FieldByName("CDEMPRESA").AsString());
      companies_->addItem(
          code + " - " + QString::fromStdString(companies.FieldByName("NMEMPRESA").AsString()), code);
    }
  } catch (const std::exception& e) {
    // A failure here only leaves the company list empty, with the reason in the summary box; the
    // window still opens.
    summary_->setPlainText(QString("A lista de empresas não pôde ser lida: %1").arg(e.what()));
  }
}

void ImportWindow::LoadRegistrations() {
  // The list is cleared first, so a missing company, a missing database module or a failed query
  // leaves no stale registrations from the previous company.
  registrations_->clear();
  const QString company = companies_->currentData().toString();
  if (company.isEmpty() || !comp::dtmDBGeral) return;
  // The company's state registrations, as the screen's search lists them.
  try {
    comp::TADOIBQuery query(nullptr, "qryInscricoes");
    query.SetConnection(comp::dtmDBGeral->adcGeral);
    query.SetSQL({"SELECT CDINSCESTA, SGESTADO FROM INSCRESTAD", "WHERE CDEMPRESA = :P_EMPRESA",
                  "ORDER BY CDINSCESTA"});
    // The company code is bound as a parameter, so a typed code is never spliced into the SQL
    // text.
    query.ParamByName("P_EMPRESA").SetAsString(company.toStdString());
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      const QString code = QString::fromStdString(query.FieldByName("CDINSCESTA").AsString());
      registrations_->addItem(code + " - " + QString::fromStdString(query.FieldByName("SGESTADO").AsString()),
                              code);
    }
  } catch (const std::exception& e) {
    summary_->setPlainText(QString("A lista de inscrições não pôde ser lida: %1").arg(e.what()));
  }
}

void ImportWindow::SetEstablishment(const QString& company, const QString& registration) {
  // findData searches the item data, which holds the bare codes. A code not in the list is placed
  // in the editable text, and Start takes the text before " - " of that, which is the whole code.
  const auto choose = [](QComboBox* box, const QString& code) {
    const int at = box->findData(code);
    if (at >= 0) {
      box->setCurrentIndex(at);
    } else {
      box->setEditText(code);
    }
  };
  choose(companies_, company);
  choose(registrations_, registration);
}

void ImportWindow::AddPaths(const QStringList& paths) {
  if (Running()) return;
  for (const QString& path : paths) {
    // In a merge, each path clears the list first, so only the last path given stays.
    if (mode_ == Mode::Merge) files_->clear();
    // A path already listed is not added again.
    if (files_->findItems(path, Qt::MatchExactly).isEmpty()) files_->addItem(path);
  }
}

void ImportWindow::ChooseFiles() {
  const QStringList chosen =
      mode_ == Mode::Documents
          ? QFileDialog::getOpenFileNames(this, "Documentos fiscais", QString(),
                                          "Documentos (*.xml *.zip *.XML *.ZIP);;Todos os arquivos (*)")
          : QStringList{
                QFileDialog::getOpenFileName(this, "Arquivo magnético do PDV", QString(),
                                             "Arquivos magnéticos (*.txt *.TXT);;Todos os arquivos (*)")};
  // getOpenFileName returns an empty string when the dialog is cancelled; the filter drops it so
  // nothing empty is added.
  AddPaths(chosen.filter(QRegularExpression(".+")));
}

void ImportWindow::ChooseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(this, "Pasta de documentos fiscais");
  if (!folder.isEmpty()) AddPaths({folder});
}

void ImportWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Drops are refused while an import runs, matching AddPaths, which ignores paths at that time.
  if (event->mimeData()->hasUrls() && !Running()) event->acceptProposedAction();
}

void ImportWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  AddPaths(paths);
  event->acceptProposedAction();
}

// Each listed path is made absolute. A folder, in document mode, is walked at any depth and its
// XML and zip files are taken in sorted order, each named relative to the folder. Zips, and every
// file in a merge, become whole jobs. In document mode, XML files are grouped by their root folder
// and split into batches of at most wire::StoredZip::kMostMembers.
std::vector<ImportWindow::Job> ImportWindow::Jobs() const {
  std::vector<Job> jobs;
  const auto whole = [&](const QString& path, const QString& shown) {
    const bool zip = QFileInfo(path).suffix().compare("zip", Qt::CaseInsensitive) == 0;
    // A zip's progress weight is its entry count, and at least 1, so an empty or unreadable count
    // still moves the bar. Any other file counts as one document.
    const long entries = zip ? net::ZipEntries(path.toStdString()) : 1;
    jobs.push_back({path, {}, shown, std::max(1L, entries)});
  };
  // The loose documents of a folder (or those chosen from one) go in one
  // run: the server applies a run's cancellations after its documents.
  // By the folder's whole path, each sent under the folder's name.
  std::map<QString, std::pair<QString, std::vector<wire::ZipMember>>> loose;
  // root is the folder the name is relative to. It is the walked folder for a folder's files, the
  // file's own directory for a single file in document mode, and empty in a merge, where the shown
  // name is then just the file name.
  const auto add = [&](const QString& path, const QString& root, const QString& name) {
    const QString folder = QFileInfo(root).fileName();
    if (mode_ == Mode::Documents && QFileInfo(path).suffix().compare("xml", Qt::CaseInsensitive) == 0) {
      // Keyed by the root's full path, so two folders with the same last name stay in separate
      // groups even though both show that name.
      auto& group = loose[root];
      group.first = folder;
      group.second.push_back({path.toStdString(), name.toStdString()});
    } else {
      whole(path, folder.isEmpty() ? name : folder + "/" + name);
    }
  };
  for (int i = 0; i < files_->count(); ++i) {
    const QFileInfo info(files_->item(i)->text());
    const QString path = info.absoluteFilePath();
    if (mode_ == Mode::Documents && info.isDir()) {
      // A folder's documents at any depth, named from the folder down.
      QDirIterator walk(path, QDir::Files, QDirIterator::Subdirectories);
      QStringList found;
      while (walk.hasNext()) {
        const QString file = walk.next();
        if (IsDocumentFile(file)) found << file;
      }
      found.sort();
      for (const QString& file : found) add(file, path, QDir(path).relativeFilePath(file));
    } else {
      // Two XML files chosen one by one from the same directory share a root and so go in the same
      // batch.
      add(path, mode_ == Mode::Documents ? info.absolutePath() : QString(), info.fileName());
    }
  }
  for (auto& [root, group] : loose) {
    auto& [folder, members] = group;
    // Members [0, K), [K, 2K) and so on each become one job, the last one shorter, where K is
    // kMostMembers. Each job's document count is its member count.
    for (std::size_t at = 0; at < members.size(); at += wire::StoredZip::kMostMembers) {
      const std::size_t end = std::min(members.size(), at + wire::StoredZip::kMostMembers);
      std::vector<wire::ZipMember> part(members.begin() + static_cast<long>(at),
                                        members.begin() + static_cast<long>(end));
      jobs.push_back({QString(), std::move(part), folder, static_cast<long>(end - at)});
    }
  }
  return jobs;
}

void ImportWindow::Start() {
  if (Running()) return;
  if (worker_.joinable()) worker_.join();
  net::ImportTarget target;
  // If the edit text equals an item's text, that item's code is used. Otherwise the text before
  // the first " - " is taken, trimmed. For example, a typed "0042 - Loja" that is not in the list
  // gives "0042".
  const auto code = [](QComboBox* box) {
    const int at = box->findText(box->currentText());
    return (at >= 0 ? box->itemData(at).toString() : box->currentText().section(" - ", 0, 0)).trimmed();
  };
  target.company = code(companies_).toStdString();
  target.registration = code(registrations_).toStdString();
  target.magnetic = mode_ == Mode::Merge;
  // notes_ exists only in merge mode, so in document mode this is always false.
  target.notes = notes_ && notes_->isChecked();
  std::vector<Job> jobs = Jobs();
  if (target.company.empty() || target.registration.empty()) {
    QMessageBox::information(this, windowTitle(), "Escolha a empresa e a inscrição estadual.");
    return;
  }
  if (jobs.empty()) {
    QMessageBox::information(this, windowTitle(),
                             mode_ == Mode::Documents ? "Escolha os documentos, pastas ou arquivos zip."
                                                      : "Escolha o arquivo magnético do PDV.");
    return;
  }
  Launch(std::move(jobs), target);
}

// Only Start and Correct call this. It first joins the finished previous worker, because assigning
// to a joinable std::thread would terminate the program. jobs_ and target_ are kept so Correct can
// resend one job with the same target.
void ImportWindow::Launch(std::vector<Job> jobs, net::ImportTarget target) {
  if (worker_.joinable()) worker_.join();
  jobs_ = jobs;
  target_ = target;
  sources_.clear();
  correct_->setEnabled(false);
  rows_->removeRows(0, rows_->rowCount());
  summary_->clear();
  counts_.clear();
  texts_.clear();
  stopped_texts_.clear();
  total_ = 0;
  // The progress maximum is the sum of the jobs' expected documents; ShowProgress raises it if the
  // server reports more.
  for (const Job& job : jobs) total_ += job.documents;
  done_ = 0;
  progress_->setRange(0, static_cast<int>(total_));
  progress_->setValue(0);
  rate_->clear();
  cancelled_ = false;
  // Clearing finished_ while worker_ is about to become joinable is what makes Running() true
  // until End runs.
  finished_ = false;
  start_->setEnabled(false);
  cancel_->setEnabled(true);
  started_ = std::chrono::steady_clock::now();
  worker_ = std::thread([this, jobs = std::move(jobs), target] { Run(jobs, target); });
}

// Runs on the worker thread. It touches the widgets only through queued calls to the window's
// thread. The flags it shares with the window thread are the atomic cancelled_, and upload_ under
// upload_mutex_.
void ImportWindow::Run(std::vector<Job> jobs, net::ImportTarget target) {
  QString error;
  std::optional<net::ImportUpload> upload;
  try {
    // The upload is created under the mutex, so Cancel either sees no upload yet or sees a fully
    // built one through upload_.
    std::lock_guard lock(upload_mutex_);
    upload.emplace();
    upload_ = &*upload;
  } catch (const std::exception& e) {
    // If the upload cannot be created, upload stays empty: the loop below ends at once, and End
    // shows this error.
    error = QString::fromUtf8(e.what());
  }
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    const Job& job = jobs[at];
    if (!upload || cancelled_) break;
    // `at` is the job's index in this run's list. Each row carries it in its RowSource, so Correct
    // can resend exactly the job that produced the row.
    const auto row = [this, at](const wire::ImportFileLine& line) {
      QMetaObject::invokeMethod(
          this,
          [this, file = QString::fromStdString(line.file),
           outcome = QString::fromStdString(wire::OutcomeWord(line.outcome)),
           reason = QString::fromStdString(line.reason),
           source = RowSource{at, line.party}] { AddRow(file, outcome, reason, source); },
          Qt::QueuedConnection);
    };
    try {
      // An empty path marks a batch of loose documents sent together under the folder's name;
      // otherwise the file is sent as it is.
      const auto summary = job.path.isEmpty()
                               ? upload->SendTogether(job.loose, job.shown.toStdString(), target, row)
                               : upload->Send(job.path.toStdString(), job.shown.toStdString(), target, row);
      // A run the server stopped (a database failure) says where, in its text.
      const QString said =
          summary.stopped && !summary.stopped->empty() ? QString::fromStdString(summary.text) : QString();
      QMetaObject::invokeMethod(
          this,
          [this, counts = summary.counts, text = QString::fromStdString(summary.text), said] {
            AddSummary(counts, text, said);
          },
          Qt::QueuedConnection);
    } catch (const std::exception& e) {
      // A failure that follows Cancel ends the run without a "falhou" row, since an aborted
      // transfer is expected then.
      if (cancelled_) break;
      // One file or folder that failed leaves the others to go.
      QMetaObject::invokeMethod(
          this,
          [this, file = job.shown, reason = QString::fromUtf8(e.what()), at] {
            // A failed job gets one row under its shown name, with no party, so it cannot be
            // corrected.
            AddRow(file, "falhou", reason, RowSource{at, std::nullopt});
          },
          Qt::QueuedConnection);
    }
  }
  {
    // Cancel reaches the upload only while it lives.
    std::lock_guard lock(upload_mutex_);
    upload_ = nullptr;
    // upload_ is cleared before the upload is destroyed, both under the lock, so a concurrent
    // Cancel never calls into a destroyed upload.
    upload.reset();
  }
  // End is queued last, after every AddRow and AddSummary this run posted, so it runs after them
  // on the window's thread.
  QMetaObject::invokeMethod(
      this, [this, error] { End(error); }, Qt::QueuedConnection);
}

void ImportWindow::Cancel() {
  // The flag is set before taking the lock, so even while no upload exists the worker stops before
  // its next job.
  cancelled_ = true;
  std::lock_guard lock(upload_mutex_);
  if (upload_) upload_->Cancel();
}

void ImportWindow::AddRow(const QString& file, const QString& outcome, const QString& reason,
                          RowSource source) {
  QList<QStandardItem*> row{new QStandardItem(file), new QStandardItem(outcome), new QStandardItem(reason)};
  for (QStandardItem* item : row) item->setToolTip(item->text());
  if (source.party) row[1]->setToolTip("Recusado pela outra parte: Corrigir… o importa corrigido");
  // The row's place among the sources, kept on the row for the filter's sake.
  row[0]->setData(static_cast<int>(sources_.size()), Qt::UserRole);
  sources_.push_back(std::move(source));
  rows_->appendRow(row);
  // Each row counts as one document for progress, failed jobs included.
  ++done_;
  ShowProgress();
}

void ImportWindow::AddSummary(const std::map<std::string, long>& counts, const QString& text,
                              const QString& said) {
  // Counts from every job in the run are summed by outcome name for End's totals.
  for (const auto& [name, count] : counts) counts_[name] += count;
  texts_ << text.trimmed();
  if (!said.isEmpty()) stopped_texts_ << said.trimmed();
}

void ImportWindow::ShowProgress() {
  // A zip's entries are counted ahead; what the server reports may differ.
  if (done_ > total_) {
    total_ = done_;
    progress_->setMaximum(static_cast<int>(total_));
  }
  progress_->setValue(static_cast<int>(done_));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // No rate is shown before 0.2 seconds or before the first row, so the first rows do not produce
  // a wild rate or a division by zero.
  if (seconds < 0.2 || done_ == 0) return;
  const double rate = done_ / seconds;
  // For example, 50 documents in 20 seconds gives 2.5 per second, shown as "2.5" because rates
  // under 10 keep one decimal. With 200 in total, the 150 left take 60 seconds, shown as "1:00".
  rate_->setText(QString("%1 documentos/s · faltam %2")
                     .arg(rate, 0, 'f', rate < 10 ? 1 : 0)
                     .arg(Duration(static_cast<long>((total_ - done_) / rate))));
}

void ImportWindow::End(const QString& error) {
  // Run queues End as its last step, so this join waits only for the thread to return.
  if (worker_.joinable()) worker_.join();
  finished_ = true;
  correct_->setEnabled(SelectedSource() && SelectedSource()->party);
  start_->setEnabled(true);
  cancel_->setEnabled(false);
  QStringList said;
  // A merge shows the server's own texts. A document import shows the summed counts, followed by
  // the texts of any runs the server stopped.
  if (mode_ == Mode::Merge) {
    said << texts_;
  } else if (!counts_.empty()) {
    said << QString::fromStdString(wire::CountsText(counts_)) << stopped_texts_;
  }
  if (!error.isEmpty()) said << error;
  // The interruption note appears only when nothing else is there to show.
  if (said.isEmpty() && cancelled_) said << "Importação interrompida.";
  summary_->setPlainText(said.join("\n"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // Elapsed time is rounded to the nearest second, so 12.6 seconds shows as "0:13".
  rate_->setText(QString("%1 documentos em %2").arg(done_).arg(Duration(static_cast<long>(seconds + 0.5))));
  if (Finished) Finished();
}

// The pointer points into sources_ and stays valid only until sources_ next changes, which happens
// in AddRow and Launch.
const ImportWindow::RowSource* ImportWindow::SelectedSource() const {
  const auto selected = results_->selectionModel()->selectedRows();
  if (selected.size() != 1) return nullptr;
  // The selected proxy row is turned into the sources_ index that AddRow stored on column 0.
  const QVariant at = shown_->index(selected.front().row(), 0).data(Qt::UserRole);
  if (!at.isValid() || at.toInt() < 0 || static_cast<std::size_t>(at.toInt()) >= sources_.size())
    return nullptr;
  return &sources_[static_cast<std::size_t>(at.toInt())];
}

void ImportWindow::Correct() {
  const RowSource* source = SelectedSource();
  // The job index is checked against jobs_, which is the list from the run whose rows are on
  // screen.
  if (Running() || !source || !source->party || source->job >= jobs_.size()) return;
  const QModelIndex row = results_->selectionModel()->selectedRows().front();
  // The refusal passed to the dialog is the row's reason column.
  CorrectionDialog dialog(*source->party, shown_->index(row.row(), 2).data().toString(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The file or folder that held the document goes again with the
  // correction: the server judges the document with it and keeps it; the
  // others come back unchanged.
  net::ImportTarget target = target_;
  // The corrections are one header row plus the dialog's single line, in CSV form.
  target.corrections = text::CsvText({{"chave", "campo", "valor", "motivo"}, dialog.Correction()});
  // Launch clears the table, so afterwards it shows only the resent job's rows, and jobs_ then
  // holds that one job, so its index 0 matches the new rows.
  Launch({jobs_[source->job]}, target);
}

std::string ImportWindow::ResultsCsv() const {
  std::vector<std::vector<std::string>> table{{"arquivo", "resultado", "motivo"}};
  // This reads the proxy, so only the rows the filter shows are written, in the table's order.
  for (int r = 0; r < shown_->rowCount(); ++r) {
    table.push_back({shown_->index(r, 0).data().toString().toStdString(),
                     shown_->index(r, 1).data().toString().toStdString(),
                     shown_->index(r, 2).data().toString().toStdString()});
  }
  return text::CsvText(table);
}

void ImportWindow::CopySelection() const {
  QStringList lines;
  // Each selected row becomes one tab-separated line: file, outcome and reason.
  for (const QModelIndex& row : results_->selectionModel()->selectedRows()) {
    lines << QStringList{shown_->index(row.row(), 0).data().toString(),
                         shown_->index(row.row(), 1).data().toString(),
                         shown_->index(row.row(), 2).data().toString()}
                 .join('\t');
  }
  QGuiApplication::clipboard()->setText(lines.join('\n'));
}

void ImportWindow::SaveCsv() {
  const QString path =
      QFileDialog::getSaveFileName(this, "Exportar resultados", "resultados.csv", "CSV (*.csv)");
  if (path.isEmpty()) return;
  // QSaveFile writes to a temporary file and replaces the destination only on commit, so a failed
  // write leaves any existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(ResultsCsv())) < 0 ||
      !file.commit()) {
    QMessageBox::warning(this, windowTitle(), "Não foi possível gravar " + path + ": " + file.errorString());
  }
}

void ImportWindow::closeEvent(QCloseEvent* event) {
  if (Running()) {
    const auto answer = QMessageBox::question(this, windowTitle(), "Interromper a importação em andamento?");
    // Any answer other than Yes keeps the window open and leaves the import running.
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
    Cancel();
    // The worker has ended by the time the close is accepted.
    if (worker_.joinable()) worker_.join();
  }
  event->accept();
}

}  // namespace qtfront
