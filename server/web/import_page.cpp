// The import page of the browsers' room (roles importacao and
// administracao): the establishment from the server's lists, documents,
// folders and zip archives (or a point-of-sale file to merge) sent from the
// browser to the server's own import, whose lines the page reads as they
// come, as the desktop's import window does.
//
//   GET  /web/importar                        the page
//   GET  /web/importar/empresas               the companies
//   GET  /web/importar/inscricoes?empresa=C   a company's registrations
//   POST /web/importar?company=..&registration=..&file=..&kind=..[&correcoes=..]
//                                             one run of POST /v1/import
#include "lib/text/json_string.h"
#include "lib/wire/import_answer.h"
#include "server/web/web_forms.h"
#include "server/web/web_pages.h"
#include "server/web/web_room.h"

namespace server::web {
namespace {

constexpr const char* kRefused =
    "Importar é dos papéis importacao e administracao; o seu papel não o mostra.";

std::string PairsJson(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out = "[";
  for (const auto& [code, text] : pairs) {
    out += out.size() > 1 ? ",[" : "[";
    text::AppendJsonString(out, code, text::NonUtf8::ShowAsHex);
    out += ',';
    text::AppendJsonString(out, text, text::NonUtf8::ShowAsHex);
    out += ']';
  }
  return out + "]";
}

}  // namespace

void WebRoom::ServeImport(const http::Request& request, const std::string& path, const Session& session,
                          const http::Respond& respond) {
  if (session->role == auth::Role::Consulta) {
    if (path == "/web/importar" && request.method == "GET") return respond(RoleRefused(kRefused));
    return respond(Refused(403, kRefused));
  }
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    session->last_event = std::chrono::steady_clock::now();
  }
  if (path == "/web/importar" && request.method == "GET") {
    // The outcomes and counts as the user reads them, the desktop's words.
    const std::string words = "{\"resultados\":" + PairsJson(wire::OutcomeWords()) +
                              ",\"contagens\":" + PairsJson(wire::CountWords()) + "}";
    return respond(Page(200, Filled(Asset("importar.html"), {{"menu", Menu(session->role, "importar")},
                                                             {"usuario", HtmlEscaped(session->user)},
                                                             {"csrf", session->csrf},
                                                             {"palavras", words}})));
  }
  if ((path == "/web/importar/empresas" || path == "/web/importar/inscricoes") && request.method == "GET") {
    const bool companies = path == "/web/importar/empresas";
    const std::string company = companies ? std::string() : QueryField(request, "empresa");
    if (!companies && company.empty()) return respond(Refused(400, "Escolha a empresa."));
    try {
      return respond(Json(200, PairsJson(services_.establishments(company))));
    } catch (const std::exception& e) {
      if (log) log("web: the establishments could not be read: " + std::string(e.what()));
      return respond(Refused(500, companies ? "A lista de empresas não pôde ser lida."
                                            : "A lista de inscrições não pôde ser lida."));
    }
  }
  if (path == "/web/importar" && request.method == "POST") {
    if (!CarriesKey(request, session->csrf)) return respond(Refused(403, "Pedido sem a chave da sessão."));
    return services_.import(
        request, respond,
        HostCaller{session->user, session->role, session->address, FolderOf(session->user)});
  }
  respond(NotFound());
}

}  // namespace server::web
