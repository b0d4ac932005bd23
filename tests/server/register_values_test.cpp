// The values, the order and the refusals of the register lines, from fiscal
// data a company can hold: each case writes its documents into a month of
// its own and reads the file that GetRegistro's check and builder make of
// it, in process; the log of a refused file is read from a real server.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "lib/sql/session.h"
#include "support/server_client.h"
#include "support/server_process.h"
#include "tests/support/in_process_file.h"

namespace {

// Defaults make an outgoing model 55 note to an SP party with a CNPJ and IE the checks accept;
// cases override single fields with designated initializers, and AddNote writes each field to its
// NOTAFISCAL column.
struct NoteRow {
  std::string cnpj = "11222333000181", uf = "SP", model = "55", series = "1", number = "1", situation = "N";
  std::string day = "05";
  std::int64_t freight = 0, insurance = 0, other = 0;
  std::string direction = "S";
  std::string ie = "ISENTO";
};
struct ItemRow {
  // Values are whole numbers in stored units; AddNote adds a fixed quantity of 1000 and a rate of
  // 1800 to each item.
  std::string item = "1", product = "VAL001", cfop = "5102";
  std::int64_t amount = 10000, icms_base = 10000, icms = 1800, ipi = 0, st_base = 0, st_icms = 0;
  std::string cst = "000";
};

struct RegisterValues : ::testing::Test {
  // One database is shared by every case of the suite, so a case that changes the informant's
  // register must restore it.
  static inline std::string database;
  static inline int months = 0;
  // Each note's NRSEQNOTA is the next value from here, so keys never repeat across the cases of
  // one run.
  static inline int sequence = 900000;
  static void SetUpTestSuite() {
    database = TestDatabase("values");
    PrepareDatabase(database, {"--init-demo"});
    auto s = sql::OpenSession(database);
    // VAL001 is the product of every ItemRow by default; its typographic punctuation is read back
    // in the 75 line test.
    s->Execute(
        "INSERT INTO PRODUTO (CDPRODUTO, CDNCM, NMPRODUTO, SGUNIDADE) VALUES"
        " ('VAL001', '22030000', 'Cerveja ’especial’ — lata “350ml” €', 'UN')");
  }
  static void TearDownTestSuite() { DropTestDatabase(database); }

  // Each case gets its own session; Fetch builds from this same session.
  std::unique_ptr<sql::Session> db = sql::OpenSession(database);
  int year = 2027, month = 0;

  // A month of its own for the case, with its fiscal map locked.
  void SetUp() override {
    // The counter gives each case a month: case 1 gets 2027-01, and case 13 gets (13-1)/12 = 1
    // year later and month (13-1)%12+1 = 1, so 2028-01.
    ++months;
    year = 2027 + (months - 1) / 12;
    month = (months - 1) % 12 + 1;
    // Room for any int, so that an optimised build sees no cut.
    char period[24];
    // NRANOMES is written as YYYYMM, so 2027 and 1 give "202701".
    std::snprintf(period, sizeof period, "%04d%02d", year, month);
    db->Execute(
        "INSERT INTO MAPAFISCAL (CDEMPRESA, CDINSCESTA, NRANOMES, IDBLOQUEADO) VALUES ('01', "
        "'110042490114', :P, 'S')",
        {{"P", period}});
  }

  // The day text goes in as given, so callers pass two digits, as the default "05" does.
  std::string Date(const std::string& day) const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%s", year, month, day.c_str());
    return text;
  }

