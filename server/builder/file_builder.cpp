/*
 * Produces the magnetic file of a request, and its lists of problems and warnings. Prepare reads
 * the informant, refuses a registry the file cannot carry, and settles the states, the filter
 * parameters and the document sources. Build, Problems and Warnings all start from it. Build
 * writes register 10, and 11 unless the purpose is 5. It then runs the selected register groups
 * side by side; each group counts its lines by type through a CountingSink. Build merges those
 * counts in group order and ends with the register 90 lines, built from the total counted by a
 * PassingSink. Problems collects document refusals instead of throwing at the first one.
 */
#include "server/builder/file_builder.h"

#include <cctype>
#include <stdexcept>
#include <string_view>

#include "lib/layout/document_numbers.h"
#include "lib/layout/document_rules.h"
#include "server/builder/document_rows.h"
#include "server/builder/document_sources.h"
#include "server/builder/register_groups.h"
#include "server/builder/register_models.h"
#include "server/builder/side_by_side.h"

namespace server {
namespace {

// The documents of the request: the informant's, inside the period, of the
// book and of the states asked for. A file that undoes operations (purpose 5)
// holds only the documents of operations that did not take place.
const std::string kDocumentFilter =
    " n.CDEMPRESA = :EMP AND n.CDINSCESTA = :IE AND n.DTDOCUMENTO BETWEEN :INI AND :FIM"
    " AND (CAST(:LIVRO AS VARCHAR(10)) IS NULL OR n.CDLIVROMAG = :LIVRO)" +
    StatesFilter("n.SGESTADOPART") +
    " AND (CAST(:SOCANC AS VARCHAR(1)) IS NULL OR n.IDSITUACAO IN ('S', 'X')) ";

// States are joined by commas, so {"SP","RJ"} becomes "SP,RJ". An empty book or state list is
// passed as null. LIVRO's IS NULL branch in kDocumentFilter then lets every book through. SOCANC
// is set only for purpose 5, which limits the filter to situations S and X.
std::vector<sql::Param> FilterParams(const FileRequest& r, const std::vector<std::string>& states) {
  std::string ufs;
  for (const auto& uf : states) ufs += (ufs.empty() ? "" : ",") + uf;
  return {{"EMP", r.company},
          {"IE", r.registration},
          {"INI", r.first_day},
          {"FIM", r.last_day},
          {"LIVRO", r.book.empty() ? std::nullopt : std::optional<std::string>(r.book)},
          {"UFS", ufs.empty() ? std::nullopt : std::optional<std::string>(ufs)},
          {"SOCANC", r.purpose == '5' ? std::optional<std::string>("S") : std::nullopt}};
}

}  // namespace

// Throws at the first problem, naming the document. An empty problem from DocumentProblem means
// the document passes.
void CheckDocument(const GroupContext& g, const DocumentHead& d, const std::string& cfop) {
  if (const std::string problem = DocumentProblem(d, cfop, g.informant.uf); !problem.empty())
    throw FileRefused(Describe(d) + ": " + problem + ".");
}

namespace {

// A value of the establishment's own registry that the file cannot carry.
[[noreturn]] void RefuseRegistry(const layout::Breach& breach) {
  std::string words = breach.words;
  // Capitalises the breach's first letter, so the refusal reads as a sentence.
  words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
  throw FileRefused(words + ": corrija o cadastro antes de gerar o arquivo.");
}

}  // namespace

// The informant and the documents' filter of a request.
struct FileBuilder::Prepared {
  Informant informant;
  std::vector<std::string> states;
  std::vector<sql::Param> params;
  DocumentSources sources;
};

FileBuilder::Prepared FileBuilder::Prepare(const FileRequest& r) {
  const auto informant_rows = session_.Query(
      "SELECT e.NMEMPRESA, i.NRINSJURIEST, i.CDINSCESTA, i.SGESTADO, i.NMMUNICIPIO, i.NRFAX, i.DSLOGRADOURO,"
      " i.NRLOGRADOURO, i.DSCOMPLEMENTO, i.NMBAIRRO, i.NRCEP, i.NMCONTATO, i.NRTELEFONE"
      " FROM INSCRESTAD i JOIN EMPRESA e ON e.CDEMPRESA = i.CDEMPRESA"
      " WHERE i.CDEMPRESA = :EMP AND i.CDINSCESTA = :IE",
      {{"EMP", r.company}, {"IE", r.registration}});
  if (informant_rows.rows.empty()) throw std::invalid_argument("unknown registration " + r.registration);
  const sql::Row& e = informant_rows.rows[0];
  // The Informant is built positionally, so each sql::Str(e[k]) must stay in step with both the
  // SELECT's column order and the struct's field order.
  Informant informant{sql::Str(e[1]),  sql::Str(e[2]),  sql::Str(e[0]), sql::Str(e[4]), sql::Str(e[3]),
                      sql::Str(e[5]),  sql::Str(e[6]),  sql::Str(e[7]), sql::Str(e[8]), sql::Str(e[9]),
                      sql::Str(e[10]), sql::Str(e[11]), sql::Str(e[12])};

  if (const auto breach = layout::InformantNumberBreach(informant.cnpj)) RefuseRegistry(*breach);
  std::vector<std::string> states = r.states;
  if (!r.substitute.empty()) {
    // A file of the substitute reports, under the substitute's registration,
    // the operations with the state that gave it.
    const auto st = session_.Query(
        "SELECT SGESTADO FROM INSCRSUBST WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE AND CDINSCESTAST = :ST",
        {{"EMP", r.company}, {"IE", r.registration}, {"ST", r.substitute}});
    // A substitute registration unknown for this informant stops the request before anything is
    // written.
    if (st.rows.empty()) throw std::invalid_argument("unknown substitute registration " + r.substitute);
    // The informant's IE is replaced in the copy only. The filter still uses r.registration, and
    // the states shrink to the one state that granted the substitute.
    informant.ie = r.substitute;
    states = {sql::Str(st.rows[0][0])};
  }
  // Register 10 carries the registration of the state it is filed in.
  const std::string ie_state = r.substitute.empty() ? informant.uf : states.front();
  // The IE is checked against the state it is filed in, which is the substitute's state when there
  // is one.
  if (const auto breach =
          layout::InformantIeBreach(layout::WrittenStateRegistration(informant.ie), ie_state)) {
    RefuseRegistry(*breach);
  }

  // Corrections are looked up under the requested registration even for a substitute file.
  return {informant, states, FilterParams(r, states), SourcesOf(session_, r.company, r.registration)};
}

namespace {

// Counts the lines handed on, by register type in the order they come, for
// the totals of register 90.
class CountingSink : public LineSink {
 public:
  explicit CountingSink(LineSink& out) : out_(out) {}
  void Line(const std::string& line) override {
    out_.Line(line);
    const std::string_view type = std::string_view(line).substr(0, 2);
    if (type == "10" || type == "11" || type == "90") return;
    if (counts.empty() || counts.back().first != type) counts.emplace_back(std::string(type), 0);
    ++counts.back().second;
  }
  // Groups hand on single lines; blocks only pass through the stores.
  void Block(std::int64_t, const std::string&) override {
    throw std::logic_error("a register group handed on a block of lines");
  }
  std::vector<std::pair<std::string, long>> counts;

