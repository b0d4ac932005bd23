/*
 * Hosts the package's screens in an MDI area and turns toolkit signals into window behaviour. The
 * constructor builds the menus, status bar and floating note, then subscribes to the application's
 * signals. A written file starts a background check whose verdict reaches the status bar and the
 * note. A shown party-refusal message starts a server lookup of correctable documents, offered in
 * the note, whose link leads to CorrectRefusedDocument. Each created form is wrapped in a FormView
 * sub-window, and a non-default screen cursor becomes a wait cursor. Signals raised on other
 * threads are re-posted onto this window's thread with queued invocations.
 */
#include "host/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextDocumentFragment>
#include <QThread>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>

#include "host/components/host_settings.h"
#include "host/net/corrections_client.h"
#include "host/net/credentials.h"
#include "host/net/http_transport.h"
#include "host/qt/check/check_words.h"
#include "host/qt/dialogs/settings_dialog.h"
#include "host/qt/import/correction_dialog.h"
#include "host/qt/style/glyphs.h"
#include "host/toolkit/application.h"
#include "host/toolkit/edits.h"
#include "lib/layout/party_fields.h"
#include "lib/text/csv.h"

namespace qtfront {
namespace {

// The singular word is used only when n is exactly 1, so zero takes the plural, e.g. Count(0,
// "erro", "erros") ends in "0 erros".
QString Count(long n, const char* one, const char* many) {
  return Thousands(n) + " " + (n == 1 ? one : many);
}

}  // namespace

MainWindow::MainWindow(std::string package_path, std::string settings_path, comp::TransportFactory transport)
    : package_path_(std::move(package_path)), settings_path_(std::move(settings_path)), dialogs_(this) {
  setObjectName("principal");
  setWindowTitle(QtDialogs::ApplicationTitle());
  setWindowIcon(ExportGlyph());
  resize(1100, 780);
  // An empty transport factory, the default, is replaced by the HTTP one.
  host_ = std::make_unique<host::PackageHost>(dialogs_,
                                              transport ? std::move(transport) : net::HttpTransportFactory());
  // The password of server.user, asked once per session, before the first
  // call that needs it; the calls run off this thread, the dialog on it.
  net::SetPasswordSource([this](const std::string& user, bool again) -> std::optional<std::string> {
    // Stays empty when the user cancels the dialog, and the caller then receives no password; a
    // retry after a rejected password prefixes the invalid-credentials line.
    std::optional<std::string> password;
    const auto ask = [&] {
      bool given = false;
      const QString text = QInputDialog::getText(
          this, "Entrar no servidor de aplicação",
          QString::fromStdString((again ? "Usuário ou senha inválidos.\n\n" : std::string()) + "Senha de " +
                                 user + ":"),
          QLineEdit::Password, QString(), &given);
      if (given) password = text.toStdString();
    };
    // A blocking queued call from the window's own thread would deadlock, so the dialog runs
    // directly there; from another thread the caller blocks until the dialog closes, which keeps
    // the captured password alive.
    if (QThread::currentThread() == thread()) {
      ask();
    } else {
      QMetaObject::invokeMethod(this, ask, Qt::BlockingQueuedConnection);
    }
    return password;
  });

  area_ = new QMdiArea(this);
  area_->setObjectName("areaMdi");
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setBackground(QColor(58, 110, 165));
  setCentralWidget(area_);
  // Every activation, including a null one, goes through Activated so the toolkit's active form
  // follows the area.
  connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) { Activated(w); });

  QMenu* file = menuBar()->addMenu("&Arquivo");
  settings_action_ = file->addAction("&Configurações...", this, [this] { EditSettings(); });
  file->addSeparator();
  file->addAction("Sai&r", this, [this] { close(); });
  QMenu* fiscal = menuBar()->addMenu("&Fiscal");
  screen_action_ = fiscal->addAction(kScreenEntry, this, [this] { OpenScreen(); });
  fiscal->addSeparator();
  import_action_ = fiscal->addAction("&Importar documentos fiscais…", this,
                                     [this] { OpenImport(ImportWindow::Mode::Documents); });
  merge_action_ =
      fiscal->addAction("&Mesclar arquivo do PDV…", this, [this] { OpenImport(ImportWindow::Mode::Merge); });
  // Unlike import and merge, each choice opens a new check window and asks it to choose a file.
  check_action_ = fiscal->addAction("&Verificar arquivo magnético…", this, [this] { OpenCheck()->Choose(); });
  QMenu* windows = menuBar()->addMenu("&Janela");
  windows->addAction("&Cascata", area_, &QMdiArea::cascadeSubWindows);
  windows->addAction("&Lado a lado", area_, &QMdiArea::tileSubWindows);

  status_ = new QLabel(this);
  statusBar()->addWidget(status_);
  verdict_ = new QLabel(this);
  verdict_->setObjectName("veredito");
  statusBar()->addPermanentWidget(verdict_);
  // Fills the status bar from the current settings; EditSettings refreshes it after an accepted
  // change.
  ShowSettingsInStatus();

  // The note on the file the screen just wrote: where the user looks next,
  // without a dialog of its own in the screen's way.
  note_ = new QFrame(area_);
  note_->setObjectName("notaVerificacao");
  note_->setFrameShape(QFrame::StyledPanel);
  note_->setAutoFillBackground(true);
  note_->setStyleSheet("#notaVerificacao { background: #fffbe6; border: 1px solid #b8a200; }");
  auto* note_layout = new QHBoxLayout(note_);
  note_text_ = new QLabel(note_);
  note_text_->setTextFormat(Qt::RichText);
  // The "corrigir" link starts a correction; any other link, "ver" or "detalhes", opens a check
  // window on the last written file.
  connect(note_text_, &QLabel::linkActivated, this, [this](const QString& link) {
    if (link == "corrigir") {
      CorrectRefusedDocument();
    } else {
      OpenCheck(verdict_path_);
    }
  });
  connect(verdict_, &QLabel::linkActivated, this, [this] { OpenCheck(verdict_path_); });
  auto* close_note = new QToolButton(note_);
  close_note->setText("×");
  close_note->setAutoRaise(true);
  connect(close_note, &QToolButton::clicked, note_, &QWidget::hide);
  note_layout->addWidget(note_text_);
  note_layout->addWidget(close_note);
  note_->hide();
  // The path is copied into a QString before crossing threads, so CheckWrittenFile runs later on
  // the window's thread.
  written_connection_ = tk::Application().FileWritten.Connect([this](const std::string& path) {
    // Written on the export's thread.
    QMetaObject::invokeMethod(
        this, [this, written = QString::fromStdString(path)] { CheckWrittenFile(written); },
        Qt::QueuedConnection);
  });

  message_connection_ = tk::Application().MessageShown.Connect([this](const std::string& text) {
    // Only party-refusal messages matter; queuing runs the server lookup after the signalling
    // handler has returned.
    if (!layout::SaysPartyRefusal(text)) return;
    QMetaObject::invokeMethod(
        this, [this] { OfferCorrections(); }, Qt::QueuedConnection);
  });
  created_connection_ = tk::Application().FormCreated.Connect([this](tk::TForm& form) {
    auto* view = new FormView(form);
    // AttachTo places the view in the area and returns its frame, whose size hint bounds the
    // position below.
    QMdiSubWindow* frame = view->AttachTo(*area_);
    // Where the screen was designed to open, as far as the area allows.
    const QSize size = frame->sizeHint();
    const auto& designed = form.Bounds();
    // The designed corner is clamped into the area, e.g. width 800, frame 300, left 650 gives x
    // 500; std::max keeps the upper bound at 0 when the frame is wider than the area, as
    // std::clamp needs.
    frame->move(std::clamp(designed.left, 0, std::max(0, area_->width() - size.width())),
                std::clamp(designed.top, 0, std::max(0, area_->height() - size.height())));
  });
  cursor_connection_ = tk::Application().Screen().CursorChanged.Connect([this](int cursor) {
    // The flag keeps exactly one override on Qt's cursor stack: moving between two non-default
    // cursors changes nothing, and only the return to crDefault restores it.
    if (cursor != tk::crDefault && !cursor_overridden_) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      cursor_overridden_ = true;
    } else if (cursor == tk::crDefault && cursor_overridden_) {
      QApplication::restoreOverrideCursor();
      cursor_overridden_ = false;
    }
  });
}

