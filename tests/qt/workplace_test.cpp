// The desktop's other windows against a real server: documents brought in,
// a point-of-sale file merged, and the verdict on the file an export wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QtTest>
#include <filesystem>

#include "host/components/host_settings.h"
#include "host/qt/import/correction_dialog.h"
#include "host/qt/main_window.h"
#include "host/toolkit/user_input.h"
#include "lib/sql/session.h"
#include "package/form/frm_arqu_mag.h"
#include "package/module/globals.h"
#include "tests/support/demo_server.h"
#include "tests/support/ui_driver.h"

namespace {

namespace drive = qtfront::drive;
namespace fs = std::filesystem;

// Each test gets a fresh main window that talks to one demo server shared by the whole suite.
// Settings are cleared on the way in and on the way out, so no override leaks from one test into
// the next.
class Workplace : public ::testing::Test {
 protected:
  // The demo server starts once for the whole suite and is kept in the static demo_. Database
  // changes a test makes, such as the edited note or the duplicated note, stay there for the tests
  // that follow.
  static void SetUpTestSuite() { demo_ = std::make_unique<DemoServer>("workplace"); }
  static void TearDownTestSuite() { demo_.reset(); }
  void SetUp() override {
    // Settings are cleared first, so the three overrides below are the only server and database in
    // effect when the window is built.
    comp::Settings().Clear();
    comp::Settings().Override("server.host", "127.0.0.1");
    comp::Settings().Override("server.port", std::to_string(demo_->server->port()));
    comp::Settings().Override("database.url", demo_->database);
    window = std::make_unique<qtfront::MainWindow>(MAG_PACKAGE_PATH, "/dev/null");
    window->show();
    // The test stops here if the window is never exposed, so no keys or clicks are sent to a
    // window that is not shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    // Objects released with deleteLater are destroyed only when deferred-delete events are
    // processed. Sending those events here destroys them before the settings are cleared and
    // before the next test builds its window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    comp::Settings().Clear();
  }

  // Exports company 02's January as the user would, answering the success
  // message; gives the file's path.
  std::string ExportJanuary(const std::string& name) {
    // The handler is installed before the click, because the success box opens from inside that
    // click as a modal dialog. It keeps the box's text and answers it with Return.
    QString said;
    drive::WhenModal([&said](QWidget* box) {
      if (auto* m = qobject_cast<QMessageBox*>(box)) said = m->text();
      QTest::keyClick(box, Qt::Key_Return);
    });
    ClickExport(name);
    // The expected text ends in two spaces and is compared exactly.
    EXPECT_EQ(said.toStdString(), "Exportação foi concluída com sucesso.  ");
    // The path is the demo's output folder joined with the typed name; for example,
    // "corrigido.txt" gives demo_->out / "corrigido.txt".
    return (demo_->out / name).string();
  }
  // Fills in company 02's January and clicks the export's button.
  void ClickExport(const std::string& name) {
    // Triggering the screen action opens the export form, which is then reached through the global
    // frmArquMag pointer.
    window->ScreenAction()->trigger();
    auto& f = *Cli_mag04200::frmArquMag;
    tk::UserInput user(f);
    user.Fill(*f.medCdEmpresa, "02");
    // Tab moves focus out of each field, as a user would, before the next field is filled.
    user.Tab();
    user.Fill(*f.edtNrInscricao, "0623079040081");
    user.Tab();
    user.Fill(*f.depMesInicial, "01/2026");
    user.Fill(*f.depMesFinal, "01/2026");
    // Choose takes a position in the combo box, not its text.
    user.Choose(*f.cbbVersao, 2);
    user.Choose(*f.cbbFinalidade, 0);
    user.Fill(*f.edtNmArquivo, name);
    // No modal handler is installed here, so callers that expect a message box must install one
    // before calling.
    user.Click(*f.sbtImportExport);
  }

  static inline std::unique_ptr<DemoServer> demo_;
  std::unique_ptr<qtfront::MainWindow> window;
};

// The rows of the results table, "file|outcome|reason", as shown.
std::vector<std::string> Rows(const qtfront::ImportWindow& w) {
  std::vector<std::string> rows;
  // Rows are read from the view's model, so a filter set on the table changes what is returned.
  // The outcome filter test relies on this to get a single row.
  const QAbstractItemModel* shown = w.Results()->model();
  for (int r = 0; r < shown->rowCount(); ++r) {
    // Columns 0, 1 and 2 are joined with '|'. An empty reason still leaves the trailing separator,
    // as in "a.zip:b.xml|importado|".
    rows.push_back((shown->index(r, 0).data().toString() + "|" + shown->index(r, 1).data().toString() + "|" +
                    shown->index(r, 2).data().toString())
                       .toStdString());
  }
  return rows;
}

bool Has(const std::vector<std::string>& rows, const std::string& start) {
  // rfind with position 0 can only match at the start, so this is a prefix test. For example,
  // "x|recusado|o byte" matches a row whose reason text goes on after those words.
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.rfind(start, 0) == 0; });
}

