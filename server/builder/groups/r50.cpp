// Register 50: one line per document, CFOP and rate.
#include "lib/layout/document_rules.h"
#include "server/builder/document_items.h"
#include "server/builder/document_rows.h"
#include "server/builder/register_groups.h"
#include "server/builder/register_models.h"

namespace server {

void Build50(const GroupContext& g) {
  // The documents in file order, and for each its items summed by CFOP
  // (as text) and rate, in that order.
  DocumentsWithItems documents(
      g.session,
      "CDCFOP, VRALIQICMS, SUM(VRPRODUTO - VRDESCONTO + VRIPI + VRICMSST), SUM(VRBASEICMS), SUM(VRICMS),"
      " SUM(VRISENTAS), SUM(VROUTRAS), MIN(NRITEM), MAX(NRITEM)",
      "CDCFOP, VRALIQICMS");
  // The build refuses the file for every document the audit would list but
  // one whose items are numbered outside 001 to 990: only register 54
  // refuses those, for the documents it carries.
  bool items_numbered_within = true;
  // Every document of the period, with items or without: a cancelled or
  // voided number still has its line.
  documents.Read(
      {kDocumentColumns, kDocumentColumnCount, g.where + " AND n.CDMODELO IN " + SqlList(kModels50),
       kDocumentOrder, g.sources.notes},
      g.params, [&](const sql::Row& head, std::span<const sql::Row> sums) {
        const DocumentHead doc = Head(head);
        // The document's freight, insurance and other charges go into the
        // total of its first line.
        std::int64_t charges = sql::Int(head[kDocumentChargesColumn]);
        const auto put = [&](Reg50Values v) {
          v.total += charges;
          charges = 0;
          if (WithoutValues(doc)) v = Reg50Values{v.cfop, 0, 0, 0, 0, 0, v.rate};
          g.put(LineOf(doc, "50", [&] { return g.lines.R50(doc, v); }));
        };
        for (const sql::Row& sum : sums) {
          if (layout::ItemNumberBreach(sql::Str(sum[7])) || layout::ItemNumberBreach(sql::Str(sum[8])))
            items_numbered_within = false;
          const std::string cfop = sql::Str(sum[0]);
          CheckDocument(g, doc, cfop);
          put(Reg50Values{cfop, sql::Int(sum[2]), sql::Int(sum[3]), sql::Int(sum[4]), sql::Int(sum[5]),
                          sql::Int(sum[6]), sql::Int(sum[1])});
        }
        if (!sums.empty()) return;
        if (!WithoutValues(doc)) {
          throw FileRefused(Describe(doc) +
                            " não tem itens: um documento normal precisa de ao menos um item para ter CFOP e "
                            "valores.");
        }
        CheckDocument(g, doc, "");
        put(Reg50Values{});
      });
  if (items_numbered_within && g.documents_passed) g.documents_passed();
}

}  // namespace server
