#pragma once
// What a browser sends besides events: cookies, the login form, and the
// secrets that name a session.
#include <map>
#include <optional>
#include <string>

namespace server::web {

// The value of one cookie of a "Cookie:" header, or nullopt.
std::optional<std::string> CookieValue(const std::string& header, const std::string& name);
// The fields of an application/x-www-form-urlencoded body ("a=1&b=x%20y");
// nullopt for a broken %-escape or a field that is not UTF-8.
std::optional<std::map<std::string, std::string>> FormFields(const std::string& body);
// A secret of 256 random bits, as 64 hexadecimal digits.
std::string NewSecret();
// Whether two secrets are equal, in a time that does not tell where they differ.
bool SameSecret(const std::string& a, const std::string& b);
// The text with &, <, >, " and ' written as HTML entities.
std::string HtmlEscaped(const std::string& text);

}  // namespace server::web
