/*
 * Builds the room's HTTP responses and the pieces its pages share. Page, Redirect and Json each
 * copy one static header list into the response, so each of them carries the same content policy
 * and caching rules; Refused wraps a reason as JSON on top of Json. Filled, Menu and QueryField
 * make text: templates filled in one pass, the menu for a role, and query fields decoded the way a
 * form body is.
 */
#include "server/web/web_pages.h"

#include "lib/text/json_string.h"

#include <utility>
#include <vector>

#include "server/web/web_forms.h"

namespace server::web {
namespace {

// Every page: its own scripts and styles only, never inline; no frames.
const std::vector<std::pair<std::string, std::string>>& PageHeaders() {
  // Built once on first use and copied into each response, which may then add its own, as Redirect
  // adds Location.
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
       "form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "same-origin"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

}  // namespace

http::Response Page(int status, std::string html) {
  http::Response r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.body = std::move(html);
  r.headers = PageHeaders();
  return r;
}

http::Response Redirect(const std::string& location) {
  // An empty HTML body; with 303 the browser follows Location with a GET.
  http::Response r = Page(303, "");
  r.headers.emplace_back("Location", location);
  return r;
}

http::Response Json(int status, const std::string& body) {
  http::Response r;
  r.status = status;
  r.body = body;
  r.headers = PageHeaders();
  return r;
}

http::Response Refused(int status, const std::string& reason) {
  std::string out = "{\"motivo\":";
  // The reason becomes the quoted string value of motivo through the text library's JSON string
  // writer.
  text::AppendJsonString(out, reason, text::NonUtf8::ShowAsHex);
  return Json(status, out + "}");
}

bool CarriesKey(const http::Request& request, const std::string& csrf) {
  const std::string* token = request.Header("x-csrf-token");
  // A request without the header fails the check.
  return token && SameSecret(*token, csrf);
}

http::Response NotFound(bool file) {
  return Page(404, std::string("<!doctype html><title>Não encontrado</title><p>") +
                       (file ? "Arquivo não encontrado." : "Página não encontrada."));
}

std::string Filled(const std::string& text, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t open; (open = text.find("{{", at)) != std::string::npos;) {
    const std::size_t close = text.find("}}", open + 2);
    // A "{{" with no closing "}}" ends the filling, and the rest is copied as it is.
    if (close == std::string::npos) break;
    out.append(text, at, open - at);
    // A name not in `values` becomes empty. Scanning resumes after the "}}" in the template, never
    // inside a value, so "Olá {{usuario}}" with usuario "{{csrf}}" gives "Olá {{csrf}}".
    const auto it = values.find(text.substr(open + 2, close - open - 2));
    out += it == values.end() ? std::string() : it->second;
    at = close + 2;
  }
  out.append(text, at, std::string::npos);
  return out;
}

std::string Menu(auth::Role role, const std::string& current) {
  const auto item = [&](const std::string& name, const std::string& href, const std::string& label) {
    return "<li><a href=\"" + href + "\"" + (name == current ? " aria-current=\"page\"" : "") + ">" + label +
           "</a></li>";
  };
  std::string menu = "<nav aria-label=\"Páginas\"><ul class=\"menu\">" +
                     item("tela", "/web/", "Arquivo Magnético") +
                     item("verificar", "/web/verificar", "Verificar arquivo");
  // Consulta sees the first two items, importacao also sees importing, and administracao sees all
  // six.
  if (role != auth::Role::Consulta) menu += item("importar", "/web/importar", "Importar documentos");
  if (role == auth::Role::Administracao) {
    menu += item("mes", "/web/mes", "O mês do escritório");
    menu += item("auditoria", "/web/auditoria", "Auditoria");
    menu += item("usuarios", "/web/usuarios", "Usuários");
  }
  return menu + "</ul></nav>";
}

std::string QueryField(const http::Request& request, const std::string& name) {
  const auto mark = request.target.find('?');
  if (mark == std::string::npos) return {};
  // The query is decoded as a form body, so a broken escape or non-UTF-8 text gives empty, just as
  // a missing field does.
  const auto fields = FormFields(request.target.substr(mark + 1));
  if (!fields) return {};
  const auto it = fields->find(name);
  return it == fields->end() ? std::string() : it->second;
}

}  // namespace server::web
