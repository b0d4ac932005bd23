// A document the state would refuse for its party's data, brought in with a
// correction of that data: the document keeps what it was received with,
// the file carries the corrected value, the audit says who corrected what,
// and a correction removed leaves the document judged as received again.
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <sstream>

#include "lib/layout/layout_check.h"
#include "server/store/party_corrections.h"
#include "support/export_command.h"
#include "support/server_process.h"
#include "tests/import/import_support.h"

namespace {

namespace fs = std::filesystem;

// The branch's registration and the received note's key. kTypedIe is the party registration the
// note carries, and kRightIe is the same digits with the last two swapped, the value the
// corrections write. kCustomer is the party CNPJ expected at the head of the 50 and 54 lines.
const std::string kRegistration = "244005621111";
const std::string kKey = "35260411222333000262550010000001021102030404";
const std::string kTypedIe = "0623079040018", kRightIe = "0623079040081";
const std::string kCustomer = "55666777000181";

// Each test gets a freshly prepared demo database and its own scratch folder, and TearDown removes
// both. note_ is the fixture whose party registration the MG rule refuses.
class PartyCorrection : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = TestDatabase("correction");
    PrepareDatabase(database_, {"--init-demo"});
    // The process id keeps parallel runs of the suite out of each other's folders, and remove_all
    // first clears whatever an interrupted run left there.
    scratch_ = fs::temp_directory_path() / ("mag_correction_" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    note_ = std::string(MAG_TEST_DATA) + "/correcoes/nfe-saida-ie-mg-invalida.xml";
  }
  void TearDown() override {
    DropTestDatabase(database_);
    fs::remove_all(scratch_);
  }
  CommandRun Server(const std::string& arguments) const {
    return RunCommand(std::string(MAG_SERVER_PATH) + " " + arguments);
  }
  // With no corrections text the import runs without --correcoes. Otherwise the text is written to
  // scratch/correcoes.csv and that path is passed, the same path the refusal messages quote.
  CommandRun Import(const std::string& corrections = "") const {
    std::string extra;
    if (!corrections.empty()) {
      WriteText((scratch_ / "correcoes.csv").string(), corrections);
      extra = " --correcoes " + (scratch_ / "correcoes.csv").string();
    }
    return Server("import --database '" + database_ + "' --company 01 --registration " + kRegistration +
                  extra + " " + note_);
  }
  // Returns the first cell of the first row, so the query must yield at least one row whose first
  // column is not NULL.
  std::string Count(const std::string& query) const {
    return *sql::OpenSession(database_)->Query(query, {}).rows.at(0).at(0);
  }
  // A month's file through mag-export against a real server, and the
  // checker's verdict on it.
  CommandRun Export(const std::string& arguments, std::vector<std::string>& lines) const {
    // The server writes mes.txt into the scratch folder, which is where the file is read back from
    // below.
    ServerProcess server(database_, {"--output-dir", scratch_.string()});
    const CommandRun run =
        RunCommand(std::string(MAG_EXPORT_PATH) + " --settings /dev/null --server 127.0.0.1:" +
                   std::to_string(server.port()) + " --database '" + database_ + "' " + arguments +
                   " --versao 3 --finalidade 1 --nome mes.txt");
    lines.clear();
    // On failure lines stay empty and no file is checked, so callers that expect a refusal read
    // only run.output.
    if (run.status != 0) return run;
    const std::string file = (scratch_ / "mes.txt").string();
    const layout::Report report = layout::CheckFile(file);
    // The layout checker runs on every exported file; a report that is not ok fails the test
    // without stopping it.
    EXPECT_TRUE(report.ok()) << layout::Describe(report);
    std::istringstream in(ReadText(file));
    // getline stops at the '\n', so dropping each line's last character removes the '\r' of its
    // CRLF ending. The offsets the tests use then count from the record type at 0.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.size() - 1));
    // Removed so that a later Export in the same test cannot read a stale mes.txt.
    fs::remove(file);
    return run;
  }
  CommandRun April(std::vector<std::string>& lines) const {
    return Export("--empresa 01 --imposto 01 --inscricao " + kRegistration + " --de 04/2026 --ate 04/2026",
                  lines);
  }
  std::string database_, note_;
  fs::path scratch_;
};

// rfind(type, 0) only matches at position 0, so this keeps the lines that begin with the given
// record type.
std::vector<std::string> OfType(const std::vector<std::string>& lines, const std::string& type) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind(type, 0) == 0) found.push_back(line);
  return found;
}

