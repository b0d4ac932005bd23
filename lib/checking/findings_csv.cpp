/*
 * Builds the findings CSV: a header row, then one row per problem. It walks the groups and each
 * group's problem indexes, so the rows follow the group order. Text quoted from the file passes
 * through ReadableText.
 */
#include "lib/checking/findings_csv.h"

#include "lib/checking/finding_words.h"
#include "lib/layout/field_labels.h"
#include "lib/text/csv.h"

namespace checking {
namespace {

std::string Lines(const std::vector<long>& lines) {
  std::string text;
  for (long line : lines) {
    // Lines of 0 or below stand for the whole file and are left out, so {0, 12, 40} gives "12 40".
    if (line <= 0) continue;  // the file as a whole
    if (!text.empty()) text += ' ';
    text += std::to_string(line);
  }
  return text;
}

}  // namespace

std::string FindingsCsv(const layout::Report& report, const std::vector<FindingGroup>& groups) {
  std::vector<std::vector<std::string>> rows{
      {"gravidade", "regra", "linha", "ocorrências", "linhas", "registro", "campo", "documento", "mensagem"}};
  for (const FindingGroup& group : groups) {
    for (std::size_t index : group.problems) {
      const layout::Problem& p = report.problems[index];
      rows.push_back({SeverityWord(p.severity), p.rule, p.line > 0 ? std::to_string(p.line) : std::string(),
                      std::to_string(p.count), Lines(p.lines), p.register_type, layout::FieldLabel(p.field),
                      ReadableText(p.document), ReadableText(p.words)});
    }
  }
  return text::CsvText(rows);
}

}  // namespace checking
