#pragma once
// The establishments a user picks from outside the screen (the browser's
// import page): the companies, as GetEmpresa lists them, and a company's
// state registrations, as the screen's registration search lists them.
#include <string>
#include <utility>
#include <vector>

#include "server/db/session_pool.h"

namespace server {

// code and what goes beside it: the company's name, or the registration's state.
using Choices = std::vector<std::pair<std::string, std::string>>;

Choices CompanyChoices(SessionPool& sessions);
Choices RegistrationChoices(SessionPool& sessions, const std::string& company);

}  // namespace server