TEST_F(PartyCorrection, ARefusedNoteComesInCorrectedAndTheMonthCarriesTheCorrection) {
  const std::string header = "chave;campo;valor;motivo\r\n";
  // As received, the customer's registration is not one of Minas Gerais.
  CommandRun run = Import();
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("a inscrição estadual da outra parte, '" + kTypedIe + "', não é válida em MG"),
            std::string::npos)
      << run.output;

  // A correction to another wrong value is refused by the same rule, and a
  // correction of a document that did not come is reported; neither is kept.
  run = Import(header + kKey + ";inscricao-parte;0623079040019;cadastro do cliente\r\n" +
               std::string(43, '1') + "2;uf-parte;SP;engano\r\n");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("com a correção, a inscrição estadual da outra parte, '0623079040019', não é "
                            "válida em MG"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("correção não aplicada: " + (scratch_ / "correcoes.csv").string() +
                            ", linha 3: nenhum documento desta importação tem a chave " +
                            std::string(43, '1') + "2 (uf-parte)"),
            std::string::npos)
      << run.output;
  // Both counts hold the all-or-nothing rule: a run ending with status 1 keeps neither the
  // correction nor the note.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CORRECAOPARTE"), "0");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM NOTAFISCAL WHERE DSCHAVEACESSO = '" + kKey + "'"), "0");

  // With the registration as the customer's record has it, the note comes in.
  run = Import(header + kKey + ";inscricao-parte;062.307.904/0081;cadastro do cliente no Sintegra MG\r\n");
  ASSERT_EQ(run.status, 0) << run.output;
  // The correction was sent punctuated, and the audit below records it as kRightIe, so only its
  // digits are kept. The note's own row keeps the registration as received, while the correction
  // lives in CORRECAOPARTE.
  EXPECT_EQ(Count("SELECT CDINSCPART FROM NOTAFISCAL WHERE DSCHAVEACESSO = '" + kKey + "'"), kTypedIe);
  const std::string user = Count("SELECT NMUSUARIO FROM CORRECAOPARTE");
  EXPECT_FALSE(user.empty());
  // Inside the SQL literal each '' stands for one quote. The LIKE therefore matches a detail
  // reading key: inscricao-parte 'typed' corrigido para 'right' (motivo: ...), written under the
  // same user that CORRECAOPARTE holds.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM AUDITORIA WHERE DSACAO = 'correcao' AND NMUSUARIO = '" + user +
                  "' AND DSDETALHE LIKE '%" + kKey + ": inscricao-parte ''" + kTypedIe +
                  "'' corrigido para ''" + kRightIe + "'' (motivo: cadastro do cliente no Sintegra MG)'"),
            "1");

  // The month's file: its 50 carries the corrected registration, its 54 the
  // customer; the checker finds nothing.
  sql::OpenSession(database_)->Execute("INSERT INTO MAPAFISCAL VALUES ('01', '" + kRegistration +
                                       "', '202604', 'S')");
  std::vector<std::string> lines;
  run = April(lines);
  ASSERT_EQ(run.status, 0) << run.output;
  const auto fifties = OfType(lines, "50");
  ASSERT_EQ(fifties.size(), 1u);
  // The first 40 characters are the type (2), the CNPJ (14), the 13-digit registration padded with
  // one space to 14, then 8 for the date and 2 for the state.
  EXPECT_EQ(fifties[0].substr(0, 40), "50" + kCustomer + kRightIe + " " + "20260406MG");
  const auto items = OfType(lines, "54");
  ASSERT_EQ(items.size(), 3u);
  // Characters 2 to 30 are the 14-digit CNPJ followed by the 15 fixed characters naming the note,
  // the same on each of the three items.
  for (const std::string& line : items) EXPECT_EQ(line.substr(2, 29), kCustomer + "551  0001026102") << line;
  // The April row inserted before the export locks the month, as ExportApril does in the XML
  // tests. It is deleted here because imports into a locked month are refused.
  sql::OpenSession(database_)->Execute("DELETE FROM MAPAFISCAL WHERE NRANOMES = '202604'");

  // Brought in again, the note keeps its correction.
  run = Import();
  EXPECT_EQ(run.status, 0) << run.output;
  // No corrections file was given this time. The correction saved by the earlier run is found
  // again, and CORRECAOPARTE still holds one row, not two.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CORRECAOPARTE"), "1");

  // Listed, then removed: the audit keeps the removal, and the note is
  // judged as received again.
  run = Server("correcoes --database '" + database_ + "' --empresa 01");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("documento " + kKey + " de 2026-04-06  inscricao-parte '" + kTypedIe + "' -> '" +
                            kRightIe + "'  motivo: cadastro do cliente no Sintegra MG"),
            std::string::npos)
      << run.output;
  // Removal names the document by key and field, and the establishment by company and
  // registration.
  run = Server("correcoes --database '" + database_ + "' --remover " + kKey +
               " --campo inscricao-parte --empresa 01 --inscricao " + kRegistration);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM AUDITORIA WHERE DSACAO = 'correcao-removida'"), "1");
  sql::OpenSession(database_)->Execute("INSERT INTO MAPAFISCAL VALUES ('01', '" + kRegistration +
                                       "', '202604', 'S')");
  // Without the correction, the export meets the registration as received and refuses the month
  // with the same MG message the first import gave.
  run = April(lines);
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("a inscrição estadual da outra parte, '" + kTypedIe + "', não é válida em MG"),
            std::string::npos)
      << run.output;
  // A second removal of the same correction finds nothing left and exits 1.
  EXPECT_EQ(Server("correcoes --database '" + database_ + "' --remover " + kKey +
                   " --campo inscricao-parte --empresa 01 --inscricao " + kRegistration)
                .status,
            1);
}