  // Writes one note for company '01' and the informant's registration, then its items under the
  // same NRSEQNOTA, and returns that key.
  std::int64_t AddNote(const NoteRow& n, const std::vector<ItemRow>& items) {
    const std::int64_t seq = ++sequence;
    db->Execute(
        "INSERT INTO NOTAFISCAL (NRSEQNOTA, CDEMPRESA, CDINSCESTA, IDENTSAI, NRCNPJPART, CDINSCPART,"
        " SGESTADOPART, DTDOCUMENTO, CDMODELO, CDSERIE, NRNOTA, IDEMITENTE, IDSITUACAO, VRFRETE, VRSEGURO,"
        " VRDESPESAS) VALUES (:SEQ, '01', '110042490114', :ES, :CNPJ, :IE, :UF, :DT, :MOD, :SER, :NR, "
        "'P',"
        " :SIT, :FRE, :SEG, :DESP)",
        {{"SEQ", std::to_string(seq)},
         {"ES", n.direction},
         {"CNPJ", n.cnpj},
         {"IE", n.ie},
         {"UF", n.uf},
         {"DT", Date(n.day)},
         {"MOD", n.model},
         {"SER", n.series},
         {"NR", n.number},
         {"SIT", n.situation},
         {"FRE", std::to_string(n.freight)},
         {"SEG", std::to_string(n.insurance)},
         {"DESP", std::to_string(n.other)}});
    for (const ItemRow& i : items) {
      db->Execute(
          "INSERT INTO NOTAFISCALITEM (NRSEQNOTA, NRITEM, CDPRODUTO, CDCFOP, CDCST, QTITEM, VRPRODUTO,"
          " VRBASEICMS, VRALIQICMS, VRICMS, VRIPI, VRBASEST, VRICMSST) VALUES (:SEQ, :IT, :PROD, :CFOP, :CST,"
          " 1000, :VAL, :BASE, 1800, :ICMS, :IPI, :BST, :ST)",
          {{"SEQ", std::to_string(seq)},
           {"IT", i.item},
           {"PROD", i.product},
           {"CFOP", i.cfop},
           {"CST", i.cst},
           {"VAL", std::to_string(i.amount)},
           {"BASE", std::to_string(i.icms_base)},
           {"ICMS", std::to_string(i.icms)},
           {"IPI", std::to_string(i.ipi)},
           {"BST", std::to_string(i.st_base)},
           {"ST", std::to_string(i.st_icms)}});
    }
    return seq;
  }

  FetchedFile Fetch(const std::string& version = "3") {
    RegistroArgs a;
    // The range is the whole month of the case, from day 1 to its last day; every other argument
    // keeps the default of RegistroArgs.
    a.first_day = wire::EncodeDate(year, month, 1);
    a.last_day = wire::EncodeDate(year, month, wire::DaysInMonth(year, month));
    a.version = version;
    return BuildInProcess(*db, a);
  }

  // Lines are matched on their leading type digits and keep the order they have in the file.
  static std::vector<std::string> Of(const FetchedFile& file, const std::string& type) {
    std::vector<std::string> lines;
    for (const auto& l : file.lines) {
      if (l.compare(0, type.size(), type) == 0) lines.push_back(l);
    }
    return lines;
  }
  static std::int64_t Field(const std::string& line, std::size_t start, std::size_t width) {
    // Start is 1-based, so Field(line, 57, 13) reads substr(56, 13); stoll throws if the field
    // holds no number.
    return std::stoll(line.substr(start - 1, width));
  }
};

TEST_F(RegisterValues, WholeNumbersAbove2To31AreWrittenExactly) {
  const std::int64_t above_32_bits = 4294979641;  // 2^32 + 12345
  const std::int64_t freight = 4294967796;        // 2^32 + 500
  const std::int64_t between = 3000000000;        // between 2^31 and 2^32
  // The item's amount and the note's freight need more than 32 bits; the base and ICMS need the
  // full 32 bits unsigned.
  AddNote({.freight = freight}, {{.amount = above_32_bits, .icms_base = between, .icms = between}});
  const auto file = Fetch();
  ASSERT_EQ(file.status, "OK");
  const auto r50 = Of(file, "50");
  ASSERT_EQ(r50.size(), 1u);
  // The document total at position 57 is the product value plus the freight: 4294979641 +
  // 4294967796 = 8589947437.
  EXPECT_EQ(Field(r50[0], 57, 13), above_32_bits + freight);
  EXPECT_EQ(Field(r50[0], 70, 13), between);
  EXPECT_EQ(Field(r50[0], 83, 13), between);
  const auto r54 = Of(file, "54");
  // The freight gets a 54 line of its own with item number 991 after the goods line, its value at
  // position 75.
  ASSERT_EQ(r54.size(), 2u);
  EXPECT_EQ(Field(r54[0], 63, 12), above_32_bits);
  EXPECT_EQ(r54[1].substr(34, 3), "991");
  EXPECT_EQ(Field(r54[1], 75, 12), freight);
}

TEST_F(RegisterValues, AValueThatDoesNotFitItsFieldRefusesTheFileNamingTheDocumentAndTheField) {
  // The refusal names the document and the field in Portuguese and keeps database wording out of
  // the status; no lines are returned.
  AddNote({.number = "4711"}, {{.amount = 1000000000000}});  // 13 digits in a 12-position field
  const auto file = Fetch();
  EXPECT_NE(file.status.find("Documento modelo 55 série 1 número 4711"), std::string::npos) << file.status;
  EXPECT_NE(file.status.find("Valor do produto"), std::string::npos) << file.status;
  EXPECT_EQ(file.status.find("database"), std::string::npos);
  EXPECT_TRUE(file.lines.empty());
}