 private:
  LineSink& out_;
};

// Passes on blocks of lines already counted.
class PassingSink : public LineSink {
 public:
  explicit PassingSink(LineSink& out) : out_(out) {}
  void Line(const std::string& line) override {
    out_.Line(line);
    ++lines;
  }
  // Counts a block's lines as well, so `lines` is the file's total, as register 90 needs.
  void Block(std::int64_t count, const std::string& packed) override {
    out_.Block(count, packed);
    lines += count;
  }
  long lines = 0;

 private:
  LineSink& out_;
};

}  // namespace

long FileBuilder::Build(const FileRequest& r, LineSink& out, const std::function<void()>& documents_passed) {
  Prepared prepared = Prepare(r);
  Informant& informant = prepared.informant;
  const std::vector<std::string>& states = prepared.states;
  const std::vector<sql::Param>& params = prepared.params;
  FileHeader header{r.first_day, r.last_day, r.version, '3', r.purpose};
  // With no states asked for, the file counts as covering the informant's own state. For example,
  // an informant in SP asking only for {"RJ"} gets nature '2', and one asking for {"SP","RJ"} gets
  // '3'.
  bool own_state = states.empty();
  for (const auto& uf : states) own_state = own_state || uf == informant.uf;
  header.nature = own_state ? '3' : '2';

  PassingSink file(out);
  file.Line(lines_.R10(informant, header));
  if (r.purpose != '5') file.Line(lines_.R11(informant));

  const std::string where = std::string(" WHERE") + kDocumentFilter;
  const RegisterSelection selected = SelectRegisters(r.file_type, r.mask);
  std::vector<const RegisterGroup*> groups;
  for (const RegisterGroup& group : RegisterGroups())
    if (selected.*group.chosen) groups.push_back(&group);
  // Each group counts its own lines: the counts are joined in file order.
  std::vector<std::vector<std::pair<std::string, long>>> counts(groups.size());
  std::vector<FilePart> parts;
  CitedProducts cited;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // The lambda captures `i` by value and everything else by reference. Those locals must outlive
    // RunSideBySide, which they do because it returns before Build goes on.
    parts.push_back([&, i](sql::Session& session, LineSink& group_out) {
      CountingSink counted(group_out);
      const std::function<void(const std::string&)> put = [&](const std::string& line) {
        counted.Line(line);
      };
      groups[i]->build(GroupContext{session, r, informant, lines_, where, prepared.sources, params, put,
                                    selected, documents_passed, cited});
      // The counts are stored only after the group's build returns. A group that throws leaves its
      // slot empty.
      counts[i] = std::move(counted.counts);
    });
  }
  RunSideBySide(parts, session_, more_sessions_, threads_, file, [&] { cited.Abandon(); });

