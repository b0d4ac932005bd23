// Register 75: every product the file cites, once.
#include <algorithm>
#include <set>

#include "server/builder/document_rows.h"
#include "server/builder/key_block.h"
#include "server/builder/register_groups.h"
#include "server/builder/register_models.h"

namespace server {

// Gathers the codes 54 cites and those read from the sources of 60, 61 and 74 into one set. It
// reads each product once and writes one 75 line per product, sorted by the code as written.
// Nothing is put until every line has been built and checked, so a refused file gets no partial
// 75.
void Build75(const GroupContext& g) {
  // In the order of the codes as written (the text of a code may change in
  // the writing), and one line per written code.
  // The products the other groups of the file cite, read as they read them:
  // those of 54 as its build read them.
  std::set<std::string> codes;
  // Without 54 in the file, the set starts empty and nothing is awaited.
  if (g.selected.r54) {
    auto of54 = g.cited.Await();
    // The file stopped before 54 was built: its 75 is not wanted.
    if (!of54) return;
    codes = std::move(*of54);
  }
  std::vector<std::string> cited;
  std::vector<sql::Param> params;
  // Merges parameters by name and keeps the first value. 60, 61 and 74 each bring :EMP and :IE,
  // and the one union statement must name each parameter only once.
  const auto add = [&](const std::vector<sql::Param>& more) {
    for (const sql::Param& p : more) {
      bool known = false;
      for (const sql::Param& q : params) known = known || q.name == p.name;
      if (!known) params.push_back(p);
    }
  };
  if (!OnlyDocumentsOfOperations(g)) {
    // The string starts with a space so that "WHERE" + own reads right. substr(1) drops that space
    // where the string follows an alias directly, giving "z.CDEMPRESA = …".
    const std::string own = " CDEMPRESA = :EMP AND CDINSCESTA = :IE AND ";
    if (g.selected.r60) {
      cited.push_back(
          "SELECT i.CDPRODUTO FROM ECFITEM i JOIN ECFREDUCAOZ z ON z.NRSEQREDZ = i.NRSEQREDZ WHERE z." +
          own.substr(1) + "z.DTMOVIMENTO BETWEEN :INI AND :FIM");
      add(PeriodParams(g));
    }
    if (g.selected.r61) {
      cited.push_back(
          "SELECT i.CDPRODUTO FROM NOTACONSUMIDORITEM i JOIN NOTACONSUMIDOR c ON c.NRSEQNC = i.NRSEQNC WHERE "
          "c." +
          own.substr(1) + "c.DTEMISSAO BETWEEN :INI AND :FIM AND c.CDMODELO IN " + SqlList(kModels61R) +
          " AND c.IDSITUACAO NOT IN " + kSituationsWithoutValues);
      add(PeriodParams(g));
    }
    if (g.selected.r74) {
      // With no inventory day, the inventory of the whole period is cited. With one, only that
      // day's inventory is cited, bound to :DIA instead of :INI and :FIM.
      if (g.request.inventory_day.empty()) {
        cited.push_back("SELECT CDPRODUTO FROM INVENTARIO WHERE" + own +
                        "DTINVENTARIO BETWEEN :INI AND :FIM");
        add(PeriodParams(g));
      } else {
        cited.push_back("SELECT CDPRODUTO FROM INVENTARIO WHERE" + own + "DTINVENTARIO = :DIA");
        add({{"EMP", g.request.company}, {"IE", g.request.registration}, {"DIA", g.request.inventory_day}});
      }
    }
  }
  if (!cited.empty()) {
    std::string union_of_cited;
    for (const std::string& query : cited)
      union_of_cited += (union_of_cited.empty() ? "" : " UNION ") + query;
    g.session.QueryEach(union_of_cited, params, [&](const sql::Row& row) { codes.insert(sql::Str(row[0])); });
  }
  std::vector<std::string> products;
  // A code with no PRODUTO row gives no line, and an empty set reads nothing.
  ReadByKey(g.session,
            "SELECT p.CDPRODUTO, p.CDNCM, p.NMPRODUTO, p.SGUNIDADE, p.VRALIQIPI, p.VRALIQICMS, p.VRPERREDBC, "
            "p.VRBASEST FROM PRODUTO p WHERE p.CDPRODUTO",
            codes, [&](const sql::Row& row) {
              Product p{sql::Str(row[0]), sql::Str(row[1]), sql::Str(row[2]), sql::Str(row[3]),
                        sql::Int(row[4]), sql::Int(row[5]), sql::Int(row[6]), sql::Int(row[7])};
              // A value too wide for its field refuses the whole file and names the product.
              try {
                products.push_back(g.lines.R75(g.request.first_day, g.request.last_day, p));
              } catch (const FieldOverflow& overflow) {
                throw FileRefused("Produto " + p.code + ": no registro 75, " + overflow.what() + ".");
              }
            });
  // The product field as written, which follows the type and the two dates. Two codes compare
  // equal here whenever they are written the same.
  const auto code = [](const std::string& line) { return line.substr(18, 14); };
  // ReadByKey hands rows back block by block, in whatever order each statement returns them.
  std::sort(products.begin(), products.end(),
            [&](const std::string& a, const std::string& b) { return code(a) < code(b); });
  // After the sort, equal written codes sit side by side. For example, matching codes at indexes 3
  // and 4 are caught when k is 4.
  for (std::size_t k = 1; k < products.size(); ++k) {
    if (code(products[k]) == code(products[k - 1])) {
      throw FileRefused("Dois produtos ficam com o mesmo código no arquivo: '" + code(products[k]) +
                        "'. Os códigos de produto devem ser distintos nas 14 posições do registro 75.");
    }
  }
  for (const std::string& line : products) g.put(line);
}

}  // namespace server
