// The corrections of documents' parties in the browsers' room (roles
// importacao and administracao): the import page's and the screen's
// correction dialog judges a value as it is typed, and the screen offers
// the documents an export was refused for.
//
//   GET  /web/correcoes/verificar?campo=F&valor=V&uf=U
//                       a corrected value judged by the party's rules
//   POST /web/correcoes/pendentes?company=..&registration=..&from=..&to=..
//                       as POST /v1/correcoes/pendentes
//   POST /web/correcoes?company=..&registration=..   (body: the CSV)
//                       as POST /v1/correcoes, made by the session's user
#include "lib/layout/party_fields.h"
#include "lib/text/json_string.h"
#include "server/web/web_forms.h"
#include "server/web/web_pages.h"
#include "server/web/web_room.h"

namespace server::web {
namespace {}  // namespace

void WebRoom::ServeCorrections(const http::Request& request, const std::string& path, const Session& session,
                               const http::Respond& respond) {
  if (session->role == auth::Role::Consulta)
    return respond(Refused(403, "Corrigir é dos papéis importacao e administracao."));
  if (path == "/web/correcoes/verificar" && request.method == "GET") {
    // The desktop's dialog judges in process; the page asks here, so that
    // the rules stay in one place.
    const auto field = layout::PartyFieldNamed(QueryField(request, "campo"));
    if (!field)
      return respond(Refused(400, std::string("O campo deve ser ") + layout::PartyFieldNames() + "."));
    std::string out = "{\"problema\":";
    text::AppendJsonString(
        out, layout::CorrectedValueProblem(*field, QueryField(request, "valor"), QueryField(request, "uf")),
        text::NonUtf8::ShowAsHex);
    return respond(Json(200, out + "}"));
  }
  if (request.method != "POST" || (path != "/web/correcoes" && path != "/web/correcoes/pendentes"))
    return respond(NotFound());
  if (!CarriesKey(request, session->csrf)) return respond(Refused(403, "Pedido sem a chave da sessão."));
  if (path == "/web/correcoes/pendentes") return services_.pending_corrections(request, respond);
  services_.correct(request, respond,
                    HostCaller{session->user, session->role, session->address, FolderOf(session->user)});
}

}  // namespace server::web
