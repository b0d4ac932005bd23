#pragma once
// The changes an office makes to its users file, from the command line or
// from the browser's users page: one implementation of what a name and a
// password must be, and of reading, changing and writing the file whole.
#include <functional>
#include <string>
#include <vector>

#include "server/auth/users.h"

namespace server::auth {

// Why a name cannot be a user's, or empty. A user's name is also the name
// of their folder on the server: 1 to 64 letters, digits, '.', '_' or '-',
// and never "." nor "..".
std::string NameProblem(const std::string& name);
// Why a password cannot be a user's, or empty.
std::string PasswordProblem(const std::string& password);

// A change that cannot be made, with the reason in the user's words.
class UserEditRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the users file (none yet: no users), lets `change` edit the users,
// and writes them whole (WriteUsers: mode 0600, replacing the old file).
// Edits made in this process run one at a time. `change` throws
// UserEditRefused to leave the file as it was. Returns the users written.
std::vector<User> EditUsers(const std::string& path, const std::function<void(std::vector<User>&)>& change);

// The edits themselves, each refusing with UserEditRefused.
// Adds a user; with `replace`, a known user gets the new role and password.
void PutUser(std::vector<User>& users, const std::string& name, Role role, const std::string& password,
             bool replace);
void SetRole(std::vector<User>& users, const std::string& name, Role role);
void SetPassword(std::vector<User>& users, const std::string& name, const std::string& password);
void RemoveUser(std::vector<User>& users, const std::string& name);

}  // namespace server::auth
