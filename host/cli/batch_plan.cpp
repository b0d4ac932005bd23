/*
 * Reads a batch plan, delimited text whose header names its columns after the export screen's long
 * options, and expands each file's name pattern. ReadPlan maps each header name through Columns to
 * a pointer to a string member of ExportOptions. It then assigns each data line's fields through
 * those pointers, in header order, and fills defaults for de-only months, the version and the
 * name. NameFromPattern runs later, per planned file, replacing {key} placeholders with that
 * file's company, registration, state, month and type.
 */
#include "host/cli/batch_plan.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "lib/text/csv.h"

namespace cli {
namespace {

using Field = std::string ExportOptions::*;

// The columns a plan may have, named as the long options.
const std::map<std::string, Field>& Columns() {
  // Every column must be a std::string member of ExportOptions, because Field is a pointer to such
  // a member.
  static const std::map<std::string, Field> columns = {
      {"tipo", &ExportOptions::tipo},
      {"empresa", &ExportOptions::empresa},
      {"imposto", &ExportOptions::imposto},
      {"inscricao", &ExportOptions::inscricao},
      {"inscricao-st", &ExportOptions::inscricao_st},
      {"livro", &ExportOptions::livro},
      {"pais", &ExportOptions::pais},
      {"estados", &ExportOptions::estados},
      {"de", &ExportOptions::de},
      {"ate", &ExportOptions::ate},
      {"versao", &ExportOptions::versao},
      {"finalidade", &ExportOptions::finalidade},
      {"nome", &ExportOptions::nome},
      {"registros", &ExportOptions::registros},
      {"inventario", &ExportOptions::inventario},
  };
  return columns;
}

}  // namespace

std::vector<PlannedFile> ReadPlan(std::istream& in, const std::string& pattern) {
  std::string header;
  int number = 0;
  bool found = false;
  // Blank lines before the header are skipped. number counts every line read, so error messages
  // cite the file's own line numbers.
  while (!found && std::getline(in, header)) {
    ++number;
    header = text::CsvLine(header);
    found = header.find_first_not_of(" \t") != std::string::npos;
  }
  if (!found) throw PlanError("o plano não tem a linha de cabeçalho (empresa,inscricao,de,…)");
  const std::string at_header = "linha " + std::to_string(number) + ": ";
  // The separator is ';' if the header contains any ';', otherwise ','. "empresa;inscricao;de"
  // therefore splits on ';', and the same separator is used for every data line.
  const char separator = header.find(';') != std::string::npos ? ';' : ',';
  std::vector<Field> order;
  std::vector<std::string> names;
  for (const std::string& name : text::CsvFields(header, separator)) {
    const auto it = Columns().find(name);
    if (it == Columns().end()) {
      std::string known;
      // The error lists the known columns in the map's sorted order.
      for (const auto& [column, field] : Columns()) known += (known.empty() ? "" : ", ") + column;
      throw PlanError(at_header + "a coluna '" + name + "' não é uma opção da tela (" + known + ")");
    }
    if (std::find(names.begin(), names.end(), name) != names.end())
      throw PlanError(at_header + "a coluna '" + name + "' aparece duas vezes");
    order.push_back(it->second);
    names.push_back(name);
  }
  // These three must be present in the header; every other column may be absent, and its option
  // stays empty.
  for (const char* required : {"empresa", "inscricao", "de"}) {
    if (std::find(names.begin(), names.end(), required) == names.end())
      throw PlanError(at_header + "o plano não tem a coluna '" + required + "'");
  }
  std::vector<PlannedFile> plan;
  for (std::string line; std::getline(in, line);) {
    ++number;
    line = text::CsvLine(line);
    // Blank lines and lines whose first character is '#' are skipped, but they still advance
    // number.
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    const auto fields = text::CsvFields(line, separator);
    // More fields than header columns is an error. Fewer is allowed: the missing trailing columns
    // stay empty and get the defaults below.
    if (fields.size() > order.size()) {
      throw PlanError("linha " + std::to_string(number) + ": " + std::to_string(fields.size()) +
                      " campos, e o cabeçalho tem " + std::to_string(order.size()));
    }
    PlannedFile file;
    file.line = number;
    for (std::size_t i = 0; i < fields.size(); ++i) file.options.*order[i] = fields[i];
    ExportOptions& o = file.options;
    // With no ate, the file covers the single month in de. The version defaults to "3", and the
    // name defaults to the batch pattern.
    if (o.ate.empty()) o.ate = o.de;
    if (o.versao.empty()) o.versao = "3";
    if (o.nome.empty()) o.nome = pattern;
    plan.push_back(std::move(file));
  }
  return plan;
}

std::string NameFromPattern(const PlannedFile& file) {
  const ExportOptions& o = file.options;
  // The {aaaamm} value comes from de, so de is parsed even when the pattern does not use it.
  const std::string aaaamm = YearMonthOf(o.de, "--de");
  std::string type;
  // Only letters and digits of the type are kept, and an empty tipo counts as SINTEGRA; "GIA/ST"
  // would give "GIAST".
  for (char c : o.tipo.empty() ? std::string("SINTEGRA") : o.tipo) {
    if (std::isalnum(static_cast<unsigned char>(c))) type += c;
  }
  const std::map<std::string, std::string> values = {
      {"empresa", o.empresa},
      {"inscricao", o.inscricao_st.empty() ? o.inscricao : o.inscricao_st},
      {"uf", file.state},
      {"aaaamm", aaaamm},
      {"tipo", type}};
  std::string name;
  const std::string& pattern = o.nome;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '{') {
      name += pattern[i];
      continue;
    }
    // An unclosed '{' or an unknown key throws UsageError. There is no escape for a literal '{'.
    // With the pattern "{empresa}.txt" and empresa "01", the result is "01.txt".
    const std::size_t end = pattern.find('}', i);
    const std::string key = end == std::string::npos ? pattern.substr(i) : pattern.substr(i + 1, end - i - 1);
    const auto it = values.find(key);
    if (end == std::string::npos || it == values.end()) {
      throw UsageError("--nome: '{" + key +
                       "}' não é um campo do nome ({empresa}, {inscricao}, {uf}, {aaaamm}, {tipo})");
    }
    name += it->second;
    // Jumping to the '}' lets the loop's increment step past it.
    i = end;
  }
  return name;
}

}  // namespace cli
