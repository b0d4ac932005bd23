// Register 53: the tax retained by substitution, one line per document and CFOP.
#include "server/builder/document_rows.h"
#include "server/builder/register_groups.h"
#include "server/builder/register_models.h"

namespace server {

// Each document whose items carry a substitution base gets one line per CFOP, and the HAVING
// clause drops any group whose base sums to zero. CDANTECIPACAO is grouped with the document, so
// each line carries one anticipation code.
void Build53(const GroupContext& g) {
  // As in 51, the document's charges go to its first line only, but here they fill the expenses
  // field, not the total.
  FirstLineCharges charges;
  g.session.QueryEach(
      std::string("SELECT ") + kDocumentColumns +
          ", i.CDCFOP, SUM(i.VRBASEST), SUM(i.VRICMSST), n.CDANTECIPACAO"
          " FROM " +
          g.sources.notes + " n JOIN NOTAFISCALITEM i ON i.NRSEQNOTA = n.NRSEQNOTA" + g.where +
          " AND n.CDMODELO IN " + SqlList(kModels53) +
          // Only the documents with tax substitution are grouped (see 51).
          " AND n.NRSEQNOTA IN (SELECT x.NRSEQNOTA FROM NOTAFISCALITEM x WHERE x.VRBASEST <> 0)"
          " GROUP BY " +
          kDocumentGroup +
          ", n.CDANTECIPACAO, i.CDCFOP HAVING SUM(i.VRBASEST) > 0"
          " ORDER BY " +
          kDocumentOrder + ", i.CDCFOP",
      g.params, [&](const sql::Row& row) {
        const DocumentHead doc = Head(row);
        const std::size_t c = kDocumentColumnCount;
        CheckDocument(g, doc, sql::Str(row[c]));
        // The fields are CFOP, base, retained tax, expenses (filled next) and anticipation, in
        // that order.
        Reg53Values v{sql::Str(row[c]), sql::Int(row[c + 1]), sql::Int(row[c + 2]), 0, sql::Str(row[c + 3])};
        v.expenses = charges(row);
        // A document without values keeps its CFOP and anticipation code, and every amount, the
        // charges included, becomes zero.
        if (WithoutValues(doc)) v = Reg53Values{v.cfop, 0, 0, 0, v.anticipation};
        g.put(LineOf(doc, "53", [&] { return g.lines.R53(doc, v); }));
      });
}

}  // namespace server
