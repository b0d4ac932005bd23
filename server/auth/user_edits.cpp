/*
 * Checks user names and passwords and applies edits to the users kept in the users file. EditUsers
 * runs callers in this process one at a time behind a function-local mutex. It reads the file,
 * hands the vector to a change callback, and writes the result whole. PutUser, SetRole,
 * SetPassword and RemoveUser are the pieces such a callback uses. Each throws UserEditRefused
 * before it alters the vector, and the throw passes out of EditUsers before WriteUsers runs.
 */
#include "server/auth/user_edits.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace server::auth {
namespace {

// Matches the exact name and returns a reference into the vector, valid until the vector next
// changes size. An unknown name is refused rather than returned as null.
User& Known(std::vector<User>& users, const std::string& name) {
  const auto it = std::find_if(users.begin(), users.end(), [&](const User& u) { return u.name == name; });
  if (it == users.end()) throw UserEditRefused("não há o usuário " + name);
  return *it;
}

}  // namespace

std::string NameProblem(const std::string& name) {
  const bool plain = !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       // Each byte is tested on its own, cast to unsigned char because passing a
                       // negative char to isalnum is undefined. For example, "ana.b" passes, while
                       // "a/b" and "" fail.
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
                     });
  if (plain) return {};
  return "o nome '" + name + "' tem de 1 a 64 letras, dígitos, '.', '_' ou '-' (e não é '.' nem '..')";
}

std::string PasswordProblem(const std::string& password) {
  // Only the length in bytes is checked: "abcdefgh" passes and "abc" fails.
  if (password.size() < 8) return "a senha precisa de ao menos 8 caracteres";
  return {};
}

std::vector<User> EditUsers(const std::string& path, const std::function<void(std::vector<User>&)>& change) {
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  // A missing file counts as no users, so the first edit creates it. A file that exists but cannot
  // be used makes ReadUsers throw, and nothing is written.
  std::vector<User> users = std::filesystem::exists(path) ? ReadUsers(path) : std::vector<User>{};
  change(users);
  WriteUsers(path, users);
  return users;
}

void PutUser(std::vector<User>& users, const std::string& name, Role role, const std::string& password,
             bool replace) {
  if (const std::string problem = NameProblem(name); !problem.empty()) throw UserEditRefused(problem);
  if (const std::string problem = PasswordProblem(password); !problem.empty()) throw UserEditRefused(problem);
  const auto known = std::find_if(users.begin(), users.end(), [&](const User& u) { return u.name == name; });
  // A duplicate name is refused unless `replace` is set. The slow hash below is computed only
  // after every check has passed.
  if (known != users.end() && !replace) throw UserEditRefused("já há o usuário " + name);
  User user{name, role, HashPassword(password)};
  if (known != users.end()) {
    *known = std::move(user);
  } else {
    users.push_back(std::move(user));
  }
}

void SetRole(std::vector<User>& users, const std::string& name, Role role) { Known(users, name).role = role; }

void SetPassword(std::vector<User>& users, const std::string& name, const std::string& password) {
  User& user = Known(users, name);
  if (const std::string problem = PasswordProblem(password); !problem.empty()) throw UserEditRefused(problem);
  user.hash = HashPassword(password);
}

void RemoveUser(std::vector<User>& users, const std::string& name) {
  // Called only so that an unknown name is refused. erase_if then removes every entry with that
  // name.
  Known(users, name);
  std::erase_if(users, [&](const User& u) { return u.name == name; });
}

}  // namespace server::auth