MainWindow::~MainWindow() {
  // Sub-windows going away with the area report activations that must not
  // reach the forms.
  area_->disconnect(this);
  // The package host goes first, while the signal connections are still in place.
  host_.reset();
  tk::Application().FileWritten.Disconnect(written_connection_);
  tk::Application().MessageShown.Disconnect(message_connection_);
  verdict_job_.reset();
  // The password dialog belongs to this window.
  net::SetPasswordSource({});
  tk::Application().FormCreated.Disconnect(created_connection_);
  tk::Application().Screen().CursorChanged.Disconnect(cursor_connection_);
  // Balances a wait cursor still set when the window goes.
  if (cursor_overridden_) QApplication::restoreOverrideCursor();
}

// Linear search over every open FormView, returning the first whose form has that name.
FormView* MainWindow::View(const std::string& form_name) const {
  for (FormView* view : FormView::Views()) {
    if (view->form()->Name() == form_name) return view;
  }
  return nullptr;
}

void MainWindow::OpenScreen() {
  // The package is loaded on the first choice only; a failed load is reported and leaves it
  // unloaded, so the next choice tries again.
  if (!host_->Loaded()) {
    try {
      host_->Load(package_path_);
    } catch (const std::exception& e) {
      dialogs_.ShowMessage(tk::MessageKind::Error,
                           std::string("Não foi possível carregar o módulo da tela: ") + e.what());
      return;
    }
  }
  // Runs on every choice; the package decides whether to create the screen or bring it forward.
  host_->IniProc();
}