TEST_F(Workplace, AFolderOfDocumentsIsBroughtInWithARowPerDocumentAndTheSummary) {
  qtfront::ImportWindow* w = window->OpenImport(qtfront::ImportWindow::Mode::Documents);
  ASSERT_GT(w->Companies()->count(), 1);  // the server's list
  // findData returns -1 when no item holds that data, so a value of at least 0 means company 01 is
  // in the list.
  EXPECT_GE(w->Companies()->findData("01"), 0);
  w->AddPaths({QString(MAG_TEST_DATA) + "/import-shapes"});
  w->SetEstablishment("01", "244005621111");
  EXPECT_GE(w->Registrations()->findData("244005621111"), 0);  // the company's registrations
  w->Start();
  // The import must still be running when Start returns; it runs in the background.
  EXPECT_TRUE(w->Running());
  // WaitFor polls until the import stops, for at most 60000 ms.
  ASSERT_TRUE(drive::WaitFor([&] { return !w->Running(); }, 60000));

  const auto rows = Rows(*w);
  ASSERT_EQ(rows.size(), 12u) << w->Summary()->toPlainText().toStdString();  // the README is no document

  EXPECT_TRUE(Has(rows, "import-shapes.zip:nfe-latin1.xml|importado|")) << rows[0];
  EXPECT_TRUE(Has(rows, "import-shapes.zip:nfe-utf8-invalido.xml|recusado|o byte 0xE9 na posição 1841"));
  EXPECT_TRUE(Has(rows, "import-shapes.zip:cancelamento-nfe-antigo.xml|cancelado|cancelamento da chave"));
  EXPECT_EQ(w->Summary()->toPlainText().toStdString(),
            "arquivos: 12 · importados: 8 · atualizados: 0 · sem mudança: 0 · cancelados: 5 · ignorados: 0 · "
            "recusados: 1 · itens de serviço deixados de fora: 1");
  // The progress bar counts processed files, which is the same 12 as the rows.
  EXPECT_EQ(w->Progress()->value(), 12);

  // The filter shows one outcome; the CSV holds what the table shows.
  w->OutcomeFilter()->setCurrentIndex(w->OutcomeFilter()->findText("recusado"));
  // With the filter on "recusado", only the one refused file is left in the view.
  ASSERT_EQ(Rows(*w).size(), 1u);
  const std::string csv = w->ResultsCsv();
  // The CSV must begin with a fixed three-byte prefix followed by the header line. Fields are
  // separated by ';' and lines end in "\r\n".
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF"
                      "arquivo;resultado;motivo\r\n",
                      0),
            0u)
      << csv;
  EXPECT_NE(csv.find("import-shapes.zip:nfe-utf8-invalido.xml;recusado;o byte 0xE9"), std::string::npos)
      << csv;
  // The header plus the one filtered row give exactly two newlines. A CSV built from the
  // unfiltered table would have thirteen.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);

  // The same folder again changes nothing.
  w->Start();
  ASSERT_TRUE(drive::WaitFor([&] { return !w->Running(); }, 60000));
  // Start is called again with the same paths and establishment still set, and the summary must
  // report 11 files without change.
  EXPECT_TRUE(w->Summary()->toPlainText().contains("sem mudança: 11"))
      << w->Summary()->toPlainText().toStdString();
}

