/*
 * Merges a parsed register file into the informant's fiscal tables, but only once its rows are
 * shown to give back the file's own lines. MergeRegisterFile first checks the file's CNPJ and
 * state registration against the establishment. RebuiltLines then writes the rows into an
 * in-memory database seeded with just the company and registration, and runs the file builder over
 * it. The lines it gets back are matched one for one against the file's lines. Only after that
 * does a write transaction check that each month is open and write the rows. MergeMagneticFile
 * puts the layout checker in front of this and turns the summary into text.
 */
#include "server/import/register_merge.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "lib/layout/document_numbers.h"
#include "lib/layout/layout_check.h"
#include "lib/wire/block_codec.h"
#include "lib/wire/host_date.h"
#include "server/builder/document_rows.h"
#include "server/builder/file_builder.h"
#include "server/builder/register_models.h"
#include "server/db/schema.h"
#include "server/import/dfe_store.h"
#include "server/import/merge_writer.h"
#include "server/store/fiscal_tables.h"

namespace server::import {
namespace {

// Collects every line the builder emits, in order, and unpacks blocks back into their lines, so
// packed and single lines compare the same way.
class LinesOf final : public LineSink {
 public:
  void Line(const std::string& line) override { lines.push_back(line); }
  void Block(std::int64_t, const std::string& packed) override {
    for (std::string& line : wire::UnpackLines(packed)) lines.push_back(std::move(line));
  }
  std::vector<std::string> lines;
};

// The 60 and 61 lines the rows give, built by the file's own builders over a
// scratch database that holds only the file's rows.
std::vector<std::string> RebuiltLines(sql::Session& real, const Establishment& who,
                                      const RegisterFile& file) {
  // The scratch session is in memory and belongs to this call, so nothing written here reaches the
  // real database; Migrate gives it the schema the builders query.
  auto scratch = sql::OpenSession("sqlite::memory:");
  Migrate(*scratch);
  // The company's code, name and situation are copied from the real database so the builder finds
  // the company it is asked for; rows[0] is read without checking the row count.
  const auto company = real.Query(
      "SELECT CDEMPRESA, NMEMPRESA, CDSITUCRT FROM EMPRESA WHERE CDEMPRESA = :EMP", {{"EMP", who.company}});
  {
    FiscalTables tables(*scratch);
    tables.Add(CompanyRow{sql::Str(company.rows[0][0]), sql::Str(company.rows[0][1]), company.rows[0][2]});
    tables.Add(RegistrationRow{.company = who.company,
                               .registration = who.registration,
                               .cnpj = who.cnpj,
                               .uf = who.uf,
                               .city = "x"});
    // Flushed and closed inside the block, before the merged rows are written, so the company and
    // registration rows are in place when WriteMergedRows and the builder read them.
    tables.Flush();
  }
  // This is the same writer the real merge calls at the end, so the lines compared here come from
  // the rows that will be stored.
  WriteMergedRows(*scratch, who, file);
  FileRequest request;
  request.company = who.company;
  request.registration = who.registration;
  request.first_day = file.first_day;
  request.last_day = file.last_day;
  request.file_type = "SINTEGRA";
  request.mask = "NNNNNNNNNNNN";
  LinesOf out;
  FileBuilder(*scratch, TextEncoding::Latin1).Build(request, out);
  std::vector<std::string> lines;
  // The notes registers join the comparison only when the file carries notes; any other type the
  // builder gives, such as 75, is dropped.
  const std::vector<std::string> types = file.notes.empty()
                                             ? std::vector<std::string>{"60", "61"}
                                             : std::vector<std::string>{"50", "51", "53", "54", "60", "61"};
  for (std::string& line : out.lines) {
    // Only the first two characters are compared, so 60M, 60A, 60I, 60D, 60R and 61R lines are
    // kept along with 60 and 61.
    if (std::find(types.begin(), types.end(), line.substr(0, 2)) != types.end())
      lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

MergeSummary MergeRegisterFile(sql::Session& session, const Establishment& who, const RegisterFile& file) {
  // The file's CNPJ is reduced to digits and put in canonical form before it is compared. Both
  // registrations are compared as digits only, so punctuation alone never refuses a file.
  if (layout::CanonicalNumber(layout::Digits(file.cnpj)) != who.cnpj ||
      layout::Digits(file.ie) != layout::Digits(who.registration))
    throw ImportRefused("linha 1 (10): o arquivo é do CNPJ " + file.cnpj + " e da inscrição estadual " +
                        file.ie + ", não da empresa " + who.company + " (CNPJ " + who.cnpj + ", inscrição " +
                        who.registration + ")");
  // Every 60 and 61 line of the file (and 50, 51, 53, 54 when its notes are
  // taken) must come out of the rows again, and nothing else: 60D and 60R
  // are the sums of the 60I, 61R the items of the notes of 61, and the
  // file's own order is not asked for.
  std::vector<std::string> rebuilt;
  try {
    // A FileRefused from the builder means the rows themselves do not form a valid file; it
    // becomes an ImportRefused so callers see one kind of refusal.
    rebuilt = RebuiltLines(session, who, file);
  } catch (const FileRefused& e) {
    throw ImportRefused(std::string("os registros do arquivo não dão um arquivo correto: ") + e.what());
  }
  std::vector<std::string> remaining = rebuilt;
  // Sorting lets each file line be found by binary search and erased, which matches the two sides
  // as multisets. For example, rebuilt {A, A, B} against file lines {A, B} erases one A and B and
  // leaves {A}, which is then reported as missing.
  std::sort(remaining.begin(), remaining.end());
  std::vector<std::string> unmatched;
  for (const auto& [number, line] : file.rebuilt) {
    const auto at = std::lower_bound(remaining.begin(), remaining.end(), line);
    // The type in the message is two characters when the third is a space (e.g. "60 ") and three
    // otherwise (e.g. "60D").
    if (at == remaining.end() || *at != line)
      throw ImportRefused(
          "linha " + std::to_string(number) + " (" + line.substr(0, line[2] == ' ' ? 2 : 3) +
          "): a linha não é refeita pelos demais registros do arquivo (60D e 60R somam os 60I do "
          "dia e do mês; 61R, os itens das notas modelo 02 dos 61), e o arquivo da empresa a "
          "daria de outro modo");
    remaining.erase(at);
  }
  // Only the first leftover line, in sorted order, is reported; its first three characters name
  // its type.
  if (!remaining.empty())
    throw ImportRefused("falta no arquivo a linha " + remaining.front().substr(0, 3) +
                        " que os seus registros dão: '" + remaining.front() + "'");

  // Opened only after the comparison has passed, so a refused file never takes a write
  // transaction.
  sql::Transaction transaction(session, sql::Transaction::Intent::Write);
  // Every month of the file's period must still be open.
  for (const wire::CalendarDate& m : wire::MonthsOf(file.first_day, file.last_day)) {
    // Each month becomes a first-of-month text date with the month zero-padded: year Y, month 3
    // gives "Y-03-01".
    RequireOpenMonth(session, who,
                     std::to_string(m.year) + (m.month < 10 ? "-0" : "-") + std::to_string(m.month) + "-01");
  }
  MergeSummary summary = WriteMergedRows(session, who, file);
  // The counts come from the real write; rebuilt is the number of lines the builders gave and the
  // file matched.
  summary.rebuilt = static_cast<long>(rebuilt.size());
  transaction.Commit();
  return summary;
}

std::string MergeMagneticFile(sql::Session& session, const Establishment& informant, const std::string& path,
                              bool with_notes) {
  // A line the checker refuses refuses the file: its values would not be
  // read as the other system meant them.
  const layout::Report report = layout::CheckFile(path);
  for (const layout::Problem& p : report.problems) {
    // Only errors refuse the file; lesser problems pass. The first error stops the loop, and its
    // line number is left out of the message when it is 0 or less.
    if (p.severity != layout::Severity::Error) continue;
    throw ImportRefused((p.line > 0 ? "linha " + std::to_string(p.line) + ": " : std::string()) + p.words);
  }
  const RegisterFile file = ReadRegisterFile(path, with_notes);
  const MergeSummary s = MergeRegisterFile(session, informant, file);
  std::ostringstream out;
  out << "reduções Z (60M): " << s.reductions << ", totalizadores (60A): " << s.totals
      << ", itens de cupom (60I): " << s.printer_items << "\n"
      << "notas de consumidor (61): " << s.consumer_days
      << ", itens do resumo mensal (61R): " << s.consumer_items << "\n"
      << "produtos (75): " << s.products << ", novos: " << s.new_products << "\n";
  if (with_notes) out << "notas (50 a 54): " << s.notes << ", itens (54): " << s.note_items << "\n";
  out << "linhas conferidas com o que a empresa gerará: " << s.rebuilt << "\n";
  // left_out holds, per register type, how many lines were read but not imported. Each type prints
  // as "type (n linhas)", with "linha" for exactly one.
  if (!file.left_out.empty()) {
    out << "não importados:";
    const char* separator = " ";
    for (const auto& [type, lines] : file.left_out) {
      out << separator << type << " (" << lines << (lines == 1 ? " linha)" : " linhas)");
      separator = ", ";
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace server::import