// Both the widget and its frame delete themselves on close, and the new frame becomes the active
// one.
QMdiSubWindow* MainWindow::Show(QWidget* window) {
  window->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* frame = area_->addSubWindow(window);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->show();
  area_->setActiveSubWindow(frame);
  return frame;
}

ImportWindow* MainWindow::OpenImport(ImportWindow::Mode mode) {
  // An open ImportWindow whose object name matches the mode is restored and returned instead of
  // opening a second one.
  const QString name = mode == ImportWindow::Mode::Documents ? "importacao" : "mesclagem";
  for (QMdiSubWindow* frame : area_->subWindowList()) {
    if (auto* open = dynamic_cast<ImportWindow*>(frame->widget()); open && open->objectName() == name) {
      frame->showNormal();
      area_->setActiveSubWindow(frame);
      return open;
    }
  }
  auto* window = new ImportWindow(mode);
  Show(window);
  return window;
}

CheckWindow* MainWindow::OpenCheck(const QString& path) {
  auto* window = new CheckWindow;
  Show(window);
  // With an empty path the window opens on no file.
  if (!path.isEmpty()) window->Open(path);
  return window;
}

void MainWindow::CheckWrittenFile(const QString& path) {
  verdict_path_ = path;
  verdict_pending_ = true;
  verdict_->setText("verificando " + QFileInfo(path).fileName() + "…");
  // The same name written again replaces the check under way: only the
  // latest check's end counts.
  const unsigned generation = ++verdict_generation_;
  // Assigning replaces any earlier job. Generations make only the latest one count: file A takes
  // 1, file B then takes 2, and A's late outcome, carrying 1, is dropped.
  verdict_job_ = std::make_unique<checking::CheckJob>(
      path.toStdString(), [this, generation](std::shared_ptr<const checking::CheckOutcome> outcome) {
        // The outcome may arrive on the job's thread; it is queued onto the window's thread, and
        // the shared pointer keeps it alive until then.
        QMetaObject::invokeMethod(
            this,
            [this, outcome, generation] {
              if (generation != verdict_generation_) return;  // a later file took over
              verdict_pending_ = false;
              ShowVerdict(*outcome);
            },
            Qt::QueuedConnection);
      });
}

