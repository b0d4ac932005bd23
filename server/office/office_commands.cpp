/*
 * Carries out the office's user and audit commands, turning each outcome into an exit status: 0
 * when done, 1 when refused (passwords that differ, or a refusal from auth::EditUsers), and 2 for
 * bad input or any other failure. Changes to users go through auth::EditUsers, which hands the
 * user list to a lambda that changes it in place. Listing reads the file directly. The audit opens
 * the database, migrates it, then prints what ReadAudit returns.
 */
#include "server/office/office_commands.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "lib/console/read_secret.h"
#include "lib/sql/session.h"
#include "server/auth/user_edits.h"
#include "server/auth/users.h"
#include "server/db/schema.h"
#include "server/store/audit_log.h"

namespace server {
namespace {

// A users file that does not exist yet gives an empty list instead of an error, so list works
// before the first add.
std::vector<auth::User> UsersOrNone(const std::string& path) {
  if (!std::filesystem::exists(path)) return {};
  return auth::ReadUsers(path);
}

}  // namespace

int AddUser(const UserOptions& o) {
  try {
    // An unknown role gives an empty value. The role and the name are both checked before the
    // password is read, so a bad command never prompts.
    const auto role = auth::RoleNamed(o.role);
    if (!role) {
      std::cerr << "mag-server user add: o papel '" << o.role
                << "' não é consulta, importacao nem administracao\n";
      return 2;
    }
    if (const std::string problem = auth::NameProblem(o.name); !problem.empty()) {
      std::cerr << "mag-server user add: " << problem << "\n";
      return 2;
    }
    const std::string password = console::ReadSecret("Senha: ");
    // The second prompt is asked only on a terminal, because piped input gives the password as a
    // single line with nothing to repeat.
    if (isatty(STDIN_FILENO) && console::ReadSecret("Repita a senha: ") != password) {
      std::cerr << "mag-server user add: as senhas não conferem\n";
      return 1;
    }
    bool changed = false;
    try {
      auth::EditUsers(o.users_file, [&](std::vector<auth::User>& users) {
        // The flag is set before PutUser runs, from whether the name was already present, so the
        // message can say whether the user was altered or newly included.
        changed =
            std::any_of(users.begin(), users.end(), [&](const auth::User& u) { return u.name == o.name; });
        auth::PutUser(users, o.name, *role, password, true);
      });
    } catch (const auth::UserEditRefused& e) {
      std::cerr << "mag-server user add: " << e.what() << "\n";
      return 1;
    }
    std::cout << (changed ? "alterado: " : "incluído: ") << o.name << " (" << o.role << ")\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mag-server user add: " << e.what() << "\n";
    return 2;
  }
}

int DeleteUser(const UserOptions& o) {
  try {
    auth::EditUsers(o.users_file, [&](std::vector<auth::User>& users) { auth::RemoveUser(users, o.name); });
    std::cout << "excluído: " << o.name << "\n";
    return 0;
  } catch (const auth::UserEditRefused& e) {
    std::cerr << "mag-server user del: " << e.what() << " em " << o.users_file << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "mag-server user del: " << e.what() << "\n";
    return 2;
  }
}

int ListUsers(const UserOptions& o) {
  try {
    for (const auth::User& u : UsersOrNone(o.users_file))
      std::cout << u.name << " " << auth::RoleName(u.role) << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mag-server user list: " << e.what() << "\n";
    return 2;
  }
}

int PrintAudit(const std::string& database, const std::string& since) {
  try {
    auto session = sql::OpenSession(database);
    Migrate(*session);
    for (const AuditEntry& e : ReadAudit(*session, since)) {
      // An entry with no user prints "-", so the user column is never blank.
      std::cout << e.when << "  " << (e.user.empty() ? "-" : e.user) << "  " << e.address << "  " << e.action
                << "  " << e.detail << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mag-server audit: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace server
