#pragma once
// The answer of POST /v1/import, one JSON object per line: a line per file
// as it is done, then the summary (docs/protocol.md, "Bringing documents
// in"). The server writes the lines and the clients read them through here.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace wire {

// A document refused for its party's data alone: what a correction needs
// (the document, its party as received) and the field the rule named
// ("inscricao-parte", "cnpj-parte", "uf-parte").
struct CorrectableParty {
  std::string key, model, series, number, date;  // date AAAA-MM-DD
  std::string name, cnpj, ie, uf;
  std::string field;
  bool operator==(const CorrectableParty&) const = default;
};

// One file: outcome is imported, updated, unchanged, cancelled, ignored,
// refused or failed, or for a magnetic file merged or refused.
struct ImportFileLine {
  std::string file;
  std::string outcome;
  std::string reason;  // in the user's words
  // A refusal a correction of the party would lift.
  std::optional<CorrectableParty> party = std::nullopt;
};

struct ImportSummaryLine {
  std::map<std::string, long> counts;  // files, imported, refused …
  // Documents: the file a database failure stopped the run at, or empty;
  // a magnetic file's merge has none.
  std::optional<std::string> stopped;
  std::string text;  // the summary as the command prints it
};

using ImportAnswerLine = std::variant<ImportFileLine, ImportSummaryLine>;

// The outcomes as the user reads them ("imported" -> "importado"), in the
// order a filter offers them.
const std::vector<std::pair<std::string, std::string>>& OutcomeWords();
// An outcome as the user reads it; an unknown one as it came.
std::string OutcomeWord(const std::string& outcome);
// The summary's counts as the user reads them: "arquivos: 3 · importados:
// 2 · …" (service items only when some were left out).
std::string CountsText(const std::map<std::string, long>& counts);
// The summary's counts' labels ("imported" -> "importados"), in order.
const std::vector<std::pair<std::string, std::string>>& CountWords();

// A document in the tables the export would refuse for its party, as
// POST /v1/correcoes/pendentes lists them: `party.key` names it (its access
// key, or model|series|number|date), `reason` is the rule's words.
struct PendingCorrection {
  CorrectableParty party;
  std::string reason;
};
std::string EncodePending(const std::vector<PendingCorrection>& pending);
// Throws ProtocolError.
std::vector<PendingCorrection> DecodePending(std::string_view body);

// The line with its "\n". Bytes that are not UTF-8 are replaced.
std::string EncodeImportLine(const ImportFileLine& line);
std::string EncodeImportLine(const ImportSummaryLine& line);
// One line, with or without its "\n". Throws ProtocolError.
ImportAnswerLine DecodeImportLine(std::string_view line);

}  // namespace wire