TEST_F(PartyCorrection, ATypedNoteIsCorrectedByItsNumberAndItsLinesMoveToTheCorrectedParty) {
  // The demo's note 1001 of January 2, typed in without a key: its party
  // corrected to another customer, its 54 lines go where that CNPJ sorts.
  auto session = sql::OpenSession(database_);
  // PartyCorrections works on the session it is given by reference, so the session must outlive
  // it.
  server::PartyCorrections corrections(*session);
  // A note without a key is named by model, series, number and date. The new CNPJ, 99888777000100,
  // comes before kCustomer, the one the note carries; the test expects the former in the file.
  corrections.Save({"01",
                    "110042490114",
                    server::DocumentWithoutKey("55", "1", "0001001", "2026-01-02"),
                    server::PartyField::Number,
                    "99888777000100",
                    kCustomer,
                    "2026-01-02",
                    {},
                    {},
                    "outro cliente"},
                   {"teste", "local"});
  std::vector<std::string> lines;
  const CommandRun run =
      Export("--empresa 01 --imposto 01 --inscricao 110042490114 --de 01/2026 --ate 01/2026", lines);
  ASSERT_EQ(run.status, 0) << run.output;
  const auto fifties = OfType(lines, "50");
  // The 50 of January 2 is found by its date, which starts at offset 30, after the type (2), the
  // CNPJ (14) and the padded registration (14).
  const auto corrected = std::find_if(fifties.begin(), fifties.end(),
                                      [](const std::string& l) { return l.substr(30, 8) == "20260102"; });
  ASSERT_NE(corrected, fifties.end());
  EXPECT_EQ(corrected->substr(2, 14), "99888777000100");
  const auto items = OfType(lines, "54");
  ASSERT_FALSE(items.empty());
  // The last 54 line is taken as the corrected one, since the lines follow their party's CNPJ and
  // this one begins with 99. The six characters at offset 21 follow the CNPJ and five more
  // characters, and must read 001001.
  EXPECT_EQ(items.back().substr(2, 14) + items.back().substr(21, 6), "99888777000100001001");
}