TEST_F(RegisterValues, TheDocumentTotalIsOneFigureIn50And51) {
  AddNote({.freight = 1500, .insurance = 300, .other = 200},
          {{.item = "1", .cfop = "5101", .ipi = 1000}, {.item = "2", .cfop = "5102", .ipi = 500}});
  const auto file = Fetch();
  ASSERT_EQ(file.status, "OK");
  std::int64_t total50 = 0, total51 = 0;
  for (const auto& l : Of(file, "50")) total50 += Field(l, 57, 13);
  for (const auto& l : Of(file, "51")) total51 += Field(l, 54, 13);
  // Both items are 10000 with IPI of 1000 and 500, and freight, insurance and other costs add 1500
  // + 300 + 200, so the total is 23500 in both registers.
  EXPECT_EQ(total50, 10000 + 1000 + 10000 + 500 + 2000);
  EXPECT_EQ(total51, total50);
}

TEST_F(RegisterValues, Register54IsInTheOrderOfTheWrittenPartyKeys) {
  // A person's CPF is written zero-filled to 14 digits: it comes before the
  // company's CNPJ, whatever the stored text says.
  AddNote({.cnpj = "11222333000181", .number = "10"}, {{}});
  // The CPF 12345678909 is written as "00012345678909", which sorts before "11222333000181".
  AddNote({.cnpj = "12345678909", .number = "20"}, {{}});
  // Only the last six digits of the number are written, so "1000009" sorts as 000009 before 000010
  // under the same CNPJ.
  AddNote({.cnpj = "11222333000181", .number = "1000009"}, {{}});  // written as 000009
  const auto file = Fetch();
  ASSERT_EQ(file.status, "OK");
  const auto r54 = Of(file, "54");
  ASSERT_EQ(r54.size(), 3u);
  EXPECT_EQ(r54[0].substr(2, 14), "00012345678909");
  EXPECT_EQ(r54[1].substr(21, 6), "000009");
  EXPECT_EQ(r54[2].substr(21, 6), "000010");
}

TEST_F(RegisterValues, DocumentsWithoutItems) {
  struct Case {
    const char* situation;
    bool refused;
  } cases[] = {{"S", false}, {"X", false}, {"4", false}, {"2", false}, {"N", true}};
  for (const Case& c : cases) {
    // SetUp adds a new locked month on the same session, so each situation is read alone.
    SetUp();  // a fresh month for each situation
    AddNote({.number = "77", .situation = c.situation}, {});
    const auto file = Fetch();
    if (c.refused) {
      EXPECT_NE(file.status.find("número 77"), std::string::npos) << file.status;
      EXPECT_NE(file.status.find("não tem itens"), std::string::npos) << file.status;
      continue;
    }
    ASSERT_EQ(file.status, "OK") << c.situation;
    const auto r50 = Of(file, "50");
    ASSERT_EQ(r50.size(), 1u) << c.situation;
    // 0-based 45 is position 46, the number; the last position is the situation, and the 65
    // positions from 57 on are all zero values.
    EXPECT_EQ(r50[0].substr(45, 6), "000077");
    EXPECT_EQ(r50[0].back(), c.situation[0]);
    EXPECT_EQ(r50[0].substr(56, 65), std::string(65, '0'));
  }
}

TEST_F(RegisterValues, Registers51And53OnlyForDocumentsThat50Takes) {
  // Model 65 gets no 50 line; model 06 gets a 50 line but no 51, 53 or 54; model 55 gets all four.
  AddNote({.model = "65", .number = "5"}, {{.ipi = 100, .st_base = 5000, .st_icms = 900}});
  AddNote({.model = "06", .number = "6"}, {{.ipi = 100, .st_base = 5000, .st_icms = 900}});
  AddNote({.model = "55", .number = "7"}, {{.ipi = 100, .st_base = 5000, .st_icms = 900}});
  const auto file = Fetch();
  ASSERT_EQ(file.status, "OK");
  const auto numbers = [&](const std::string& type, std::size_t at) {
    std::vector<std::string> found;
    for (const auto& l : Of(file, type)) found.push_back(l.substr(at - 1, 6));
    return found;
  };
  EXPECT_EQ(numbers("50", 46), (std::vector<std::string>{"000006", "000007"}));
  EXPECT_EQ(numbers("51", 44), std::vector<std::string>{"000007"});
  EXPECT_EQ(numbers("53", 46), std::vector<std::string>{"000007"});
  EXPECT_EQ(numbers("54", 22), std::vector<std::string>{"000007"});
}

