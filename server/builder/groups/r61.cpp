// Register 61: the consumer documents not issued by a fiscal printer, one
// line per day, model, series, subseries and rate; then 61R, the month's
// sales by product of the consumer notes (model 02).
#include "server/builder/document_rows.h"
#include "server/builder/register_groups.h"
#include "server/builder/register_models.h"

namespace server {

// Files of a substitute, or files that undo operations, carry no consumer notes.
void Build61(const GroupContext& g) {
  if (OnlyDocumentsOfOperations(g)) return;
  // Only company, registration and issue date limit the consumer notes; the documents' book and
  // state filters do not apply to them.
  const std::string own =
      " WHERE n.CDEMPRESA = :EMP AND n.CDINSCESTA = :IE AND n.DTEMISSAO BETWEEN :INI AND :FIM";
  // A model the register does not take refuses the file, naming a document.
  g.session.QueryEach("SELECT n.CDMODELO, n.CDSERIE, n.NRNOTA, n.DTEMISSAO FROM NOTACONSUMIDOR n" + own +
                          " AND n.CDMODELO NOT IN " + SqlList(kModels61) + " ORDER BY n.DTEMISSAO LIMIT 1",
                      PeriodParams(g), [&](const sql::Row& row) {
                        // LIMIT 1 and the date order make this the earliest offending note. The
                        // throw stops the build at the first model outside kModels61.
                        throw FileRefused("A nota de consumidor modelo " + sql::Str(row[0]) + " série " +
                                          sql::Str(row[1]) + " número " + sql::Str(row[2]) + " de " +
                                          sql::Str(row[3]) +
                                          " não é de um modelo do registro 61 (02, 13 a 16, 65).");
                      });
  // A cancelled or denied note keeps its number in the day's range and adds
  // nothing to the day's values.
  const auto value = [](const char* column) {
    // For example, value("VRTOTAL") gives SUM(CASE WHEN n.IDSITUACAO IN kSituationsWithoutValues
    // THEN 0 ELSE n.VRTOTAL END). The note's row still counts toward MIN and MAX of the number.
    return std::string(" SUM(CASE WHEN n.IDSITUACAO IN ") + kSituationsWithoutValues + " THEN 0 ELSE n." +
           column + " END)";
  };
  // Each group of day, model, series, subseries and rate is one line. MIN and MAX of NRNOTA give
  // the first and last number it covers.
  g.session.QueryEach(
      "SELECT n.DTEMISSAO, n.CDMODELO, n.CDSERIE, n.CDSUBSERIE, MIN(n.NRNOTA), MAX(n.NRNOTA)," +
          value("VRTOTAL") + "," + value("VRBASEICMS") + "," + value("VRICMS") + "," + value("VRISENTAS") +
          "," + value("VROUTRAS") + ", n.VRALIQICMS FROM NOTACONSUMIDOR n" + own +
          " GROUP BY n.DTEMISSAO, n.CDMODELO, n.CDSERIE, n.CDSUBSERIE, n.VRALIQICMS"
          " ORDER BY n.DTEMISSAO, n.CDMODELO, n.CDSERIE, n.CDSUBSERIE, n.VRALIQICMS",
      PeriodParams(g), [&](const sql::Row& row) {
        // The fields are date, model, series, subseries, first and last number, total, base, tax,
        // exempt, other and rate, in select order.
        const Reg61Values v{sql::Str(row[0]), sql::Str(row[1]), sql::Str(row[2]),  sql::Str(row[3]),
                            sql::Int(row[4]), sql::Int(row[5]), sql::Int(row[6]),  sql::Int(row[7]),
                            sql::Int(row[8]), sql::Int(row[9]), sql::Int(row[10]), sql::Int(row[11])};
        try {
          g.put(g.lines.R61(v));
        } catch (const FieldOverflow& e) {
          throw FileRefused("As notas de consumidor modelo " + v.model + " série " + v.series + " de " +
                            v.date + ": no registro 61, " + e.what() + ".");
        }
      });
  // Unlike 61, which keeps cancelled notes at zero, 61R leaves notes without values out entirely.
  // It takes only the models of kModels61R, grouped by month, product and the note's rate.
  g.session.QueryEach(
      "SELECT SUBSTR(n.DTEMISSAO, 1, 7), i.CDPRODUTO, SUM(i.QTITEM), SUM(i.VRPRODUTO), SUM(i.VRBASEICMS),"
      " n.VRALIQICMS FROM NOTACONSUMIDORITEM i JOIN NOTACONSUMIDOR n ON n.NRSEQNC = i.NRSEQNC" +
          own + " AND n.CDMODELO IN " + SqlList(kModels61R) + " AND n.IDSITUACAO NOT IN " +
          kSituationsWithoutValues +
          " GROUP BY SUBSTR(n.DTEMISSAO, 1, 7), i.CDPRODUTO, n.VRALIQICMS"
          " ORDER BY SUBSTR(n.DTEMISSAO, 1, 7), i.CDPRODUTO, n.VRALIQICMS",
      PeriodParams(g), [&](const sql::Row& row) {
        // The fields are month, product, quantity, value, base and rate, matching the select
        // order.
        const Reg61RValues v{sql::Str(row[0]), sql::Str(row[1]), sql::Int(row[2]),
                             sql::Int(row[3]), sql::Int(row[4]), sql::Int(row[5])};
        try {
          g.put(g.lines.R61R(v));
        } catch (const FieldOverflow& e) {
          // A 61R refusal names the product and month, because a line sums many notes.
          throw FileRefused("O resumo mensal do produto " + v.product + " (" + v.month +
                            "): no registro 61R, " + e.what() + ".");
        }
      });
}

}  // namespace server
