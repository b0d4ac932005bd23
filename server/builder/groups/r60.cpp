// Register 60: the fiscal printers' days. Each reduction Z in the order of
// its date, printer serial and counter gives its 60M, then its partial totals
// (60A), its sales by product (60D) and its coupon items (60I); the month's
// sales by product (60R) follow them all.
#include "lib/layout/document_rules.h"
#include "server/builder/document_rows.h"
#include "server/builder/register_groups.h"

namespace server {
namespace {

// Builds the opening of every refusal text of 60M, 60A, 60D and 60I. It names the reduction by its
// counter, printer serial and date.
std::string Name(const EcfDay& day) {
  return "A redução Z " + std::to_string(day.crz) + " do ECF " + day.serial + " de " + day.date;
}

// Reads six columns from `at` onward: product, totaliser, quantity, value, base and tax. All three
// item queries select these in the same order, which is why they are read at offsets 0, 2 and 1.
EcfSale Sale(const sql::Row& row, std::size_t at) {
  return {sql::Str(row[at]),     sql::Str(row[at + 1]), sql::Int(row[at + 2]),
          sql::Int(row[at + 3]), sql::Int(row[at + 4]), sql::Int(row[at + 5])};
}

// Turns a FieldOverflow raised while building a line into a refusal that names the reduction and
// the register type, e.g. "60D".
template <typename F>
void Put(const GroupContext& g, const EcfDay& day, const char* type, F&& build) {
  try {
    g.put(build());
  } catch (const FieldOverflow& e) {
    throw FileRefused(Name(day) + ": no registro " + type + ", " + e.what() + ".");
  }
}

}  // namespace

void Build60(const GroupContext& g) {
  // Files of a substitute, or files that undo operations (purpose 5), carry no printer days.
  if (OnlyDocumentsOfOperations(g)) return;
  // These three statements are prepared once and run for each reduction with :Z bound. Preparing
  // them before the outer query means they are not rebuilt per reduction.
  const auto totals = g.session.Prepare(
      "SELECT CDTOTALIZADOR, VRACUMULADO FROM ECFTOTALIZADOR WHERE NRSEQREDZ = :Z ORDER BY CDTOTALIZADOR");
  const auto by_product = g.session.Prepare(
      "SELECT CDPRODUTO, CDTOTALIZADOR, SUM(QTITEM), SUM(VRITEM), SUM(VRBASEICMS), SUM(VRICMS) FROM ECFITEM"
      " WHERE NRSEQREDZ = :Z GROUP BY CDPRODUTO, CDTOTALIZADOR ORDER BY CDPRODUTO, CDTOTALIZADOR");
  const auto items = g.session.Prepare(
      "SELECT NRCOO, NRITEM, CDPRODUTO, CDTOTALIZADOR, QTITEM, VRITEM, VRBASEICMS, VRICMS FROM ECFITEM"
      " WHERE NRSEQREDZ = :Z ORDER BY NRCOO, NRITEM");
  // This single parameter is rebound to each reduction's key before its three statements run.
  std::vector<sql::Param> reduction{{"Z", std::nullopt}};
  // Totaliser codes of 60A and 60D must be valid ones. The 60I items are not checked here.
  const auto check = [](const EcfDay& day, const std::string& code) {
    if (!layout::ValidTotaliser(code)) {
      throw FileRefused(Name(day) + " tem o totalizador '" + code +
                        "': use a alíquota em 4 dígitos (1700) ou F, I, N, CANC, DESC, ISS.");
    }
  };
  g.session.QueryEach(
      "SELECT z.NRSEQREDZ, z.DTMOVIMENTO, z.NRSERIEECF, e.NRORDEMECF, e.CDMODELODOC, z.NRCOOINICIAL,"
      " z.NRCOOFINAL, z.NRCRZ, z.NRCRO, z.VRVENDABRUTA, z.VRGRANDETOTAL FROM ECFREDUCAOZ z"
      " JOIN ECF e ON e.CDEMPRESA = z.CDEMPRESA AND e.CDINSCESTA = z.CDINSCESTA AND e.NRSERIEECF = "
      "z.NRSERIEECF"
      " WHERE z.CDEMPRESA = :EMP AND z.CDINSCESTA = :IE AND z.DTMOVIMENTO BETWEEN :INI AND :FIM"
      " ORDER BY z.DTMOVIMENTO, z.NRSERIEECF, z.NRCRZ",
      PeriodParams(g), [&](const sql::Row& row) {
        const EcfDay day{sql::Str(row[1]), sql::Str(row[2]), sql::Str(row[4]), sql::Int(row[3]),
                         sql::Int(row[5]), sql::Int(row[6]), sql::Int(row[7]), sql::Int(row[8]),
                         sql::Int(row[9]), sql::Int(row[10])};
        // The printer's document model is checked before any line of its reduction is put, so a
        // bad model refuses the file without a partial 60M.
        if (day.model != "2B" && day.model != "2C" && day.model != "2D") {
          throw FileRefused("O ECF " + day.serial + " tem o modelo de documento '" + day.model +
                            "': os cupons fiscais são 2B, 2C ou 2D.");
        }
        // The order of these calls is the file's order: 60M, then its 60A, 60D and 60I lines.
        Put(g, day, "60M", [&] { return g.lines.R60M(day); });
        // Column 0 is NRSEQREDZ, the key the three prepared statements select by.
        reduction[0].value = row[0];
        totals->Each(reduction, [&](const sql::Row& t) {
          check(day, sql::Str(t[0]));
          Put(g, day, "60A", [&] { return g.lines.R60A(day, sql::Str(t[0]), sql::Int(t[1])); });
        });
        by_product->Each(reduction, [&](const sql::Row& s) {
          const EcfSale sale = Sale(s, 0);
          check(day, sale.totaliser);
          Put(g, day, "60D", [&] { return g.lines.R60D(day, sale); });
        });
        items->Each(reduction, [&](const sql::Row& i) {
          const EcfSale sale = Sale(i, 2);
          Put(g, day, "60I", [&] { return g.lines.R60I(day, sql::Int(i[0]), sql::Int(i[1]), sale); });
        });
      });
  // The 60R lines come after every reduction. They are grouped by month, the first seven
  // characters "AAAA-MM" of the date, over all printers of the period.
  g.session.QueryEach(
      "SELECT SUBSTR(z.DTMOVIMENTO, 1, 7), i.CDPRODUTO, i.CDTOTALIZADOR, SUM(i.QTITEM), SUM(i.VRITEM),"
      " SUM(i.VRBASEICMS), SUM(i.VRICMS) FROM ECFITEM i JOIN ECFREDUCAOZ z ON z.NRSEQREDZ = i.NRSEQREDZ"
      " WHERE z.CDEMPRESA = :EMP AND z.CDINSCESTA = :IE AND z.DTMOVIMENTO BETWEEN :INI AND :FIM"
      " GROUP BY SUBSTR(z.DTMOVIMENTO, 1, 7), i.CDPRODUTO, i.CDTOTALIZADOR"
      " ORDER BY SUBSTR(z.DTMOVIMENTO, 1, 7), i.CDPRODUTO, i.CDTOTALIZADOR",
      PeriodParams(g), [&](const sql::Row& row) {
        // The sale is read from column 1 because column 0 holds the month.
        const EcfSale sale = Sale(row, 1);
        try {
          g.put(g.lines.R60R(sql::Str(row[0]), sale));
        } catch (const FieldOverflow& e) {
          throw FileRefused("O resumo mensal do produto " + sale.product + " (" + sql::Str(row[0]) +
                            "): no registro 60R, " + e.what() + ".");
        }
      });
}

}  // namespace server