void MainWindow::ShowVerdict(const checking::CheckOutcome& outcome) {
  const QString name = QFileInfo(verdict_path_).fileName();
  QString said;
  bool clean = false;
  // An unreadable file leaves clean false, so the "ver" link is offered.
  if (outcome.kind == checking::CheckOutcome::Kind::Unreadable) {
    said = "não foi possível verificar: " + QString::fromStdString(outcome.error);
  } else if (outcome.kind == checking::CheckOutcome::Kind::Stopped) {
    // A stopped check changes neither the status bar nor the note.
    return;
  } else {
    const long errors = outcome.report.Errors();
    const long warnings = outcome.report.Warnings();
    clean = errors == 0;
    // E.g. 0 errors and 3 warnings reads "arquivo verificado: sem erros, 3 avisos"; 2 errors and 1
    // warning reads "2 erros, 1 aviso".
    said = clean ? QString("arquivo verificado: sem erros") : Count(errors, "erro", "erros");
    if (warnings > 0) said += (clean ? ", " : ", ") + Count(warnings, "aviso", "avisos");
  }
  // The status bar links to the details only when something is wrong; the note always links, as
  // "detalhes" when clean.
  const QString link = clean ? QString() : QString(" — <a href=\"ver\">ver</a>");
  verdict_->setText(name + ": " + said.toHtmlEscaped() + link);
  ShowNote("<b>" + name.toHtmlEscaped() + "</b>: " + said.toHtmlEscaped() +
           (clean ? QString(" — <a href=\"ver\">detalhes</a>") : link));
}

void MainWindow::ShowNote(const QString& html) {
  note_text_->setText(html);
  // Resized to the new text first, so the position below uses its real size.
  note_->adjustSize();
  // 12 pixels in from the area's lower right corner, pinned at 0 when the note is larger than the
  // area.
  note_->move(std::max(0, area_->width() - note_->width() - 12),
              std::max(0, area_->height() - note_->height() - 12));
  note_->raise();
  note_->show();
}

namespace {

// The screen's establishment and period, as its fields hold them.
struct ScreenChoice {
  std::string company, registration, from, to;
};

std::string FieldText(const tk::TForm& form, const char* name) {
  // A missing component, or one that is no edit, reads as empty text.
  const auto* edit = dynamic_cast<const tk::TCustomEdit*>(form.FindComponent(name));
  return edit ? edit->Text() : std::string();
}

// "MM/AAAA" as its first or last day, AAAA-MM-DD; empty for another text.
std::string Day(const std::string& month, bool last) {
  // Only the exact "MM/AAAA" shape passes; non-digits read as 0 through atoi and fail the range
  // checks.
  if (month.size() != 7 || month[2] != '/') return {};
  const int m = std::atoi(month.substr(0, 2).c_str()), y = std::atoi(month.substr(3).c_str());
  if (m < 1 || m > 12 || y < 1900) return {};
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // E.g. "02/2024" with last set: 2024 is a leap year, so the day is 29 and the text "2024-02-29";
  // without last it is "2024-02-01".
  const int day = last ? (m == 2 && leap ? 29 : days[m - 1]) : 1;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, day);
  return text;
}

// The magnetic-file screen's choice, by the names of its fields; nothing
// when it is not open or not filled in.
std::optional<ScreenChoice> ChoiceOf(const FormView* view) {
  // A view that is missing or no longer attached to its form gives no choice.
  if (!view || !view->Attached()) return std::nullopt;
  const tk::TForm& form = *view->form();
  ScreenChoice c{FieldText(form, "medCdEmpresa"), FieldText(form, "edtNrInscricao"),
                 Day(FieldText(form, "depMesInicial"), false), Day(FieldText(form, "depMesFinal"), true)};
  // Any empty field, including a month that Day rejected, gives no choice.
  if (c.company.empty() || c.registration.empty() || c.from.empty() || c.to.empty()) return std::nullopt;
  return c;
}

QString Described(const wire::CorrectableParty& p) {
  return QString::fromStdString("modelo " + p.model + " série " + p.series + " número " + p.number + " de " +
                                p.date);
}

}  // namespace

void MainWindow::OfferCorrections() {
  // Looks only at the open "frmArquMag" screen; without a complete choice nothing is offered.
  const auto choice = ChoiceOf(View("frmArquMag"));
  if (!choice) return;
  try {
    net::CorrectionsClient client;
    // A blocking server call on the window's thread; when it throws, pending_ keeps its earlier
    // list.
    pending_ = client.Pending(choice->company, choice->registration, choice->from, choice->to);
  } catch (const std::exception& e) {
    ShowNote("Os documentos a corrigir não puderam ser lidos: " +
             QString::fromUtf8(e.what()).toHtmlEscaped());
    return;
  }
  // An empty answer shows no note.
  if (pending_.empty()) return;
  // The establishment is kept with the list, so a later save uses it even after the screen's
  // fields change.
  pending_company_ = choice->company;
  pending_registration_ = choice->registration;
  const QString count =
      pending_.size() == 1 ? QString("1 documento") : QString("%1 documentos").arg(pending_.size());
  ShowNote("<b>Arquivo recusado</b>: " + count +
           " com a outra parte que o estado recusaria — <a href=\"corrigir\">Corrigir…</a>");
}

