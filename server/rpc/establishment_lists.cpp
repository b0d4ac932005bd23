/*
 * Turns two queries into code-and-label pairs for pickers: the companies with their names, and a
 * company's registrations with their states, each ordered by code.
 */
#include "server/rpc/establishment_lists.h"

namespace server {
namespace {

Choices Rows(SessionPool& sessions, const std::string& text, const std::vector<sql::Param>& params) {
  Choices choices;
  auto session = sessions.Acquire();
  for (const auto& row : session->Query(text, params).rows)
    choices.emplace_back(row[0].value_or(""), row[1].value_or(""));
  return choices;
}

}  // namespace

Choices CompanyChoices(SessionPool& sessions) {
  return Rows(sessions, "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA", {});
}

Choices RegistrationChoices(SessionPool& sessions, const std::string& company) {
  return Rows(sessions,
              "SELECT CDINSCESTA, SGESTADO FROM INSCRESTAD WHERE CDEMPRESA = :EMP ORDER BY CDINSCESTA",
              {{"EMP", company}});
}

}  // namespace server
