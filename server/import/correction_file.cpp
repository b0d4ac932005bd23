/*
 * Parses a corrections CSV into GivenCorrection records and words the notice for a correction that
 * matched no imported document. ReadCorrections takes the first non-blank line as the header,
 * chooses the separator from it and maps each column name to its position. It then turns each
 * following line into one correction, checking the key, field, value and reason in that order. It
 * throws CorrectionFileError with the line number at the first failure. Line numbers count every
 * line read, so they match the file as it is seen.
 */
#include "server/import/correction_file.h"

#include <map>

#include "lib/layout/document_numbers.h"
#include "lib/layout/party_fields.h"
#include "lib/text/csv.h"

namespace server::import {
namespace {

// Each of these columns must appear in the header. Other columns are allowed and ignored.
const char* const kColumns[] = {"chave", "campo", "valor", "motivo"};

}  // namespace

std::string UnmetWords(const std::string& file, const GivenCorrection& c) {
  return "correção não aplicada: " + file + ", linha " + std::to_string(c.line) +
         ": nenhum documento desta importação tem a chave " + c.key + " (" + NameOf(c.field) + ")";
}

std::vector<GivenCorrection> ReadCorrections(std::istream& in, bool any_name) {
  std::string header;
  int number = 0;
  while (header.find_first_not_of(" \t") == std::string::npos && std::getline(in, header)) {
    ++number;
    header = text::CsvLine(header);
  }
  if (header.find_first_not_of(" \t") == std::string::npos)
    throw CorrectionFileError(
        "o arquivo de correções não tem a linha de cabeçalho (chave;campo;valor;motivo)");
  // The header decides the separator for the whole file: any semicolon in it selects ';', and
  // otherwise ',' is used.
  const char separator = header.find(';') != std::string::npos ? ';' : ',';
  std::map<std::string, std::size_t> at;
  const auto names = text::CsvFields(header, separator);
  // A column name repeated in the header maps to its last position.
  for (std::size_t i = 0; i < names.size(); ++i) at[names[i]] = i;
  for (const char* column : kColumns) {
    if (!at.count(column))
      throw CorrectionFileError("linha " + std::to_string(number) +
                                ": o arquivo de correções não tem a coluna '" + column +
                                "' (chave;campo;valor;motivo)");
  }
  std::vector<GivenCorrection> given;
  for (std::string line; std::getline(in, line);) {
    ++number;
    line = text::CsvLine(line);
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    const auto fields = text::CsvFields(line, separator);
    // A short row yields empty strings for its missing trailing columns, and the key and reason
    // checks below refuse those.
    const auto field = [&](const char* column) {
      const std::size_t i = at[column];
      return i < fields.size() ? fields[i] : std::string();
    };
    const std::string where = "linha " + std::to_string(number) + ": ";
    GivenCorrection c;
    c.line = number;
    c.key = field("chave");
    // Without any_name the key must be exactly 44 digits; with it, any non-empty text passes.
    if (any_name ? c.key.empty() : c.key.size() != 44 || !layout::AllDigits(c.key))
      throw CorrectionFileError(where + "a chave '" + c.key + "' não tem 44 dígitos");
    const auto named = PartyFieldNamed(field("campo"));
    if (!named)
      throw CorrectionFileError(where + "o campo '" + field("campo") + "' não é " + PartyFieldNames());
    c.field = *named;
    try {
      c.value = layout::WrittenPartyValue(c.field, field("valor"));
    } catch (const std::invalid_argument& e) {
      throw CorrectionFileError(where + e.what());
    }
    c.reason = field("motivo");
    if (c.reason.empty()) throw CorrectionFileError(where + "a correção não diz o motivo");
    // Only a repeat of the same key and field is refused, so one document may carry corrections to
    // several fields.
    for (const GivenCorrection& earlier : given) {
      if (earlier.key == c.key && earlier.field == c.field)
        throw CorrectionFileError(where + "a chave " + c.key + " já tem correção de " + NameOf(c.field) +
                                  " na linha " + std::to_string(earlier.line));
    }
    given.push_back(std::move(c));
  }
  return given;
}

}  // namespace server::import
