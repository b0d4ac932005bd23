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
// A page's template with each "{{name}}" written as its value, in one pass:
// a value (a user's text) never has its own marks filled.
std::string Filled(const std::string& text, const std::map<std::string, std::string>& values);
// The pages a user of `role` may open, `current` marked.
std::string Menu(auth::Role role, const std::string& current);
// The value of a field of the request's query ("?a=1&b=2"), or empty.
std::string QueryField(const http::Request& request, const std::string& name);

}  // namespace server::web