TEST_F(PartyCorrection, ANoteInTheTablesThatTheExportRefusesIsListedAndCorrectedThroughTheServer) {
  // The demo's typed note 1001 with a customer registration that fails its
  // check digits: the export refuses the month.
  sql::OpenSession(database_)->Execute(
      "UPDATE NOTAFISCAL SET CDINSCPART = '115566770892' WHERE CDEMPRESA = '01' AND NRNOTA = '1001'");
  const std::string month = "--empresa 01 --imposto 01 --inscricao 110042490114 --de 01/2026 --ate 01/2026";
  std::vector<std::string> lines;
  // The failing registration was written straight into the table, so no import ever judged it;
  // only the export meets it and refuses the month.
  CommandRun run = Export(month, lines);
  ASSERT_NE(run.status, 0);
  EXPECT_NE(run.output.find("a inscrição estadual da outra parte, '115566770892', não é válida em SP"),
            std::string::npos)
      << run.output;

  // A separate server without --output-dir serves the correction endpoints; the Export helper
  // starts its own.
  ServerProcess server(database_, {});
  httplib::Client http("127.0.0.1", server.port());
  const std::string establishment = "?company=01&registration=110042490114";
  // pendentes lists each document of the establishment and date range that the export would
  // refuse. A note without an access key is named by model|series|number|date.
  const auto pending = http.Post("/v1/correcoes/pendentes" + establishment + "&from=2026-01-01&to=2026-01-31",
                                 "", "application/json");
  ASSERT_TRUE(pending);
  EXPECT_EQ(
      pending->body,
      R"j({"documents":[{"party":{"cnpj":"55666777000181","date":"2026-01-02","field":"inscricao-parte","ie":"115566770892","key":"55|1|1001|2026-01-02","model":"55","name":"","number":"1001","series":"1","uf":"SP"},"reason":"a inscrição estadual da outra parte, '115566770892', não é válida em SP (tamanho ou dígitos verificadores)"}]})j"
      "\n");

  const auto correct = [&](const std::string& row) {
    return http.Post("/v1/correcoes" + establishment, "chave;campo;valor;motivo\n" + row + "\n", "text/csv");
  };
  auto answer = correct("55|1|1001|2026-01-02;inscricao-parte;115566770893;typo");
  ASSERT_TRUE(answer);
  // A correction whose value fails the same SP check gets a 400, and nothing is saved.
  EXPECT_EQ(answer->status, 400);
  EXPECT_NE(
      answer->body.find("linha 2: com a correção, a inscrição estadual da outra parte, '115566770893', não é "
                        "válida em SP"),
      std::string::npos)
      << answer->body;
  answer = correct("55|1|9999|2026-01-02;inscricao-parte;115566770891;typo");
  EXPECT_NE(answer->body.find("nenhum documento da inscrição 110042490114 é 55|1|9999|2026-01-02"),
            std::string::npos)
      << answer->body;
  // Neither the refused value nor the unknown document left a row behind.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CORRECAOPARTE"), "0");
  // The dotted form is accepted; its digits are what the 50 line shows below.
  answer = correct("55|1|1001|2026-01-02;inscricao-parte;115.566.770.891;cadastro do cliente");
  EXPECT_EQ(answer->body, "{\"saved\":1}\n");

  run = Export(month, lines);
  ASSERT_EQ(run.status, 0) << run.output;
  const auto fifties = OfType(lines, "50");
  const auto corrected = std::find_if(fifties.begin(), fifties.end(),
                                      [](const std::string& l) { return l.substr(30, 8) == "20260102"; });
  ASSERT_NE(corrected, fifties.end());
  // The registration field is 14 wide: the 12 digits plus two spaces.
  EXPECT_EQ(corrected->substr(16, 14), "115566770891  ");
  // The table still holds the failing value; the correction is applied only when the file is
  // written.
  EXPECT_EQ(Count("SELECT CDINSCPART FROM NOTAFISCAL WHERE CDEMPRESA = '01' AND NRNOTA = '1001'"),
            "115566770892");
}

TEST_F(PartyCorrection, AFaultyCorrectionsFileImportsNothing) {
  // One snapshot is taken before all cases and must still match after them, so no faulty
  // corrections file may leave any row.
  const std::string before = Snapshot(database_);
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"chave;campo;valor\r\n", "não tem a coluna 'motivo'"},
      {"chave;campo;valor;motivo\r\n123;inscricao-parte;ISENTO;x\r\n",
       "linha 2: a chave '123' não tem 44 dígitos"},
      {"chave;campo;valor;motivo\r\n35260411222333000262550010000001021102030404;nome;X;x\r\n",
       "linha 2: o campo 'nome' não é inscricao-parte, cnpj-parte ou uf-parte"},
      {"chave;campo;valor;motivo\r\n35260411222333000262550010000001021102030404;cnpj-parte;12.3A;x\r\n",
       "o CNPJ/CPF corrigido, '12.3A', não é só dígitos"},
      {"chave;campo;valor;motivo\r\n35260411222333000262550010000001021102030404;uf-parte;MG;\r\n",
       "linha 2: a correção não diz o motivo"},
  };
  // Each faulty corrections file stops the run with status 2 before any document is written, and
  // the output says that nothing was imported.
  for (const auto& c : cases) {
    const CommandRun run = Import(c.file);
    EXPECT_EQ(run.status, 2) << c.file << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nada foi importado"), std::string::npos) << run.output;
  }
  EXPECT_EQ(Snapshot(database_), before);
}

}  // namespace
