// The screen for a browser (mag-web-host) spoken to line by line as the
// server speaks to it, against a real server and database; and the same
// steps through the headless host and through the browser's host showing
// the same messages in the same order.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/web_host_process.h"
#include "tests/support/screen_fixture.h"

namespace {

using nlohmann::json;

// A web host on the suite's demo server, past its first form.
class WebHost : public ScreenFixture {
 protected:
  void SetUp() override {}
  void TearDown() override {}

  static std::unique_ptr<WebHostProcess> Start() {
    auto host = std::make_unique<WebHostProcess>(server_->port(), database_);
    return host;
  }
  static json Next(WebHostProcess& host) { return json::parse(host.Next()); }
  // Sends an event with the next id and reads lines up to its answer (the
  // line that names it, or a search list that waits for the user),
  // answering each message box on the way and keeping its text.
  static json Say(WebHostProcess& host, json event, std::vector<std::string>* messages = nullptr) {
    static long long id = 0;
    event["id"] = ++id;
    host.Send(event.dump());
    return AnswerTo(host, id, messages);
  }
  static json AnswerTo(WebHostProcess& host, long long id, std::vector<std::string>* messages = nullptr) {
    for (;;) {
      json line = Next(host);
      const std::string type = line["type"];
      if (type == "message") {
        if (messages) messages->push_back(line["text"]);
        host.Send(R"({"type":"answer"})");
      } else if (type == "pick" || line.value("answers", -1LL) == id) {
        return line;
      }
    }
  }
  // The answer to a dialog (no id: the answer to the event that opened the
  // dialog follows).
  static json Answer(WebHostProcess& host, json answer, long long id) {
    answer["type"] = "answer";
    host.Send(answer.dump());
    return AnswerTo(host, id);
  }
  static const json* Control(const json& update, const std::string& name) {
    for (const auto& c : update["controls"])
      if (c["name"] == name) return &c;
    return nullptr;
  }
  // Types the text over the field's text and leaves it with Tab, as a
  // person would (and as ScreenFixture::Enter does: no Tab when the focus
  // could not reach the field or a key was refused); the messages shown on
  // the way are answered.
  static json Enter(WebHostProcess& host, const std::string& field, const std::string& text,
                    std::vector<std::string>* messages = nullptr) {
    std::vector<std::string> shown;
    json update = Say(host, {{"type", "focus"}, {"control", field}}, &shown);
    if (update["focus"] == field) {
      Say(host, {{"type", "select"}, {"control", field}, {"start", 0}, {"length", 1000}}, &shown);
      const std::size_t before = shown.size();
      update = Say(
          host,
          text.empty() ? json{{"type", "key"}, {"key", "Backspace"}} : json{{"type", "type"}, {"text", text}},
          &shown);
      if (shown.size() == before) update = Say(host, {{"type", "tab"}}, &shown);
    }
    if (messages) messages->insert(messages->end(), shown.begin(), shown.end());
    return update;
  }
};

TEST_F(WebHost, TheScreenOpensWholeAndACompanyLeftShowsItsName) {
  auto host = Start();
  const json form = Next(*host);
  ASSERT_EQ(form["type"], "form");
  EXPECT_EQ(form["form"]["caption"], "Arquivo Magnético - Sintegra");
  const json* company = nullptr;
  for (const auto& c : form["form"]["controls"])
    if (c["name"] == "medCdEmpresa") company = &c;
  ASSERT_NE(company, nullptr);
  EXPECT_EQ((*company)["kind"], "TMaskEdit");
  EXPECT_EQ((*company)["parent"], "grbDadosRel");
  EXPECT_TRUE((*company)["focusable"]);

  const json update = Enter(*host, "medCdEmpresa", "01");
  ASSERT_NE(Control(update, "edtNmEmpresa"), nullptr);
  EXPECT_EQ((*Control(update, "edtNmEmpresa"))["text"], "Comércio Paulista de Alimentos Ltda");
  EXPECT_EQ(update["focus"], "medCdImposto");
}

TEST_F(WebHost, AMessageHoldsTheHostUntilItIsAnsweredAndTheFocusGoesBack) {
  auto host = Start();
  Next(*host);
  Say(*host, {{"type", "focus"}, {"control", "medCdEmpresa"}});
  Say(*host, {{"type", "type"}, {"text", "77"}});
  host->Send(R"({"type":"tab","id":1000})");
  json line;
  do line = Next(*host);
  while (line["type"] != "message");
  EXPECT_EQ(line["kind"], "error");
  EXPECT_EQ(line["text"], "Empresa não cadastrada.  ");
  // The screen waits for the message: what the user does meanwhile is
  // refused, naming the event.
  host->Send(R"({"type":"tab","id":1001})");
  const json refused = Next(*host);
  EXPECT_EQ(refused["type"], "refused");
  EXPECT_EQ(refused["answers"], 1001);
  const json update = Answer(*host, json::object(), 1000);
  EXPECT_EQ(update["type"], "update");
  EXPECT_EQ(update["focus"], "medCdEmpresa");
}

TEST_F(WebHost, ASearchListIsAnsweredInTheBrowser) {
  auto host = Start();
  Next(*host);
  host->Send(R"({"type":"click","control":"btpEmpresa","id":1000})");
  json pick = AnswerTo(*host, 1000);
  ASSERT_EQ(pick["type"], "pick");
  EXPECT_FALSE(pick["many"]);
  ASSERT_FALSE(pick["rows"].empty());
  const std::string code = pick["rows"][0][0];
  // A row the list does not have is asked for again.
  host->Send(R"({"type":"answer","rows":[9999]})");
  EXPECT_EQ(Next(*host)["type"], "refused");
  const json update = Answer(*host, {{"rows", {0}}}, 1000);
  ASSERT_NE(Control(update, "medCdEmpresa"), nullptr);
  EXPECT_EQ((*Control(update, "medCdEmpresa"))["text"], code);
}

TEST_F(WebHost, EventsItCannotTakeAreRefusedAndTheScreenGoesOn) {
  auto host = Start();
  Next(*host);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "o evento não é um objeto JSON com \"type\""},
      {R"({"control":"medCdEmpresa"})", "o evento não é um objeto JSON com \"type\""},
      {R"({"type":"explode"})", "evento desconhecido: 'explode'"},
      {R"({"type":"focus","control":"nothing"})", "o controle 'nothing' não existe nesta tela"},
      {R"({"type":"choose","control":"medCdEmpresa","index":0})",
       "o controle 'medCdEmpresa' não aceita este evento"},
      {R"({"type":"choose","control":"cbbArquivo","index":999})", "a lista não tem o item 999"},
      {R"({"type":"choose","control":"cbbArquivo","index":-1})", "falta o índice"},
      {R"({"type":"key","key":"F13"})", "a tecla 'F13' não é usada nesta tela"},
      {R"({"type":"type"})", "falta o texto"},
      {R"({"type":"month","control":"depMesInicial","month":13,"year":2026})", "mês ou ano inválido"},
      {R"({"type":"month","control":"medCdEmpresa","month":1,"year":2026})",
       "o controle 'medCdEmpresa' não aceita este evento"},
  };
  for (const auto& [event, reason] : cases) {
    host->Send(event);
    const json answer = Next(*host);
    EXPECT_EQ(answer["type"], "refused") << event;
    EXPECT_EQ(answer["reason"], reason) << event;
  }
  EXPECT_EQ(Enter(*host, "medCdEmpresa", "01")["focus"], "medCdImposto");
}