void MainWindow::CorrectRefusedDocument() {
  if (pending_.empty()) return;
  std::size_t chosen = 0;
  // With a single document the picker is skipped.
  if (pending_.size() > 1) {
    QStringList items;
    for (const auto& p : pending_) items << Described(p.party) + " — " + QString::fromStdString(p.reason);
    bool ok = false;
    const QString item =
        QInputDialog::getItem(this, "Corrigir a outra parte", "Documento", items, 0, false, &ok);
    if (!ok) return;
    // The picker is not editable, so the item is one of the list; identical descriptions map to
    // the first of them.
    chosen = static_cast<std::size_t>(items.indexOf(item));
  }
  const wire::PendingCorrection& p = pending_[chosen];
  CorrectionDialog dialog(p.party, QString::fromStdString(p.reason), this, "Gravar correção");
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    net::CorrectionsClient client;
    // The correction goes as CSV text: a header row of key, field, value and reason, then the
    // dialog's row.
    client.Save(pending_company_, pending_registration_,
                text::CsvText({{"chave", "campo", "valor", "motivo"}, dialog.Correction()}));
  } catch (const std::exception& e) {
    QMessageBox::warning(this, "Corrigir a outra parte", QString::fromUtf8(e.what()));
    return;
  }
  const QString done = Described(p.party);
  // Removed only after a successful save; a failed save leaves the document pending for another
  // try.
  pending_.erase(pending_.begin() + static_cast<long>(chosen));
  // The note offers another correction while any document remains.
  ShowNote("Correção gravada (" + done.toHtmlEscaped() + "): gere o arquivo de novo." +
           (pending_.empty() ? QString() : QString(" — <a href=\"corrigir\">Corrigir outro…</a>")));
}

// Empty while the note is hidden.
QString MainWindow::NoteText() const { return note_->isVisible() ? note_text_->text() : QString(); }

QString MainWindow::Verdict() const {
  // The status text is HTML; converting it drops the link markup, so the link's "ver" remains as
  // plain text.
  return QTextDocumentFragment::fromHtml(verdict_->text()).toPlainText();
}

void MainWindow::EditSettings() {
  SettingsDialog dialog(settings_path_, this);
  // A cancelled dialog changes nothing; an accepted one reapplies the database settings and
  // refreshes the status bar.
  if (dialog.exec() != QDialog::Accepted) return;
  host::PackageHost::ApplyDatabaseSettings();
  ShowSettingsInStatus();
}

void MainWindow::ShowSettingsInStatus() {
  const comp::HostSettings& settings = comp::Settings();
  QString port;
  try {
    // A port that cannot be read shows as "?" rather than failing the status bar.
    port = QString::number(settings.ServerPort());
  } catch (const std::exception&) {
    port = "?";
  }
  status_->setText(QString("Servidor %1:%2   ·   Banco %3")
                       .arg(QString::fromStdString(settings.ServerHost()), port,
                            QString::fromStdString(settings.DatabaseUrl())));
}

void MainWindow::Activated(QMdiSubWindow* window) {
  // A window of another program taking over is no activation of a screen.
  if (!window) return;
  auto* view = dynamic_cast<FormView*>(window->widget());
  // A sub-window that is no attached FormView activates no form, which clears the toolkit's active
  // form.
  tk::TForm* form = view && view->Attached() ? view->form() : nullptr;
  // Run as a user action, so an error in OnActivate is shown and released forms are destroyed
  // afterwards.
  tk::Application().Perform([form] { tk::Application().Activate(form); });
  // Focus is restored only after the form's activation has run.
  if (view && view->Attached()) view->RestoreFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // An import under way asks before it is stopped.
  for (QMdiSubWindow* frame : area_->subWindowList()) {
    // The first import that refuses to close cancels the whole close; imports closed before it
    // stay closed.
    if (dynamic_cast<ImportWindow*>(frame->widget()) && !frame->close()) {
      event->ignore();
      return;
    }
  }
  // The screens run code of the package: they go before it is unloaded.
  host_->Unload();
  event->accept();
}

}  // namespace qtfront
