// Register 55: the GNRE the informant paid as substitute, by payment date.
#include "lib/layout/document_numbers.h"
#include "lib/layout/document_rules.h"
#include "server/builder/document_rows.h"
#include "server/builder/register_groups.h"

namespace server {

// GNRE rows are not documents, so the book and note filters in `g.where` do not apply. Rows are
// taken by company, registration, payment date and favoured state, in payment-date and sequence
// order.
void Build55(const GroupContext& g) {
  // A file that undoes operations holds only their documents.
  if (g.request.purpose == '5') return;
  // The GNRE follow the same choice of states as the documents. A null UFS makes StatesFilter keep
  // every state.
  std::vector<sql::Param> params = PeriodParams(g);
  params.push_back({"UFS", ChosenStates(g)});
  g.session.QueryEach(
      "SELECT CDINSCSUBST, DTPAGAMENTO, SGESTADOFAV, CDBANCO, CDAGENCIA, NRGNRE, VRGNRE, DTVENCIMENTO,"
      " NRANOMESREF, DSCONVENIO, NRSEQGNRE FROM GNRE"
      " WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE AND DTPAGAMENTO BETWEEN :INI AND :FIM" +
          StatesFilter("SGESTADOFAV") + " ORDER BY DTPAGAMENTO, NRSEQGNRE",
      params, [&](const sql::Row& row) {
        const Reg55Values v{sql::Str(row[0]), sql::Str(row[1]), sql::Str(row[2]), sql::Str(row[3]),
                            sql::Str(row[4]), sql::Str(row[5]), sql::Str(row[7]), sql::Str(row[8]),
                            sql::Str(row[9]), sql::Int(row[6])};
        const std::string gnre = "A GNRE " + v.number + " de " + v.payment_date;
        // The reference must be six digits as AAAAMM with a month from 01 to 12. For example
        // "202413" fails because "13" > "12". Comparing the two-character strings works here
        // because both sides have exactly two digits.
        if (v.reference.size() != 6 || layout::Digits(v.reference) != v.reference ||
            v.reference.substr(4) < "01" || v.reference.substr(4) > "12") {
          throw FileRefused(gnre + " tem o mês de referência '" + v.reference + "' (AAAAMM).");
        }
        // The registration the favoured state gave the substitute.
        if (!layout::KnownState(v.favoured_uf, false))
          throw FileRefused(gnre + " tem a UF favorecida '" + v.favoured_uf + "', que não é um estado.");
        // The substitute's registration is checked against the favoured state only after that
        // state is known to exist.
        if (const auto breach =
                layout::InformantIeBreach(layout::WrittenStateRegistration(v.substitute_ie), v.favoured_uf))
          throw FileRefused(gnre + ": " + breach->words + ".");
        // A value too wide for a field of 55 becomes a refusal that names the GNRE.
        try {
          g.put(g.lines.R55(g.informant, v));
        } catch (const FieldOverflow& e) {
          throw FileRefused(gnre + ": no registro 55, " + e.what() + ".");
        }
      });
}

}  // namespace server
