/*
 * Reads an informant's notes and transport bills and judges their party data (CNPJ, IE, UF) by the
 * export's rules. EachDocument merges each document's rows, one per CFOP, into a single
 * StoredDocument. Breach then checks every one of its CFOPs against the informant's own state,
 * which InformantState reads. PartyProblems lists the documents that break a rule on a party
 * field. CorrectStoredDocument finds one document by name, applies its kept corrections and the
 * new one, judges the result, and saves only when no rule is broken.
 */
#include "server/store/stored_corrections.h"

#include <functional>
#include <set>

#include "lib/sql/row_values.h"
#include "server/builder/document_rows.h"
#include "server/builder/document_sources.h"

namespace server {
namespace {

// One document as EachDocument builds it: a document spans one row per distinct CFOP, and these
// rows become a single entry.
struct StoredDocument {
  std::string name;
  DocumentHead head;
  std::set<std::string> cfops;  // "" for a document without items
};

// The informant's UF, for the CFOP's direction.
std::string InformantState(sql::Session& session, const std::string& company,
                           const std::string& registration) {
  const auto rows =
      session.Query("SELECT SGESTADO FROM INSCRESTAD WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE",
                    {{"EMP", company}, {"IE", registration}});
  // Both public functions read the state first, so an unknown registration is refused before any
  // document is read.
  if (rows.rows.empty())
    throw CorrectionRefused("a empresa " + company + " não tem a inscrição estadual " + registration);
  return sql::Str(rows.rows[0][0]);
}

// Each note and transport bill of the informant (`params` EMP and IE) of
// the period (INI, FIM) or, `by_name`, of the name DOC, with its CFOPs, in
// date order; read from `sources`.
void EachDocument(sql::Session& session, const DocumentSources& sources, bool by_name,
                  const std::vector<sql::Param>& params,
                  const std::function<void(const StoredDocument&)>& each) {
  // Builds and runs the query for one table. A note's CFOPs come from its items; a bill carries
  // its CFOP on its own row, and its issuer column comes from the CASE on IDENTSAI.
  const auto read = [&](const std::string& source, const std::string& number, const std::string& cfop,
                        const std::string& join, bool bill) {
    // The same name expression appears in the select, the by-name filter, the grouping and the
    // order, so the grouping below can find a document by it.
    const std::string name = DocumentNameSql("n", number);
    // The head's columns where Head reads them; the place of the charges
    // (10), which Head does not read, holds the direction again.
    const std::string columns =
        name + ", n.NRCNPJPART, n.CDINSCPART, n.DTDOCUMENTO, n.SGESTADOPART, n.CDMODELO," + " n.CDSERIE, n." +
        number + ", " + (bill ? "CASE WHEN n.IDENTSAI = 'S' THEN 'P' ELSE 'T' END" : "n.IDEMITENTE") +
        ", n.IDSITUACAO, n.IDENTSAI, n.IDENTSAI";
    // The caller's `params` must carry the names used here: DOC when by_name, otherwise INI and
    // FIM.
    const std::string filter =
        by_name ? " AND " + name + " = :DOC" : " AND n.DTDOCUMENTO BETWEEN :INI AND :FIM";
    std::optional<StoredDocument> document;
    // GROUP BY over every column plus the CFOP leaves one row per distinct CFOP of a document.
    // Ordering by date and then name keeps a document's rows next to each other, which the
    // change-of-name test below depends on.
    session.QueryEach("SELECT " + columns + ", " + cfop + " FROM " + source + " n" + join +
                          " WHERE n.CDEMPRESA = :EMP AND n.CDINSCESTA = :IE" + filter + " GROUP BY " +
                          columns + ", " + cfop + " ORDER BY n.DTDOCUMENTO, " + name,
                      params, [&](const sql::Row& row) {
                        // A new name means the previous document has all its CFOPs, so it is
                        // handed on before the new one starts.
                        if (document && document->name != sql::Str(row[0])) {
                          each(*document);
                          document.reset();
                        }
                        if (!document) document = StoredDocument{sql::Str(row[0]), Head(row), {}};
                        // The CFOP is the column just after the head's columns.
                        document->cfops.insert(sql::Str(row[kDocumentColumnCount]));
                      });
    // The last document has no following row to flush it, so it is handed on here. A query with no
    // rows hands on nothing.
    if (document) each(*document);
  };
  // Notes are read before bills, so every note comes ahead of every bill. Each table is in date
  // order on its own.
  read(sources.notes, "NRNOTA", "i.CDCFOP", " LEFT JOIN NOTAFISCALITEM i ON i.NRSEQNOTA = n.NRSEQNOTA",
       false);
  read(sources.bills, "NRCONHEC", "n.CDCFOP", "", true);
}

// The first rule the document breaks with any of its CFOPs, or nothing.
std::optional<layout::Breach> Breach(const StoredDocument& document, const std::string& home) {
  // A std::set iterates in sorted order, so "first" means the lowest CFOP. For cfops {"", "5102"},
  // the empty CFOP is judged first.
  for (const std::string& cfop : document.cfops) {
    if (auto breach = DocumentBreach(document.head, cfop, home)) return breach;
  }
  return std::nullopt;
}

wire::CorrectableParty Correctable(const StoredDocument& d, PartyField field) {
  return {d.name, d.head.model, d.head.series, d.head.number, d.head.date,
          {},     d.head.cnpj,  d.head.ie,     d.head.uf,     NameOf(field)};
}

}  // namespace

std::vector<PartyProblem> PartyProblems(sql::Session& session, const std::string& company,
                                        const std::string& registration, const std::string& first_day,
                                        const std::string& last_day) {
  const std::string home = InformantState(session, company, registration);
  std::vector<PartyProblem> problems;
  EachDocument(session, SourcesOf(session, company, registration), false,
               {{"EMP", company}, {"IE", registration}, {"INI", first_day}, {"FIM", last_day}},
               [&](const StoredDocument& d) {
                 const auto breach = Breach(d, home);
                 if (!breach) return;
                 // A breach of a field that is not a party field gives no PartyField and is
                 // skipped, since no correction could clear it.
                 if (const auto field = PartyFieldOfBreach(breach->field))
                   problems.push_back({Correctable(d, *field), breach->words});
               });
  return problems;
}

// `c` is taken by value: its original value and date are filled in here before it is moved into
// Save.
void CorrectStoredDocument(sql::Session& session, PartyCorrection c, const Corrector& who) {
  const std::string home = InformantState(session, c.company, c.registration);
  // The document as received, its corrections applied here.
  std::optional<StoredDocument> found;
  // Only the first document with the name is kept. When several match, a note comes before a bill.
  EachDocument(session, DocumentSources{}, true,
               {{"EMP", c.company}, {"IE", c.registration}, {"DOC", c.document}},
               [&](const StoredDocument& d) {
                 if (!found) found = d;
               });
  if (!found) throw CorrectionRefused("nenhum documento da inscrição " + c.registration + " é " + c.document);
  StoredDocument judged = *found;
  PartyValues party{judged.head.cnpj, judged.head.ie, judged.head.uf};
  PartyCorrections corrections(session);
  // The stored correction for the field being corrected is skipped, so the new one takes its place
  // and is not stacked on top of it.
  for (const PartyCorrection& kept : corrections.Of(c.company, c.registration, c.document)) {
    if (kept.field != c.field) party.Apply(kept);
  }
  // The original value comes from the document as received, not from the one with corrections
  // applied.
  c.original = PartyValues{found->head.cnpj, found->head.ie, found->head.uf}[c.field];
  party.Apply(c);
  judged.head.cnpj = party.cnpj;
  judged.head.ie = party.ie;
  judged.head.uf = party.uf;
  // Save comes after this check, so a refused correction leaves nothing stored.
  if (const auto breach = Breach(judged, home)) throw CorrectionRefused("com a correção, " + breach->words);
  c.date = found->head.date;
  corrections.Save(std::move(c), who);
}

}  // namespace server
