// The users page of the browsers' room: an administrator adds a user,
// changes a role, resets a password or removes a user. Each change writes
// the users file whole (as the command does) and takes effect at once: the
// gate checks the next login against the new file, and the sessions of a
// user whose role, password or existence changed end (a new password ends
// the other sessions only).
#include <algorithm>

#include "server/auth/user_edits.h"
#include "server/web/web_forms.h"
#include "server/web/web_pages.h"
#include "server/web/web_room.h"

namespace server::web {
namespace {

// The role names every select offers, in this order; ChangeUsers maps the chosen one back with
// RoleNamed and refuses any other.
const char* const kRoles[] = {"consulta", "importacao", "administracao"};

// The option equal to `chosen` is preselected; `id` ties the select to its label, so each row
// passes its own.
std::string RoleChoices(const std::string& id, const std::string& chosen) {
  std::string html = "<select id=\"" + id + "\" name=\"papel\">";
  for (const char* role : kRoles)
    html += std::string("<option") + (chosen == role ? " selected" : "") + ">" + role + "</option>";
  return html + "</select>";
}

// One row of the table: the user's name, a form to change the role, one to
// set a new password, one to remove the user.
std::string UserRow(const auth::User& user, std::size_t index, const std::string& csrf) {
  // The row index keeps ids unique within the page (papel-0, senha-0, papel-1 and so on), since
  // each row's labels point at them.
  const std::string name = HtmlEscaped(user.name), n = std::to_string(index);
  // Every form of the row carries the session's csrf key and the escaped user name, which
  // ChangeUsers reads as nome.
  const std::string hidden = "<input type=\"hidden\" name=\"csrf\" value=\"" + csrf +
                             "\"><input type=\"hidden\" name=\"nome\" value=\"" + name + "\">";
  return "<tr><th scope=\"row\">" + name + "</th><td>" + auth::RoleName(user.role) + "</td><td>" +
         "<form method=\"post\" action=\"/web/usuarios\" class=\"acao\">" + hidden +
         "<input type=\"hidden\" name=\"acao\" value=\"papel\"><label class=\"oculto\" for=\"papel-" + n +
         "\">Papel de " + name + "</label>" + RoleChoices("papel-" + n, auth::RoleName(user.role)) +
         "<button type=\"submit\">Mudar papel</button></form></td><td>" +
         "<form method=\"post\" action=\"/web/usuarios\" class=\"acao\">" + hidden +
         "<input type=\"hidden\" name=\"acao\" value=\"senha\"><label class=\"oculto\" for=\"senha-" + n +
         "\">Nova senha de " + name + "</label><input type=\"password\" id=\"senha-" + n +
         "\" name=\"senha\" placeholder=\"nova senha\" autocomplete=\"new-password\" minlength=\"8\" "
         "required>" +
         "<label class=\"oculto\" for=\"repetir-" + n + "\">Repita a nova senha de " + name +
         "</label><input type=\"password\" id=\"repetir-" + n +
         "\" name=\"repetir\" placeholder=\"repita\" autocomplete=\"new-password\" minlength=\"8\" "
         "required>" +
         "<button type=\"submit\">Trocar senha</button></form></td><td>" +
         "<form method=\"post\" action=\"/web/usuarios\" class=\"acao excluir\" data-nome=\"" + name + "\">" +
         hidden +
         "<input type=\"hidden\" name=\"acao\" value=\"excluir\"><button type=\"submit\" "
         "aria-label=\"Excluir " +
         name + "\">Excluir</button></form></td></tr>";
}

// True when at least one user keeps the role administracao; an empty list gives false.
bool HasAdministrator(const std::vector<auth::User>& users) {
  return std::any_of(users.begin(), users.end(),
                     [](const auth::User& u) { return u.role == auth::Role::Administracao; });
}

}  // namespace

void WebRoom::ServeUsers(const Session& session, const std::string& message, int status,
                         const http::Respond& respond) const {
  if (session->role != auth::Role::Administracao)
    return respond(RoleRefused("A página de usuários é do papel administracao; o seu papel não a mostra."));
  // `problem` starts as the caller's message (a success or a refusal) and is replaced by the error
  // when the users file cannot be read.
  std::string rows, problem = message;
  std::size_t count = 0;
  try {
    const auto users = auth::ReadUsers(config_.users_file);
    for (std::size_t i = 0; i < users.size(); ++i) rows += UserRow(users[i], i, session->csrf);
    count = users.size();
  } catch (const std::exception& e) {
    problem = e.what();
    // An unreadable file still gives the page, with status 500, no rows and a count of 0.
    status = 500;
  }
  // Filled writes each value in once; user text is escaped before this, while rows and the selects
  // are already HTML.
  respond(Page(status, Filled(Asset("usuarios.html"), {{"menu", Menu(session->role, "usuarios")},
                                                       {"usuario", HtmlEscaped(session->user)},
                                                       {"csrf", session->csrf},
                                                       {"mensagem", HtmlEscaped(problem)},
                                                       {"contagem", std::to_string(count)},
                                                       {"papeis", RoleChoices("novo-papel", "consulta")},
                                                       {"linhas", rows}})));
}

void WebRoom::ChangeUsers(const http::Request& request, const Session& session,
                          const http::Respond& respond) {
  if (session->role != auth::Role::Administracao)
    return respond(RoleRefused("A página de usuários é do papel administracao; o seu papel não a mostra."));
  // A broken body gives no fields, so every field reads as empty and the csrf check below refuses
  // the request.
  const auto fields = FormFields(request.body);
  const auto field = [&](const char* name) {
    return fields && fields->count(name) ? fields->at(name) : std::string();
  };
  if (!SameSecret(field("csrf"), session->csrf))
    return respond(RoleRefused("Pedido sem a chave da sessão: abra a página de usuários de novo."));
  const std::string action = field("acao"), name = field("nome"), password = field("senha");
  // An empty or unknown papel gives no role; only incluir and papel need one, and that is checked
  // below before *role is read.
  const auto role = auth::RoleNamed(field("papel"));
  std::string done, detail;
  bool ends_sessions = true;
  try {
    // Both checks throw before EditUsers is called, so a mismatch never reaches the file.
    if ((action == "incluir" || action == "senha") && password != field("repetir"))
      throw auth::UserEditRefused("as senhas não conferem");
    if ((action == "incluir" || action == "papel") && !role)
      throw auth::UserEditRefused("o papel não é consulta, importacao nem administracao");
    // Each change runs inside EditUsers on the users list; a throw from the lambda leaves through
    // the catch below as a refusal, and the returned list goes to the gate.
    const auto written = auth::EditUsers(config_.users_file, [&](std::vector<auth::User>& users) {
      if (action == "incluir") {
        auth::PutUser(users, name, *role, password, false);
      } else if (action == "papel") {
        auth::SetRole(users, name, *role);
      } else if (action == "senha") {
        auth::SetPassword(users, name, password);
      } else if (action == "excluir") {
        auth::RemoveUser(users, name);
      } else {
        throw auth::UserEditRefused("a ação pedida não é incluir, papel, senha nem excluir");
      }
      // The browser is the office's way to its users: someone must keep it.
      if (!HasAdministrator(users))
        throw auth::UserEditRefused("o servidor ficaria sem usuário administracao");
    });
    // Reached only when EditUsers returned, so a refused edit leaves the gate as it was.
    gate_.Replace(written);
    if (action == "incluir") {
      done = "Usuário " + name + " incluído (" + auth::RoleName(*role) + ").";
      detail = "incluiu " + name + " (" + auth::RoleName(*role) + ")";
      // A new user has no sessions yet, so none are ended.
      ends_sessions = false;
    } else if (action == "papel") {
      done = "O papel de " + name + " agora é " + auth::RoleName(*role) + ".";
      detail = "mudou o papel de " + name + " para " + auth::RoleName(*role);
    } else if (action == "senha") {
      done = "A senha de " + name + " foi trocada.";
      detail = "trocou a senha de " + name;
    } else {
      done = "Usuário " + name + " excluído.";
      detail = "excluiu " + name;
    }
  } catch (const auth::UserEditRefused& e) {
    std::string reason = e.what();
    // Raises the first letter and adds a period: "as senhas não conferem" becomes "As senhas não
    // conferem.", shown on the page served again with 400.
    reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
    return ServeUsers(session, reason + ".", 400, respond);
  }
  // Only a change that went through is audited; refusals return before this.
  services_.audit(session->user, session->address, "usuarios", detail);
  // The changed user logs in again and so works with what the file now says.
  bool own_ended = false;
  if (ends_sessions) {
    for (const auto& other : sessions_.All()) {
      // Skips other users' sessions and, for a new password, the administrator's own session,
      // which stays open.
      if (other->user != name || (action == "senha" && other == session)) continue;
      // Records whether the administrator changed or removed themselves: ana setting her own role
      // to consulta closes her session here.
      own_ended = own_ended || other == session;
      End(sessions_.Close(other->cookie), "o administrador " + detail);
    }
  }
  // The session was just closed, so it cannot be served the page and goes to the login instead.
  if (own_ended) return respond(Redirect("/web/entrar"));
  ServeUsers(session, done, 200, respond);
}

}  // namespace server::web
