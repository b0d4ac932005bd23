// Register 54: the items of a document, then its freight, insurance and other charges.
#include "lib/layout/document_rules.h"
#include "server/builder/document_items.h"
#include "server/builder/document_rows.h"
#include "server/builder/register_groups.h"
#include "server/builder/register_models.h"

namespace server {

void Build54(const GroupContext& g) {
  // The documents in file order, and for each its items by number, instead
  // of one statement that sorts every item row of the period.
  DocumentsWithItems documents(
      g.session,
      "CDCFOP, CDCST, NRITEM, CDPRODUTO, QTITEM, VRPRODUTO, VRDESCONTO, VRBASEICMS, VRBASEST, VRIPI,"
      " VRALIQICMS");
  documents.Read(
      {std::string(kDocumentColumns) + ", n.VRFRETE, n.VRSEGURO, n.VRDESPESAS", kDocumentColumnCount + 3,
       g.where + " AND n.CDMODELO IN " + SqlList(kModels54),
       std::string(kPartyKey) + ", n.CDSERIE, " + kNumberKey + ", n.NRSEQNOTA", g.sources.notes},
      g.params, [&](const sql::Row& head, std::span<const sql::Row> items) {
        const DocumentHead doc = Head(head);
        // The items of a document mostly share one CFOP: it is checked once.
        std::string first_cfop, checked_cfop;
        bool has_items = false;
        for (const sql::Row& row : items) {
          if (!has_items || row[0] != checked_cfop) {
            CheckDocument(g, doc, sql::Str(row[0]));
            checked_cfop = sql::Str(row[0]);
          }
          if (!has_items) first_cfop = checked_cfop;
          has_items = true;
          g.cited.Add(sql::Str(row[3]));
          // Items are 001 to 990: the numbers above belong to the charges.
          if (const auto breach = layout::ItemNumberBreach(sql::Str(row[2])))
            throw FileRefused(Describe(doc) + ": " + breach->words + ".");
          if (const auto breach = layout::CstBreach(sql::Str(row[1])))
            throw FileRefused(Describe(doc) + ", item " + sql::Str(row[2]) + ": " + breach->words + ".");
          Reg54Values v{sql::Str(row[0]), sql::Str(row[1]), sql::Str(row[2]), sql::Str(row[3]),
                        sql::Int(row[4]), sql::Int(row[5]), sql::Int(row[6]), sql::Int(row[7]),
                        sql::Int(row[8]), sql::Int(row[9]), sql::Int(row[10])};
          if (WithoutValues(doc)) v = Reg54Values{v.cfop, v.cst, v.item, v.product, 0, 0, 0, 0, 0, 0, 0};
          g.put(LineOf(doc, "54", [&] { return g.lines.R54(doc, v); }));
        }
        // Freight (991), insurance (992) and other charges (999) follow the
        // items of their document.
        if (!has_items || WithoutValues(doc)) return;
        const std::size_t c = kDocumentColumnCount;
        const std::pair<const char*, std::int64_t> charges[] = {
            {"991", sql::Int(head[c])}, {"992", sql::Int(head[c + 1])}, {"999", sql::Int(head[c + 2])}};
        for (const auto& [item, amount] : charges) {
          if (amount <= 0) continue;
          Reg54Values v;
          v.cfop = first_cfop;
          v.item = item;
          v.discount = amount;
          g.put(LineOf(doc, "54", [&] { return g.lines.R54(doc, v); }));
        }
      });
  g.cited.Complete();
}

}  // namespace server