TEST_F(RegisterValues, ItemNumbersOutside001To990RefuseTheDocument) {
  // 991 is the number the builder writes on the freight line, so a stored item may not use it, nor
  // 0 or a fourth digit.
  for (const char* item : {"991", "0", "1000"}) {
    SetUp();
    AddNote({.number = "88"}, {{.item = item}});
    const auto file = Fetch();
    EXPECT_NE(file.status.find("número 88"), std::string::npos) << item << ": " << file.status;
    EXPECT_NE(file.status.find("001 a 990"), std::string::npos) << item << ": " << file.status;
  }
}

TEST_F(RegisterValues, AGoodsLineWithoutAThreeDigitCstRefusesTheDocument) {
  AddNote({.number = "89"}, {{.cst = "00"}});
  // The whole message is compared: document, date from Date, party, item and CST.
  EXPECT_EQ(
      Fetch().status,
      "Documento modelo 55 série 1 número 89 de " + Date("05") +
          " (CNPJ/CPF 11222333000181), item 1: o CST '00' não tem 3 dígitos (a origem da mercadoria e a "
          "tributação do ICMS).");
}

TEST_F(RegisterValues, OnlyTheCurrentStructureIsBuilt) {
  AddNote({}, {{}});
  // The periods of these cases start in 2027, so versions 1 and 2 are refused with a pointer to
  // version 3.
  EXPECT_EQ(Fetch("1").status, "A estrutura do convênio 1 não vale para períodos a partir de 2004; use 3.");
  EXPECT_EQ(Fetch("2").status, "A estrutura do convênio 2 não vale para períodos a partir de 2004; use 3.");
  EXPECT_EQ(Fetch("3").status, "OK");
}

TEST_F(RegisterValues, TypographicPunctuationBecomesItsAsciiLookAlike) {
  AddNote({}, {{}});
  const auto r75 = Of(Fetch(), "75");
  ASSERT_EQ(r75.size(), 1u);
  // The 53 positions of the description hold the name with quotes and dash as ASCII and the euro
  // sign as a blank, padded to the end.
  EXPECT_EQ(r75[0].substr(40, 53), "Cerveja 'especial' - lata \"350ml\"                    ");
}

TEST_F(RegisterValues, PartiesAndCfopsTheValidatorsWouldRefuseRefuseTheFile) {
  struct Case {
    const char* name;
    NoteRow note;
    std::string cfop;
    // The text is the part that the refusal must contain.
    const char* problem;  // empty: the file is built
  } cases[] = {
      {"CNPJ of 9 digits", {.cnpj = "112223330"}, "5102", "não é válido"},
      {"CNPJ with a wrong check digit", {.cnpj = "11222333000182"}, "5102", "não é válido"},
      {"CPF with a wrong check digit", {.cnpj = "12345678900"}, "5102", "não é válido"},
      {"CPF zero-filled to 14", {.cnpj = "00012345678909"}, "5102", ""},
      {"foreign party with a CNPJ", {.cnpj = "11222333000181", .uf = "EX"}, "7101", "exterior"},
      {"foreign party", {.cnpj = "00000000000000", .uf = "EX"}, "7101", ""},
      {"interstate CFOP inside the state", {}, "6102", "deve começar por 5"},
      {"internal CFOP to another state", {.uf = "RJ"}, "5102", "deve começar por 6"},
      {"exit CFOP on an entry", {.direction = "E"}, "5102", "deve começar por 1"},
      {"entry from abroad", {.cnpj = "", .uf = "EX", .direction = "E"}, "3102", ""},
      {"three-digit CFOP", {}, "512", "4 dígitos"},
      {"party IE with wrong check digits", {.ie = "110042490115"}, "5102", "não é válida em SP"},
      {"party IE with its punctuation", {.ie = "110.042490.114"}, "5102", ""},
      {"party IE of another state", {.uf = "MG", .ie = "110042490114"}, "6102", "não é válida em MG"},
      {"party IE of letters", {.ie = "ABC"}, "5102", "não é ISENTO nem só dígitos"},
      {"foreign party with an IE", {.cnpj = "", .uf = "EX", .ie = "110042490114"}, "7101", "ISENTO, não"},
      {"situation of no code", {.situation = "Z"}, "5102", "a situação 'Z' não é N, S, E, X, 2 ou 4"},
  };
  for (const Case& c : cases) {
    SetUp();
    NoteRow note = c.note;
    note.number = "321";
    // Every case gets a fresh month and the number 321, so the refusal can be found by that
    // number.
    AddNote(note, {{.cfop = c.cfop}});
    const auto file = Fetch();
    // An empty problem means the case must be built.
    if (!*c.problem) {
      EXPECT_EQ(file.status, "OK") << c.name;
      continue;
    }
    EXPECT_NE(file.status.find("número 321"), std::string::npos) << c.name << ": " << file.status;
    EXPECT_NE(file.status.find(c.problem), std::string::npos) << c.name << ": " << file.status;
    EXPECT_TRUE(file.lines.empty()) << c.name;
  }
}

