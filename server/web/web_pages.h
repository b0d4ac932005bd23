#pragma once
// What every page of the browsers' room shares: the answer's headers (its
// own scripts and styles only, no frames), the templates filled in one pass,
// the menu between the pages, and the fields of a query.
#include <map>
#include <string>

#include "server/auth/users.h"
#include "server/http/http_front.h"

namespace server::web {

// An HTML page with the room's headers.
http::Response Page(int status, std::string html);
// A 303 to `location`, with the room's headers.
http::Response Redirect(const std::string& location);
// A JSON answer with the room's headers.
http::Response Json(int status, const std::string& body);
// A refusal the page shows: {"motivo": reason}.
http::Response Refused(int status, const std::string& reason);
// The room's "not found" page, for a page or a file.
http::Response NotFound(bool file = false);
// A page's template with each "{{name}}" written as its value, in one pass:
// a value (a user's text) never has its own marks filled.
std::string Filled(const std::string& text, const std::map<std::string, std::string>& values);
// The pages a user of `role` may open, `current` marked.
std::string Menu(auth::Role role, const std::string& current);
// Whether the request's X-CSRF-Token header is the session's key `csrf`
// (every POST of a page's script carries it).
bool CarriesKey(const http::Request& request, const std::string& csrf);
// The value of a field of the request's query ("?a=1&b=2"), or empty.
std::string QueryField(const http::Request& request, const std::string& name);

}  // namespace server::web
