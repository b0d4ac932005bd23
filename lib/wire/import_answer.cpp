/*
 * Encodes the lines of an import answer as one-line JSON texts and decodes them back, with
 * Portuguese words for outcomes and counts. A file line carries file, outcome, reason and, when
 * set, the party to correct. A summary line carries counts, an optional stopped text and a text.
 * The pending-corrections message is one line holding a documents array. Decoding tells the two
 * answer line kinds apart by a summary member and turns JSON errors into ProtocolError.
 */
#include "lib/wire/import_answer.h"

#include <nlohmann/json.hpp>

#include "lib/wire/rpc.h"

namespace wire {

// Outcome codes paired with their words; a lookup walks the list in this order.
const std::vector<std::pair<std::string, std::string>>& OutcomeWords() {
  static const std::vector<std::pair<std::string, std::string>> words = {
      {"imported", "importado"},  {"updated", "atualizado"}, {"unchanged", "sem mudança"},
      {"cancelled", "cancelado"}, {"ignored", "ignorado"},   {"refused", "recusado"},
      {"failed", "falhou"},       {"merged", "mesclado"}};
  return words;
}

std::string OutcomeWord(const std::string& outcome) {
  for (const auto& [code, word] : OutcomeWords()) {
    if (outcome == code) return word;
  }
  // A code with no word is returned as it is.
  return outcome;
}

const std::vector<std::pair<std::string, std::string>>& CountWords() {
  // The order here is the order in which CountsText writes the counts.
  static const std::vector<std::pair<std::string, std::string>> words = {
      {"files", "arquivos"},
      {"imported", "importados"},
      {"updated", "atualizados"},
      {"unchanged", "sem mudança"},
      {"cancelled", "cancelados"},
      {"ignored", "ignorados"},
      {"refused", "recusados"},
      {"merged", "mesclados"},
      {"service_items", "itens de serviço deixados de fora"}};
  return words;
}

// Follows CountWords' order, not the map's, and leaves out counts whose code has no word:
// {"imported": 3, "files": 5} gives "arquivos: 5 · importados: 3".
std::string CountsText(const std::map<std::string, long>& counts) {
  std::string text;
  for (const auto& [code, label] : CountWords()) {
    // Service items are said only when some were left out.
    if (const auto it = counts.find(code);
        it != counts.end() && (it->second > 0 || code != "service_items")) {
      if (!text.empty()) text += " · ";
      text += label + ": " + std::to_string(it->second);
    }
  }
  return text;
}
namespace {

std::string Line(const nlohmann::json& value) {
  // Compact, with non-ASCII kept as UTF-8 and invalid UTF-8 replaced instead of throwing; the LF
  // ends the value's one line of the answer.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

nlohmann::json PartyJson(const CorrectableParty& p) {
  return {{"key", p.key},   {"model", p.model}, {"series", p.series}, {"number", p.number},
          {"date", p.date}, {"name", p.name},   {"cnpj", p.cnpj},     {"ie", p.ie},
          {"uf", p.uf},     {"field", p.field}};
}

CorrectableParty PartyOf(const nlohmann::json& p) {
  // A missing member reads as empty text; a member of another type throws a json exception, which
  // the decoders turn into ProtocolError.
  const auto member = [&](const char* name) { return p.value(name, std::string()); };
  return {member("key"),  member("model"), member("series"), member("number"), member("date"),
          member("name"), member("cnpj"),  member("ie"),     member("uf"),     member("field")};
}

}  // namespace

std::string EncodeImportLine(const ImportFileLine& line) {
  nlohmann::json value = {{"file", line.file}, {"outcome", line.outcome}, {"reason", line.reason}};
  // Written only when set; DecodeImportLine restores it by the member's presence.
  if (line.party) value["party"] = PartyJson(*line.party);
  return Line(value);
}

std::string EncodePending(const std::vector<PendingCorrection>& pending) {
  nlohmann::json documents = nlohmann::json::array();
  for (const PendingCorrection& p : pending)
    documents.push_back({{"party", PartyJson(p.party)}, {"reason", p.reason}});
  // An empty list still writes "documents" as an empty array.
  return Line({{"documents", documents}});
}

std::vector<PendingCorrection> DecodePending(std::string_view body) {
  try {
    std::vector<PendingCorrection> pending;
    // Kept whole while its members are read.
    const nlohmann::json value = nlohmann::json::parse(body);
    // at throws for a missing "documents" member, reported like a parse error.
    for (const auto& document : value.at("documents"))
      pending.push_back({PartyOf(document.at("party")), document.value("reason", std::string())});
    return pending;
  } catch (const nlohmann::json::exception& e) {
    throw ProtocolError(std::string("lista de correções malformada: ") + e.what());
  }
}

std::string EncodeImportLine(const ImportSummaryLine& line) {
  nlohmann::json counts = nlohmann::json::object();
  for (const auto& [name, count] : line.counts) counts[name] = count;
  // Shares the summary object with the counts; decoding picks it out by the name "stopped",
  // reading it as text and every other member as a long.
  if (line.stopped) counts["stopped"] = *line.stopped;
  return Line({{"summary", counts}, {"text", line.text}});
}

ImportAnswerLine DecodeImportLine(std::string_view text) {
  nlohmann::json value;
  // Parsed in its own try so that text that is not JSON gets its own message.
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw ProtocolError(std::string("linha de importação que não é JSON: ") + e.what());
  }
  try {
    if (!value.is_object()) throw ProtocolError("linha de importação que não é um objeto");
    // A "summary" member marks a summary line; any other object must have "file" and "outcome".
    if (value.contains("summary")) {
      ImportSummaryLine summary;
      for (const auto& [name, count] : value.at("summary").items()) {
        if (name == "stopped") {
          // get throws when the value is not a string, caught below as a malformed line.
          summary.stopped = count.get<std::string>();
        } else {
          summary.counts[name] = count.get<long>();
        }
      }
      summary.text = value.value("text", "");
      return summary;
    }
    ImportFileLine line{value.at("file").get<std::string>(), value.at("outcome").get<std::string>(),
                        value.value("reason", "")};
    // A party member that is not an object throws in PartyOf and is reported as a malformed line.
    if (value.contains("party")) line.party = PartyOf(value.at("party"));
    return line;
  } catch (const nlohmann::json::exception& e) {
    throw ProtocolError(std::string("linha de importação malformada: ") + e.what());
  }
}

}  // namespace wire
