// The first page of a large file goes while the rest is still being built:
// a file its documents refuse is still refused with the words that say why,
// a cancelled export stops its build and leaves nothing stored, and pages
// asked out of order, of any server sharing the database, are the file's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "lib/sql/session.h"
#include "support/server_client.h"
#include "support/server_process.h"
#include "tests/support/within.h"

namespace {

using namespace std::chrono_literals;

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The volume company's January file of register 54 alone: its lines come
// in the order of the parties, so that a document late in that order is
// read well after the first page's lines are stored.
RegistroArgs Items() {
  RegistroArgs a;
  a.company = "90";
  a.registration = "900000009008";
  a.tax = "";
  a.mask = "NNNSNNNNNNNN";
  // The national file adds register 50 to 54; this one takes 54 alone.
  a.file_type = "SINTEGRA - RJ";
  return a;
}

// The same company's January file of registers 50 and 54.
RegistroArgs DocumentsAndItems() {
  RegistroArgs a = Items();
  a.mask = "SNNSNNNNNNNN";
  return a;
}

// One page of a request: "S" for the first.
wire::VariantArray Page(ServerClient& client, RegistroArgs a, const std::string& key, double start) {
  a.key = key;
  a.first_page = key.empty() ? "S" : "N";
  a.start = start;
  a.end = start == 0 ? 50000 : start + 49999;
  auto args = a.Arguments();
  return client.Call(wire::kGetRegistro, args).AsArray();
}

std::vector<std::string> Lines(const wire::VariantArray& reply) {
  std::vector<std::string> lines;
  const wire::DataPacket& packet = reply.at(wire::kLinesItem).AsPacket();
  for (const auto& row : packet.rows) lines.push_back(std::get<std::string>(row.at(2)));
  return lines;
}

std::int64_t Count(const std::string& database, const std::string& query) {
  auto session = sql::OpenSession(database);
  return std::stoll(session->Query(query, {}).rows.at(0).at(0).value_or("0"));
}

// A server whose build leaves a processor free for the audit, and so
// answers a first page before its file is built.
std::vector<std::string> Early() { return {"--build-threads", "1"}; }
// A server whose build takes every processor, and so runs no audit.
std::vector<std::string> NoAudit() {
  return {"--build-threads", std::to_string(std::thread::hardware_concurrency())};
}

// Opens a server's build gate when it goes: declared after the server, it
// lets a held build go on before the server is stopped.
struct GateOpener {
  std::string gate;
  ~GateOpener() { std::ofstream(gate) << "aberto\n"; }
};

struct StreamedPages : ::testing::Test {
  void SetUp() override {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: no first page goes early";
  }
  std::string database = TestDatabase("streamed");
  // One log per test and process: the tests of this suite run side by side.
  std::string log = testing::TempDir() + "streamed_pages_" +
                    testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                    std::to_string(getpid()) + ".log";
  // A file whose coming into being lets a build go on: until it exists, a
  // build whose first page's lines are stored waits there (answering the
  // page once the documents pass), however fast the machine builds.
  std::string gate = log + ".gate";
  std::vector<std::string> Gated(std::vector<std::string> options) {
    options.insert(options.end(), {"--test-build-gate", gate});
    return options;
  }
  void TearDown() override {
    DropTestDatabase(database);
    std::remove(log.c_str());
    std::remove(gate.c_str());
  }
  std::int64_t Stored() {
    return Count(database, "SELECT COALESCE(SUM(NRULTIMA - NRPRIMEIRA + 1), 0) FROM ARQMAGBLOCO");
  }
  std::int64_t Requests() { return Count(database, "SELECT COUNT(*) FROM ARQMAGPEDIDO"); }
  std::int64_t Building() {
    return Count(database, "SELECT COUNT(*) FROM ARQMAGPEDIDO WHERE IDPRONTO = 'N'");
  }
};

TEST_F(StreamedPages, ADocumentThatRefusesTheFileIsAnsweredAsTheStatusEvenWhenItComesAfterTheFirstPage) {
  // About 64,000 lines; the document whose items come last has a CFOP
  // that no operation has.
  PrepareDatabase(database, {"--init-demo", "--demo-volume", "16000"});
  {
    auto session = sql::OpenSession(database);
    session->Execute(
        "UPDATE NOTAFISCALITEM SET CDCFOP = '9999' WHERE NRSEQNOTA = (SELECT NRSEQNOTA FROM NOTAFISCAL"
        " WHERE CDEMPRESA = '90' AND CDMODELO IN ('01', '55') ORDER BY CDSERIE DESC, CAST(NRNOTA AS INTEGER) "
        "DESC LIMIT 1)",
        {});
  }
  ServerProcess server(database, Early(), DefaultServerBinary(), log);
  ServerClient client(server.port());
  const auto reply = Page(client, Items(), "", 0);
  const std::string status = reply.at(wire::kStatusItem).AsString();
  EXPECT_NE(status, "OK");
  EXPECT_NE(status.find("9999"), std::string::npos) << status;
  EXPECT_TRUE(Lines(reply).empty());
  EXPECT_EQ(reply.at(wire::kMoreItem).AsString(), "N");
  EXPECT_EQ(reply.at(wire::kKeyItem).AsString(), "");
  EXPECT_EQ(Stored(), 0);
  EXPECT_EQ(Requests(), 0);
  EXPECT_NE(Read(log).find("file refused"), std::string::npos);
}

TEST_F(StreamedPages, AValueFoundWrongAfterTheFirstPageWentFailsTheNextPageWithItsWordsAndLeavesNothing) {
  // The audit reads the documents, not each item's tax situation: a wrong
  // one on the document that comes last is found after the first page.
  PrepareDatabase(database, {"--init-demo", "--demo-volume", "16000"});
  {
    auto session = sql::OpenSession(database);
    session->Execute(
        "UPDATE NOTAFISCALITEM SET CDCST = 'ZZZ' WHERE NRSEQNOTA = (SELECT NRSEQNOTA FROM NOTAFISCAL"
        " WHERE CDEMPRESA = '90' ORDER BY CDSERIE DESC, CAST(NRNOTA AS INTEGER) DESC LIMIT 1)",
        {});
  }
  ServerProcess server(database, Gated(Early()), DefaultServerBinary(), log);
  const GateOpener open_at_end{gate};
  ServerClient client(server.port());
  const auto first = Page(client, Items(), "", 0);
  ASSERT_EQ(first.at(wire::kStatusItem).AsString(), "OK");
  ASSERT_EQ(first.at(wire::kMoreItem).AsString(), "S");
  // The build, held once the first page went, goes on to the wrong value.
  std::ofstream(gate) << "aberto\n";
  try {
    Page(client, Items(), first.at(wire::kKeyItem).AsString(), 50001);
    ADD_FAILURE() << "the page after the failure was answered";
  } catch (const comp::EServerError& e) {
    EXPECT_NE(std::string(e.what()).find("ZZZ"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(Within(10s, [&] { return Stored() == 0 && Requests() == 0; }));
}

TEST_F(StreamedPages, AnExportCancelledWhileItsFileIsBuiltStopsTheBuildAndLeavesNothingStored) {
  // About 160,000 lines; the build, held once its first page's lines are
  // in, is still running when it is cancelled.
  PrepareDatabase(database, {"--init-demo", "--demo-volume", "40000"});
  ServerProcess server(database, Gated(Early()), DefaultServerBinary(), log);
  const GateOpener open_at_end{gate};
  ServerClient client(server.port());
  const auto first = Page(client, Items(), "", 0);
  ASSERT_EQ(first.at(wire::kStatusItem).AsString(), "OK");
  ASSERT_EQ(Lines(first).size(), 50000u);
  ASSERT_EQ(first.at(wire::kMoreItem).AsString(), "S");
  EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM ARQMAGPEDIDO WHERE IDPRONTO = 'N'"), 1)
      << "built before the first page went";

  EXPECT_EQ(
      client.Call("CancelRegistro", std::vector<std::string>{first.at(wire::kKeyItem).AsString()}).AsString(),
      "S");
  EXPECT_TRUE(Within(60s, [&] { return Read(log).find("dropped while it was built") != std::string::npos; }))
      << Read(log);
  EXPECT_TRUE(Within(10s, [&] { return Stored() == 0; }));
  EXPECT_EQ(Requests(), 0);
  EXPECT_EQ(Read(log).find("its file was built in"), std::string::npos);
  // The server goes on serving.
  EXPECT_EQ(client.Fetch(RegistroArgs()).status, "OK");
}

TEST_F(StreamedPages, PagesAskedOutOfOrderOfEitherServerWhileTheFileIsBuiltAreTheFile) {
  // About 160,000 lines: four pages.
  PrepareDatabase(database, {"--init-demo", "--demo-volume", "40000"});
  ServerProcess one(database, Early()), two(database, Early());
  ServerClient first_client(one.port()), second_client(two.port());
  const std::vector<std::string> whole = first_client.Fetch(Items()).lines;
  ASSERT_GT(whole.size(), 150000u);
  ASSERT_LE(whole.size(), 200000u);

  const auto first = Page(first_client, Items(), "", 0);
  ASSERT_EQ(first.at(wire::kStatusItem).AsString(), "OK");
  const std::string key = first.at(wire::kKeyItem).AsString();
  // The third page of the other server, then the second of this one, then
  // the last of the other; the last asked for ends the request.
  const auto third = Page(second_client, Items(), key, 100001);
  const auto second = Page(first_client, Items(), key, 50001);
  const auto fourth = Page(second_client, Items(), key, 150001);
  EXPECT_EQ(third.at(wire::kMoreItem).AsString(), "S");
  EXPECT_EQ(fourth.at(wire::kMoreItem).AsString(), "N");
  std::vector<std::string> lines;
  for (const auto* page : {&first, &second, &third, &fourth}) {
    const auto more = Lines(*page);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  EXPECT_EQ(lines, whole);
  EXPECT_TRUE(Within(10s, [&] { return Stored() == 0 && Requests() == 0; }));
}

// With no processor left for an audit, the build of register 50 checks
// every document the audit would; the first page goes once it has found
// none, while register 54 is still being built.
TEST_F(StreamedPages, AFileWithRegister50GoesBeforeItsBuildEndsOnceItsDocumentsPassed) {
  // About 200,000 lines: 40,000 of 50, then 160,000 of 54; the build is
  // held once the first page's lines are in, so a page that waited for the
  // build's end would not come while it is held.
  PrepareDatabase(database, {"--init-demo", "--demo-volume", "40000"});
  ServerProcess server(database, Gated(NoAudit()), DefaultServerBinary(), log);
  const GateOpener open_at_end{gate};
  ServerClient client(server.port());
  const auto first = Page(client, DocumentsAndItems(), "", 0);
  ASSERT_EQ(first.at(wire::kStatusItem).AsString(), "OK");
  EXPECT_EQ(Lines(first).size(), 50000u);
  EXPECT_EQ(first.at(wire::kMoreItem).AsString(), "S");
  EXPECT_EQ(Building(), 1) << "built before the first page went";
}

TEST_F(StreamedPages, WhatRegister50CannotVouchForHoldsTheFirstPageUntilTheFileIsBuilt) {
  PrepareDatabase(database, {"--init-demo", "--demo-volume", "40000"});
  auto session = sql::OpenSession(database);
  // The first document of the file.
  const std::string first =
      "(SELECT NRSEQNOTA FROM NOTAFISCAL WHERE CDEMPRESA = '90' ORDER BY DTDOCUMENTO, CAST(NRNOTA AS "
      "INTEGER) LIMIT 1)";
  ServerProcess server(database, NoAudit(), DefaultServerBinary(), log);
  ServerClient client(server.port());

  // A producer's note (register 50 only) with an item numbered 995: the
  // audit would list it, register 54 does not carry it, and the file is
  // written, once it is built.
  session->Execute("UPDATE NOTAFISCAL SET CDMODELO = '04' WHERE NRSEQNOTA = " + first, {});
  session->Execute("UPDATE NOTAFISCALITEM SET NRITEM = 995 WHERE NRSEQNOTA = " + first +
                       " AND NRITEM = (SELECT MAX(NRITEM) FROM NOTAFISCALITEM WHERE NRSEQNOTA = " + first +
                       ")",
                   {});
  const auto held = Page(client, DocumentsAndItems(), "", 0);
  ASSERT_EQ(held.at(wire::kStatusItem).AsString(), "OK");
  EXPECT_EQ(Lines(held).size(), 50000u);
  EXPECT_EQ(Building(), 0) << "the first page went before the file was built";
  EXPECT_EQ(Requests(), 1);

  // Its CFOP no operation has: register 50 refuses the file before any page.
  session->Execute("UPDATE NOTAFISCALITEM SET CDCFOP = '9999' WHERE NRSEQNOTA = " + first, {});
  const auto refused = Page(client, DocumentsAndItems(), "", 0);
  EXPECT_NE(refused.at(wire::kStatusItem).AsString().find("9999"), std::string::npos);
  EXPECT_TRUE(Lines(refused).empty());
  EXPECT_EQ(Requests(), 1);
}

}  // namespace
