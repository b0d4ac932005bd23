// The server's side of the browsers' screens: a host process per session,
// its lines to the one listener attached, the limits, and a host that dies
// leaving the others working.
#include "server/web/screen_hosts.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "support/server_process.h"
#include "support/web_host_process.h"

namespace {

using nlohmann::json;
using server::web::ScreenHost;
using server::web::ScreenHosts;

// What a listener heard, awaited with a deadline.
class Heard {
 public:
  server::web::HostListener Listener() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
      arrived_.notify_all();
    };
  }
  json Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::seconds(30), [this] { return !lines_.empty(); }))
      throw std::runtime_error("nothing heard in time");
    const std::string line = lines_.front();
    lines_.pop_front();
    return json::parse(line);
  }
  json NextOf(const std::string& type) {
    for (;;)
      if (json line = Next(); line["type"] == type) return line;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> lines_;
};

class ScreenHostsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = TestDatabase("screen_hosts");
    PrepareDatabase(database_, {"--init-demo"});
    server_ = std::make_unique<ServerProcess>(database_);
  }
  static void TearDownTestSuite() {
    server_.reset();
    DropTestDatabase(database_);
  }
  static server::web::ScreenHostOptions Options(std::size_t per_user, std::size_t total) {
    return {DefaultWebHostBinary(),
            {"--set", "server.host=127.0.0.1", "--set", "server.port=" + std::to_string(server_->port()),
             "--set", "database.url=" + database_},
            per_user,
            total};
  }
  static std::shared_ptr<ScreenHost> Start(ScreenHosts& hosts, const std::string& user) {
    std::string refusal;
    auto host = hosts.Start(user, "", refusal);
    EXPECT_NE(host, nullptr) << refusal;
    return host;
  }
  static inline std::string database_;
  static inline std::unique_ptr<ServerProcess> server_;
};

TEST_F(ScreenHostsTest, AHostTalksToTheListenerAttachedAndANewListenerAsksForTheWholeForm) {
  ScreenHosts hosts(Options(3, 10));
  auto host = Start(hosts, "ana");
  Heard first;
  host->Listen(first.Listener());
  // The form may have gone before anyone listened: a listener asks for it.
  ASSERT_EQ(host->Send(R"({"type":"refresh"})"), ScreenHost::Sent::Queued);
  EXPECT_EQ(first.NextOf("form")["form"]["name"], "frmArquMag");
  ASSERT_EQ(host->Send(R"({"type":"focus","control":"medCdEmpresa"})"), ScreenHost::Sent::Queued);
  EXPECT_EQ(first.NextOf("update")["focus"], "medCdEmpresa");

  // The browser reconnects: the new listener hears what comes from now on.
  Heard second;
  host->Listen(second.Listener());
  ASSERT_EQ(host->Send(R"({"type":"refresh"})"), ScreenHost::Sent::Queued);
  EXPECT_EQ(second.NextOf("form")["focus"], "medCdEmpresa");
  host->Listen({});
}

TEST_F(ScreenHostsTest, HostsAreBoundedPerUserAndInAllWithTheReasonInWords) {
  ScreenHosts hosts(Options(2, 3));
  auto a1 = Start(hosts, "ana"), a2 = Start(hosts, "ana");
  std::string refusal;
  EXPECT_EQ(hosts.Start("ana", "", refusal), nullptr);
  EXPECT_EQ(refusal, "o usuário ana já tem 2 telas abertas; feche uma antes");
  auto b1 = Start(hosts, "bia");
  EXPECT_EQ(hosts.Start("caio", "", refusal), nullptr);
  EXPECT_EQ(refusal, "o servidor já atende o número máximo de telas (3); tente de novo mais tarde");
  EXPECT_EQ(hosts.Count(), 3u);
  // A session that ends makes room.
  a1.reset();
  EXPECT_NE(hosts.Start("caio", "", refusal), nullptr) << refusal;
}

TEST_F(ScreenHostsTest, AHostKilledTellsItsListenerAndLeavesTheOthersWorking) {
  ScreenHosts hosts(Options(3, 10));
  auto doomed = Start(hosts, "ana");
  auto other = Start(hosts, "bia");
  Heard heard, other_heard;
  doomed->Listen(heard.Listener());
  other->Listen(other_heard.Listener());
  kill(doomed->pid(), SIGKILL);
  EXPECT_EQ(heard.NextOf("ended")["reason"], "a sessão foi encerrada");
  EXPECT_FALSE(doomed->Alive());
  EXPECT_EQ(doomed->Send(R"({"type":"refresh"})"), ScreenHost::Sent::Gone);
  // A browser that attaches to a host already gone is told at once.
  Heard late;
  doomed->Listen(late.Listener());
  EXPECT_EQ(late.Next()["type"], "ended");
  doomed->Listen({});

  ASSERT_EQ(other->Send(R"({"type":"refresh"})"), ScreenHost::Sent::Queued);
  EXPECT_EQ(other_heard.NextOf("form")["form"]["name"], "frmArquMag");
  EXPECT_EQ(hosts.Count(), 1u);
  other->Listen({});
}

TEST_F(ScreenHostsTest, AHostThatTakesNoEventsHoldsNoCallerAndIsFullAtItsBound) {
  ScreenHosts hosts(Options(3, 10));
  auto host = Start(hosts, "ana");
  Heard heard;
  host->Listen(heard.Listener());
  // A host busy elsewhere (stopped here) reads nothing: its events wait in
  // its queue, each Send answers at once, and beyond the bound it is full.
  kill(host->pid(), SIGSTOP);
  const std::string big = R"({"type":"nothing","pad":")" + std::string(60000, 'x') + "\"}";
  std::size_t queued = 0;
  ScreenHost::Sent sent = ScreenHost::Sent::Queued;
  while (sent == ScreenHost::Sent::Queued && queued < 10 * ScreenHost::kMaxWaiting) {
    // A few large events fill the socket; the rest wait in the queue.
    sent = host->Send(queued < 16 ? big : R"({"type":"nothing","id":)" + std::to_string(queued) + "}");
    if (sent == ScreenHost::Sent::Queued) ++queued;
  }
  EXPECT_EQ(sent, ScreenHost::Sent::Full);
  EXPECT_LT(queued, 10 * ScreenHost::kMaxWaiting);
  // Back at work, it takes them all, in order.
  kill(host->pid(), SIGCONT);
  json line;
  do line = heard.Next();
  while (line.value("answers", -1) != static_cast<int>(queued - 1));
  EXPECT_EQ(line["type"], "refused");
  host->Listen({});
}

}  // namespace