  // Adjacent runs of the same type are joined even across groups. If one group ends with 54 lines
  // and the next starts with 54 lines, the two become a single entry.
  std::vector<std::pair<std::string, long>> all;
  for (const auto& group : counts) {
    for (const auto& [type, n] : group) {
      if (!all.empty() && all.back().first == type) {
        all.back().second += n;
      } else {
        all.emplace_back(type, n);
      }
    }
  }
  // R90 is given the count of lines written so far. Each 90 line then passes through `file` as
  // well, so the value returned includes them.
  for (const std::string& line : lines_.R90(informant, all, file.lines)) file.Line(line);
  return file.lines;
}

std::vector<std::string> FileBuilder::Problems(const FileRequest& r) {
  const Prepared prepared = Prepare(r);
  std::vector<std::string> problems;
  // The query returns one row per document and CFOP of its items. The LEFT JOIN yields a document
  // without items as one row with a null CFOP and a count of 0. The three charges are grouped
  // separately because kDocumentColumns selects their sum.
  session_.QueryEach(std::string("SELECT ") + kDocumentColumns +
                         ", i.CDCFOP, MIN(i.NRITEM), MAX(i.NRITEM), COUNT(i.NRITEM)"
                         " FROM " +
                         prepared.sources.notes +
                         " n LEFT JOIN NOTAFISCALITEM i ON i.NRSEQNOTA = n.NRSEQNOTA WHERE" +
                         kDocumentFilter + " AND n.CDMODELO IN " + SqlList(kModels50) + " GROUP BY " +
                         kDocumentGroup + ", i.CDCFOP ORDER BY " + kDocumentOrder,
                     prepared.params, [&](const sql::Row& row) {
                       const DocumentHead doc = Head(row);
                       // The item columns follow the head: CFOP at c, the lowest item number at
                       // c+1, the highest at c+2, and the item count at c+3.
                       const std::size_t c = kDocumentColumnCount;
                       std::string problem = DocumentProblem(doc, sql::Str(row[c]), prepared.informant.uf);
                       // Each check runs only while no problem has been found, so a row reports at
                       // most one problem. Party and CFOP rules come first. A document with values
                       // but no items comes next. Items numbered outside the allowed range, judged
                       // by the lowest and highest, come last.
                       if (problem.empty() && sql::Int(row[c + 3]) == 0 && !WithoutValues(doc))
                         problem = "não tem itens";
                       if (problem.empty() && sql::Int(row[c + 3]) > 0 &&
                           (layout::ItemNumberBreach(sql::Str(row[c + 1])) ||
                            layout::ItemNumberBreach(sql::Str(row[c + 2]))))
                         problem = "tem itens fora de 001 a 990";
                       if (!problem.empty()) problems.push_back(Describe(doc) + ": " + problem + ".");
                     });
  return problems;
}

std::vector<std::string> FileBuilder::Warnings(const FileRequest& r) {
  const Prepared prepared = Prepare(r);
  std::vector<std::string> warnings;
  const auto warn = [&](std::string_view rule, const std::string& what) {
    warnings.push_back("warning " + std::string(rule) + " (" + std::string(layout::RuleNamed(rule).says) +
                       "): " + what);
  };
  // Compares the first seven characters, year and month, of the two days.
  if (r.first_day.substr(0, 7) != r.last_day.substr(0, 7))
    warn("period-months", "the period " + r.first_day + " to " + r.last_day + " spans several months");
  const Informant& i = prepared.informant;
  // A street number with no digits, or only zeros, counts as missing. So does a complement that is
  // empty or all blanks. A purpose-5 file is exempt, which matches register 11 being left out for
  // it.
  if (r.purpose != '5' && layout::Digits(i.number).find_first_not_of('0') == std::string::npos &&
      i.complement.find_first_not_of(' ') == std::string::npos) {
    warn("address", "the establishment's address has neither a street number nor a complement");
  }
  return warnings;
}

}  // namespace server