TEST_F(WebHost, ClosingTheScreenEndsTheHostAndSoDoesTheServerGoing) {
  auto closed = Start();
  Next(*closed);
  EXPECT_EQ(Say(*closed, {{"type", "close"}})["type"], "closed");
  EXPECT_EQ(closed->Finish(), 0);

  auto left = Start();
  Next(*left);
  EXPECT_EQ(left->Finish(), 0);
}

TEST_F(WebHost, AReconnectedBrowserGetsTheWholeFormAsItStandsAndTheOpenDialog) {
  auto host = Start();
  Next(*host);
  Enter(*host, "medCdEmpresa", "01");
  host->Send(R"({"type":"refresh"})");
  json form = Next(*host);
  ASSERT_EQ(form["type"], "form");
  EXPECT_EQ(form["focus"], "medCdImposto");
  for (const auto& c : form["form"]["controls"]) {
    if (c["name"] == "edtNmEmpresa") {
      EXPECT_EQ(c["text"], "Comércio Paulista de Alimentos Ltda");
    }
  }
  // Reconnected while a search list was open: the form, then the list again.
  host->Send(R"({"type":"click","control":"btpImposto","id":1000})");
  const json pick = AnswerTo(*host, 1000);
  ASSERT_EQ(pick["type"], "pick");
  host->Send(R"({"type":"refresh"})");
  EXPECT_EQ(Next(*host)["type"], "form");
  EXPECT_EQ(Next(*host), pick);
  EXPECT_EQ(Answer(*host, {{"cancel", true}}, 1000)["type"], "update");
}

// One script of steps (tests/data/web/steps.json, which the browser's test
// reads too) through the headless host (in this process) and the browser's
// host: the same messages, in the same words and order.
using BothHosts = WebHost;

TEST_F(BothHosts, ShowTheMessagesOfTheScriptOfSteps) {
  std::ifstream file(std::string(MAG_TEST_DATA) + "/web/steps.json");
  const json script = json::parse(file);
  const auto expected = script["messages"].get<std::vector<std::string>>();
  std::vector<std::string> web;
  {
    auto host = Start();
    Next(*host);
    for (const auto& step : script["steps"]) Enter(*host, step[0], step[1], &web);
  }
  Open(server_->port());
  for (const auto& step : script["steps"]) {
    auto* edit = dynamic_cast<tk::TCustomEdit*>(F().FindComponent(step[0]));
    ASSERT_NE(edit, nullptr) << step[0];
    ScreenFixture::Enter(*edit, step[1]);
  }
  const std::vector<std::string> headless = Messages();
  Shut();
  EXPECT_EQ(headless, expected);
  EXPECT_EQ(web, expected);
}

}  // namespace
