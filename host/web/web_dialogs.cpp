/*
 * Shows the package's dialogs in the browser and blocks until they are answered. Open sends a
 * dialog line and keeps it. Answer then reads lines until an "answer" arrives, resending the form
 * and the dialog on "refresh" and refusing anything else. ShowMessage and Pick build on these, and
 * BeforeDialog lets the session send pending changes first.
 */
#include "host/web/web_dialogs.h"

#include "lib/layout/party_fields.h"

#include <nlohmann/json.hpp>

namespace web {
namespace {

using nlohmann::json;

std::string Line(const json& object) { return object.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

void WebDialogs::Open(const std::string& line) {
  open_ = line;
  channel_.Send(line);
}

bool WebDialogs::Answer(std::string& answer) {
  std::string line;
  // Once ended_ is set, whether by this loop or earlier, no line is read and the caller gets
  // false.
  while (!ended_) {
    if (!channel_.Receive(line)) {
      ended_ = true;
      break;
    }
    // A line that is not a JSON object with a string "type" gets the type "" and is refused below.
    const json event = json::parse(line, nullptr, false);
    const std::string type = event.is_object() && event.contains("type") && event["type"].is_string()
                                 ? event["type"].get<std::string>()
                                 : std::string();
    if (type == "answer") {
      answer = line;
      return true;
    }
    if (type == "refresh") {
      if (SendWholeForm) SendWholeForm();
      channel_.Send(open_);
      continue;
    }
    // An event while a dialog is open is answered at once, naming it, so
    // that the browser knows it was not taken.
    json refused = {{"type", "refused"}, {"reason", "responda à janela aberta antes de continuar"}};
    // Only a non-negative whole-number id is echoed back in "answers".
    if (event.is_object() && event.contains("id") && event["id"].is_number_unsigned())
      refused["answers"] = event["id"];
    channel_.Send(Line(refused));
  }
  return false;
}

void WebDialogs::ShowMessage(tk::MessageKind kind, const std::string& text) {
  if (ended_) return;
  if (BeforeDialog) BeforeDialog();
  // A refusal for a document's party: the page offers its correction.
  Open(Line({{"type", "message"},
             {"kind", tk::MessageKindName(kind)},
             {"text", text},
             {"correction", layout::SaysPartyRefusal(text)}}));
  std::string answer;
  Answer(answer);
}

std::optional<std::vector<std::size_t>> WebDialogs::Pick(const tk::PickList& list, bool many) {
  if (ended_) return std::nullopt;
  if (BeforeDialog) BeforeDialog();
  json columns = json::array();
  for (const auto& column : list.columns)
    columns.push_back({{"label", column.label}, {"width", column.display_width}});
  Open(Line({{"type", "pick"},
             {"title", list.title},
             {"many", many},
             {"columns", columns},
             {"rows", list.rows},
             {"preselected", list.preselected}}));
  // An answer that names no row of the list, or more than one row of a
  // single choice, is asked for again.
  std::string line;
  while (Answer(line)) {
    // Answer already parsed this line as an object, so this parse does not throw.
    const json answer = json::parse(line);
    if (answer.value("cancel", false)) return std::nullopt;
    std::vector<std::size_t> rows;
    // Example with three rows and a single choice: [2] returns {2}, while [0, 1] (two rows) and
    // [5] (past the end) are both refused and asked for again. With many set, an empty "rows" list
    // is accepted and returns no rows.
    bool valid = answer.contains("rows") && answer["rows"].is_array();
    if (valid) {
      for (const auto& row : answer["rows"]) {
        valid = valid && row.is_number_unsigned() && row.get<std::size_t>() < list.rows.size();
        if (valid) rows.push_back(row.get<std::size_t>());
      }
    }
    if (valid && (many || rows.size() == 1)) return rows;
    channel_.Send(Line({{"type", "refused"}, {"reason", "escolha uma linha da lista"}}));
  }
  return std::nullopt;
}

std::optional<std::size_t> WebDialogs::PickOne(const tk::PickList& list) {
  const auto rows = Pick(list, false);
  if (!rows) return std::nullopt;
  // A single-choice Pick returns exactly one row, so front() is the chosen index.
  return rows->front();
}

std::optional<std::vector<std::size_t>> WebDialogs::PickMany(const tk::PickList& list) {
  return Pick(list, true);
}

void WebDialogs::BusyShow(const std::string& form_caption, int, const std::string& text) {
  if (BeforeDialog) BeforeDialog();
  channel_.Send(Line({{"type", "busy"}, {"show", true}, {"caption", form_caption}, {"text", text}}));
}

void WebDialogs::BusyHide() { channel_.Send(Line({{"type", "busy"}, {"show", false}})); }

}  // namespace web