TEST_F(RegisterValues, TheLogOfARefusedFileListsEveryDocumentAtFault) {
  const std::string log = TestLog("values");
  // A real server started with its own log, so that the refusals written there can be read.
  ServerProcess logged(database, {}, DefaultServerBinary(), log);
  AddNote({.cnpj = "11222333000182", .number = "501"}, {{}});
  // 501 has a wrong check digit, 502 has an interstate CFOP inside SP, and 503 is a note the
  // checks accept.
  AddNote({.number = "502"}, {{.cfop = "6102"}});
  AddNote({.number = "503"}, {{}});
  RegistroArgs a;
  a.first_day = wire::EncodeDate(year, month, 1);
  a.last_day = wire::EncodeDate(year, month, wire::DaysInMonth(year, month));
  ServerClient client(logged.port());
  const auto file = client.Fetch(a);
  EXPECT_NE(file.status.find("número 501"), std::string::npos) << file.status;
  // The log is read only after Stop; it must name both notes at fault and leave out 503.
  logged.Stop();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("número 501"), std::string::npos) << text;
  EXPECT_NE(text.find("número 502"), std::string::npos) << text;
  EXPECT_EQ(text.find("número 503"), std::string::npos) << text;
  std::filesystem::remove(log);
}

TEST_F(RegisterValues, TheLogOfABuiltFileNamesTheWarningsThatDoNotRefuseIt) {
  const int first_year = year, first_month = month;
  // The second month makes the range span two months, which gives the period-months warning but
  // still builds the file.
  SetUp();  // the month after, locked too
  AddNote({}, {{}});
  const std::string log = TestLog("warnings");
  ServerProcess logged(database, {}, DefaultServerBinary(), log);
  RegistroArgs a;
  a.first_day = wire::EncodeDate(first_year, first_month, 1);
  // The range runs from the first day of the case's own month to the last day of the month after.
  a.last_day = wire::EncodeDate(year, month, wire::DaysInMonth(year, month));
  ServerClient client(logged.port());
  EXPECT_EQ(client.Fetch(a).status, "OK");
  logged.Stop();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("registration 110042490114: warning period-months"), std::string::npos) << text;
  std::filesystem::remove(log);
}

TEST_F(RegisterValues, AnInformantWithoutAValidStateRegistrationGetsNoFile) {
  AddNote({}, {{}});
  // The same IE is not valid for MG, so the informant is refused before any document is read.
  db->Execute("UPDATE INSCRESTAD SET SGESTADO = 'MG' WHERE CDINSCESTA = '110042490114'");
  const auto file = Fetch();
  EXPECT_EQ(file.status,
            "A inscrição estadual do estabelecimento, '110042490114', não é válida em MG (tamanho ou dígitos "
            "verificadores): corrija o cadastro antes de gerar o arquivo.");
  EXPECT_TRUE(file.lines.empty());
  // Restored so that later cases of the shared database still build.
  db->Execute("UPDATE INSCRESTAD SET SGESTADO = 'SP' WHERE CDINSCESTA = '110042490114'");
  EXPECT_EQ(Fetch().status, "OK");
}

TEST_F(RegisterValues, AnInformantWithoutAValidCnpjGetsNoFile) {
  AddNote({}, {{}});
  const auto cnpj = db->Query("SELECT NRINSJURIEST FROM INSCRESTAD WHERE CDINSCESTA = '110042490114'", {});
  // The stored CNPJ is kept and written back after the loop, for the same reason.
  const std::string kept = *cnpj.rows.at(0).at(0);
  // One has 9 digits and one a wrong check digit; both refuse the file, naming the value tried.
  for (const char* bad : {"112223330", "11222333000182"}) {
    db->Execute("UPDATE INSCRESTAD SET NRINSJURIEST = :J WHERE CDINSCESTA = '110042490114'", {{"J", bad}});
    const auto file = Fetch();
    EXPECT_NE(file.status.find("O CNPJ ou CPF do estabelecimento, '" + std::string(bad) + "', não é válido"),
              std::string::npos)
        << bad << ": " << file.status;
    EXPECT_TRUE(file.lines.empty());
  }
  db->Execute("UPDATE INSCRESTAD SET NRINSJURIEST = :J WHERE CDINSCESTA = '110042490114'", {{"J", kept}});
  EXPECT_EQ(Fetch().status, "OK");
}

}  // namespace