TEST_F(Workplace, ANoteRefusedForItsCustomersRegistrationIsCorrectedAndComesIn) {
  qtfront::ImportWindow* w = window->OpenImport(qtfront::ImportWindow::Mode::Documents);
  w->AddPaths({QString(MAG_TEST_DATA) + "/correcoes/nfe-saida-ie-mg-invalida.xml"});
  w->SetEstablishment("01", "244005621111");
  w->Start();
  ASSERT_TRUE(drive::WaitFor([&] { return !w->Running(); }, 60000));
  // One file was given, so there is one row.
  ASSERT_EQ(Rows(*w).size(), 1u);
  EXPECT_TRUE(Has(Rows(*w),
                  "correcoes.zip:nfe-saida-ie-mg-invalida.xml|recusado|a inscrição estadual da outra "
                  "parte, '0623079040018', não é válida em MG"))
      << Rows(*w)[0];
  // Correction needs a selected row, so the button stays disabled until one is selected.
  EXPECT_FALSE(w->CorrectButton()->isEnabled());
  w->Results()->selectRow(0);
  ASSERT_TRUE(w->CorrectButton()->isEnabled());

  // The dialog shows the document, checks the value as it is typed, and
  // takes it with a reason.
  std::string shown, first_verdict, second_verdict;
  // It starts as true, so the later check also fails if the dialog handler never runs.
  bool enabled_when_wrong = true;
  // The handler is installed before the correct button is clicked, because the dialog opens
  // modally from that click and blocks until it closes.
  drive::WhenModal([&](QWidget* box) {
    auto* dialog = dynamic_cast<qtfront::CorrectionDialog*>(box);
    // A failed ASSERT inside the lambda returns only from the lambda, not from the test.
    ASSERT_NE(dialog, nullptr);
    // Each label's text is followed by '|', so later searches can match a run of consecutive
    // labels, such as name|CNPJ|registration|state.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) shown += label->text().toStdString() + "|";
    EXPECT_EQ(dialog->Field()->currentData().toString(), "inscricao-parte");
    dialog->Reason()->setText("cadastro do cliente no Sintegra MG");
    // The value is typed with punctuation. The expected verdict quotes it as digits only
    // ('0623079040082'), so the dialog drops the punctuation before checking.
    QTest::keyClicks(dialog->Value(), "062.307.904/0082");
    first_verdict = dialog->Verdict()->text().toStdString();
    // The import button must be disabled while the typed value fails the check.
    enabled_when_wrong = dialog->ImportButton()->isEnabled();
    // The field is cleared so the second value replaces the first instead of being appended to it.
    dialog->Value()->clear();
    QTest::keyClicks(dialog->Value(), "062.307.904/0081");
    second_verdict = dialog->Verdict()->text().toStdString();
    // Clicking import closes the dialog and runs the import again, which is why the test waits for
    // it afterwards.
    dialog->ImportButton()->click();
  });
  w->CorrectButton()->click();
  EXPECT_NE(shown.find("35260411222333000262550010000001021102030404|"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Mercado Bom Preco Ltda|55666777000181|0623079040018|MG|"), std::string::npos)
      << shown;
  EXPECT_EQ(first_verdict,
            "a inscrição estadual da outra parte, '0623079040082', não é válida em MG (tamanho ou dígitos "
            "verificadores)");
  EXPECT_FALSE(enabled_when_wrong);
  EXPECT_EQ(second_verdict, "Valor válido.");

  ASSERT_TRUE(drive::WaitFor([&] { return !w->Running(); }, 60000));
  EXPECT_TRUE(Has(Rows(*w), "correcoes.zip:nfe-saida-ie-mg-invalida.xml|importado|")) << Rows(*w)[0];
  // The correction is stored in CORRECAOPARTE under the document's key. It holds the value as
  // digits only and the reason exactly as typed.
  const auto kept = sql::OpenSession(demo_->database)
                        ->Query(
                            "SELECT DSVALOR, DSMOTIVO FROM CORRECAOPARTE WHERE DSDOCUMENTO = "
                            "'35260411222333000262550010000001021102030404'",
                            {});
  ASSERT_EQ(kept.rows.size(), 1u);
  EXPECT_EQ(*kept.rows[0][0], "0623079040081");
  EXPECT_EQ(*kept.rows[0][1], "cadastro do cliente no Sintegra MG");
}

// Answers every message box that opens, keeping its text, until none opens.
void AnswerMessages(std::shared_ptr<std::vector<std::string>> said, QWidget* after = nullptr) {
  // Before Return answers this box, a handler for the next modal is registered with this box
  // passed as `after`, so a message opened in reply to this answer is also caught. The chain ends
  // when a modal opens that is not a message box, because that handler returns without registering
  // another.
  drive::WhenModal(
      [said](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        if (!message) return;
        said->push_back(message->text().toStdString());
        AnswerMessages(said, box);
        QTest::keyClick(box, Qt::Key_Return);
      },
      after);
}

TEST_F(Workplace, AnExportRefusedForADocumentsPartyOffersItsCorrection) {
  // A typed note of January whose customer registration fails its check digit.
  sql::OpenSession(demo_->database)
      ->Execute("UPDATE NOTAFISCAL SET CDINSCPART = '78456125' WHERE CDEMPRESA = '02' AND NRNOTA = '1061'");
  auto said = std::make_shared<std::vector<std::string>>();
  // The handlers go in before the export, so every refusal message is answered and its text
  // collected in order.
  AnswerMessages(said);
  ClickExport("recusado.txt");
  ASSERT_FALSE(said->empty());
  EXPECT_NE(said->front().find("a inscrição estadual da outra parte, '78456125', não é válida em RJ"),
            std::string::npos)
      << said->front();
  // After the messages, the main window's note must offer the correction. On failure, the note and
  // the number of messages seen are printed.
  ASSERT_TRUE(drive::WaitFor([&] { return window->NoteText().contains("Corrigir"); }))
      << window->NoteText().toStdString() << " / " << said->size();
  EXPECT_TRUE(window->NoteText().contains("1 documento com a outra parte"))
      << window->NoteText().toStdString();

  std::string first_verdict;
  drive::WhenModal([&](QWidget* box) {
    auto* dialog = dynamic_cast<qtfront::CorrectionDialog*>(box);
    ASSERT_NE(dialog, nullptr);
    // On this path the dialog's button saves the correction instead of importing.
    EXPECT_EQ(dialog->ImportButton()->text(), "Gravar correção");
    dialog->Reason()->setText("inscrição do cadastro do cliente");
    // This first value still fails the RJ check, and its verdict is kept for the check below.
    QTest::keyClicks(dialog->Value(), "78456126");
    first_verdict = dialog->Verdict()->text().toStdString();
    dialog->Value()->clear();
    // The value is typed with dots; the stored value must be "78456124".
    QTest::keyClicks(dialog->Value(), "78.456.124");
    dialog->ImportButton()->click();
  });
  // This opens the correction dialog modally; the handler installed above fills it in and saves.
  window->CorrectRefusedDocument();
  EXPECT_NE(first_verdict.find("não é válida em RJ"), std::string::npos) << first_verdict;
  EXPECT_TRUE(window->NoteText().contains("Correção gravada")) << window->NoteText().toStdString();
  // at() throws if no correction row was stored for the document key.
  EXPECT_EQ(*sql::OpenSession(demo_->database)
                 ->Query("SELECT DSVALOR FROM CORRECAOPARTE WHERE DSDOCUMENTO = '55|1|1061|2026-01-03'", {})
                 .rows.at(0)
                 .at(0),
            "78456124");
  // The same export now goes through.
  ExportJanuary("corrigido.txt");
}

TEST_F(Workplace, AMergeRefusedSaysItsLineAndReason) {
  qtfront::ImportWindow* w = window->OpenImport(qtfront::ImportWindow::Mode::Merge);
  // Only the merge mode is expected to have the Notes checkbox. A null pointer here would crash
  // the setChecked call below.
  ASSERT_NE(w->Notes(), nullptr);
  // A file of another establishment.
  const std::string file = ExportJanuary("de_outra.txt");
  w->AddPaths({QString::fromStdString(file)});
  w->SetEstablishment("01", "244005621111");
  w->Notes()->setChecked(true);
  w->Start();
  ASSERT_TRUE(drive::WaitFor([&] { return !w->Running(); }, 60000));
  const auto rows = Rows(*w);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(Has(rows, "de_outra.txt|recusado|linha 1 (10): o arquivo é do CNPJ")) << rows[0];
  // The summary must begin with the refusal, naming the file and the line.
  EXPECT_TRUE(w->Summary()->toPlainText().startsWith("recusado: de_outra.txt: linha 1 (10)"))
      << w->Summary()->toPlainText().toStdString();
}

TEST_F(Workplace, TheFileAnExportWroteIsCheckedAndItsVerdictShown) {
  const std::string clean = ExportJanuary("verificado.txt");
  // After an export, the main window checks the written file in the background; the test waits up
  // to 30 s for that check to finish.
  ASSERT_TRUE(drive::WaitFor([&] { return !window->CheckingWrittenFile(); }, 30000));
  EXPECT_EQ(window->Verdict().toStdString(), "verificado.txt: arquivo verificado: sem erros");
  EXPECT_TRUE(window->VerdictNote()->isVisible());

  // A document typed twice by hand: the export writes it, the check finds it.
  auto session = sql::OpenSession(demo_->database);
  // This copies the lowest-numbered January note of company 02 with model 55. NRSEQNOTA is raised
  // by 900000 so the copy gets a new sequence number, while every other column stays equal, which
  // makes it a duplicate document.
  session->Execute(
      "INSERT INTO NOTAFISCAL (NRSEQNOTA, CDEMPRESA, CDINSCESTA, CDLIVROMAG, IDENTSAI, NRCNPJPART, "
      "CDINSCPART, "
      "SGESTADOPART, DTDOCUMENTO, CDMODELO, CDSERIE, NRNOTA, IDEMITENTE, IDSITUACAO, CDANTECIPACAO, VRFRETE, "
      "VRSEGURO, VRDESPESAS) SELECT NRSEQNOTA + 900000, CDEMPRESA, CDINSCESTA, CDLIVROMAG, IDENTSAI, "
      "NRCNPJPART, "
      "CDINSCPART, SGESTADOPART, DTDOCUMENTO, CDMODELO, CDSERIE, NRNOTA, IDEMITENTE, IDSITUACAO, "
      "CDANTECIPACAO, "
      "VRFRETE, VRSEGURO, VRDESPESAS FROM NOTAFISCAL WHERE NRSEQNOTA = (SELECT MIN(NRSEQNOTA) FROM "
      "NOTAFISCAL "
      "WHERE CDEMPRESA = '02' AND DTDOCUMENTO LIKE '2026-01%' AND CDMODELO = '55')");
  // The items are copied with the same offset, so the duplicate note also has its items.
  session->Execute(
      "INSERT INTO NOTAFISCALITEM (NRSEQNOTA, NRITEM, CDPRODUTO, CDCFOP, CDCST, QTITEM, VRPRODUTO, "
      "VRDESCONTO, "
      "VRBASEICMS, VRALIQICMS, VRICMS, VRISENTAS, VROUTRAS, VRBASEST, VRICMSST, VRIPI, VRISENTASIPI, "
      "VROUTRASIPI) "
      "SELECT NRSEQNOTA + 900000, NRITEM, CDPRODUTO, CDCFOP, CDCST, QTITEM, "
      "VRPRODUTO, "
      "VRDESCONTO, VRBASEICMS, VRALIQICMS, VRICMS, VRISENTAS, VROUTRAS, VRBASEST, VRICMSST, VRIPI, "
      "VRISENTASIPI, "
      "VROUTRASIPI FROM NOTAFISCALITEM WHERE NRSEQNOTA = (SELECT MIN(NRSEQNOTA) FROM NOTAFISCAL WHERE "
      "CDEMPRESA = "
      "'02' AND DTDOCUMENTO LIKE '2026-01%' AND CDMODELO = '55')");
  // The session is closed before the export runs.
  session.reset();
  const std::string broken = ExportJanuary("duplicado.txt");
  ASSERT_TRUE(drive::WaitFor([&] { return !window->CheckingWrittenFile(); }, 30000));
  const std::string verdict = window->Verdict().toStdString();
  // The verdict must start with the file name, mention errors and offer the "— ver" link.
  EXPECT_EQ(verdict.rfind("duplicado.txt: ", 0), 0u) << verdict;
  EXPECT_NE(verdict.find(" erro"), std::string::npos) << verdict;
  EXPECT_NE(verdict.find("— ver"), std::string::npos) << verdict;

  // "ver" opens the check window on that file.
  const int before = window->Area()->subWindowList().size();
  window->OpenCheck(QString::fromStdString(broken));
  ASSERT_EQ(window->Area()->subWindowList().size(), before + 1);
  // The new subwindow is the active one. dynamic_cast yields null if its widget is not a
  // CheckWindow.
  auto* check = dynamic_cast<qtfront::CheckWindow*>(window->Area()->activeSubWindow()->widget());
  ASSERT_NE(check, nullptr);
  ASSERT_TRUE(
      drive::WaitFor([&] { return check->CurrentState() == qtfront::CheckWindow::State::Checked; }, 30000));
  ASSERT_NE(check->Outcome(), nullptr);
  bool duplicate = false;
  // The flag is combined with |=, so any problem with rule "duplicate-50" sets it.
  for (const auto& p : check->Outcome()->report.problems) duplicate |= p.rule == "duplicate-50";
  EXPECT_TRUE(duplicate);
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is used unless the caller set one, so the tests can run without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication must exist before any widget is built. It is constructed before InitGoogleTest
  // and takes argc by reference, consuming Qt's own options.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
