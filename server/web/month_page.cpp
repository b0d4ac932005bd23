// The month page of the browsers' room (role administracao): the plan of
// the office's month (every locked registration of MM/AAAA, or a plan the
// user sends as CSV), shown before it runs; the run on the server by the
// batch itself, a row per file as it finishes; its report and one zip of its
// files. The run goes on when the browser is closed: the page shows where it
// is when opened again.
//
//   GET  /web/mes                       the page
//   GET  /web/mes/plano?mes=MM/AAAA     the plan of a month
//   POST /web/mes/plano                 the plan of a CSV plan (the body)
//   POST /web/mes/executar[?mes=MM/AAAA] the run (the body: a CSV plan, or empty)
//   GET  /web/mes/estado                where the run is, or the last one ended
//   GET  /web/mes/relatorio.csv, /web/mes/relatorio.html, /web/mes/arquivos.zip
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/text/json_string.h"
#include "lib/wire/stored_zip.h"
#include "server/web/month_runs.h"
#include "server/web/web_forms.h"
#include "server/web/web_pages.h"
#include "server/web/web_room.h"

namespace server::web {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRefused = "O mês do escritório é do papel administracao; o seu papel não o mostra.";

// "MM/AAAA" with a month of the year.
bool IsMonth(const std::string& text) {
  if (text.size() != 7 || text[2] != '/') return false;
  for (std::size_t i : {0, 1, 3, 4, 5, 6})
    if (text[i] < '0' || text[i] > '9') return false;
  const int month = (text[0] - '0') * 10 + (text[1] - '0');
  return month >= 1 && month <= 12;
}

http::Response Download(const fs::path& file, const std::string& type, const std::string& name) {
  http::Response r;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return Refused(404, "O relatório ainda não foi escrito.");
  }
  r.content_type = type;
  r.body.assign(std::istreambuf_iterator<char>(in), {});
  r.headers = {{"Content-Disposition", "attachment; filename=\"" + name + "\""},
               {"X-Content-Type-Options", "nosniff"},
               {"Cache-Control", "no-store"}};
  return r;
}

}  // namespace

void WebRoom::ServeMonth(const http::Request& request, const std::string& path, const Session& session,
                         const http::Respond& respond) {
  if (session->role != auth::Role::Administracao) {
    if (path == "/web/mes" && request.method == "GET") return respond(RoleRefused(kRefused));
    return respond(Refused(403, kRefused));
  }
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    session->last_event = std::chrono::steady_clock::now();
  }
  const auto last = months_.Last();
  if (path == "/web/mes" && request.method == "GET") {
    return respond(Page(200, Filled(Asset("mes.html"), {{"menu", Menu(session->role, "mes")},
                                                        {"usuario", HtmlEscaped(session->user)},
                                                        {"csrf", session->csrf}})));
  }
  if (path == "/web/mes/estado" && request.method == "GET")
    return respond(Json(200, last ? last->StateJson() : R"({"estado":"nenhum"})"));
  if (path == "/web/mes/relatorio.csv" || path == "/web/mes/relatorio.html") {
    if (!last) return respond(Refused(404, "Nenhum mês foi feito ainda."));
    const bool csv = path.ends_with(".csv");
    return respond(
        Download(fs::path(last->request().folder) / "relatorio" / (csv ? "relatorio.csv" : "relatorio.html"),
                 csv ? "text/csv; charset=utf-8" : "text/html; charset=utf-8",
                 csv ? "relatorio.csv" : "relatorio.html"));
  }
  if (path == "/web/mes/arquivos.zip" && request.method == "GET") {
    if (!last) return respond(Refused(404, "Nenhum mês foi feito ainda."));
    if (last->Running()) return respond(Refused(409, "Os arquivos do mês ainda estão sendo feitos."));
    std::vector<wire::ZipMember> members;
    for (const std::string& name : last->Files()) members.push_back({last->request().folder + name, name});
    std::shared_ptr<wire::StoredZip> archive;
    try {
      archive = std::make_shared<wire::StoredZip>(std::move(members));
    } catch (const std::exception& e) {
      return respond(Refused(500, std::string("O zip dos arquivos não pôde ser feito: ") + e.what()));
    }
    http::Response r;
    r.content_type = "application/zip";
    r.headers = {{"Content-Disposition",
                  "attachment; filename=\"" +
                      fs::path(last->request().folder).parent_path().filename().string() + ".zip\""},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Cache-Control", "no-store"}};
    r.stream = std::make_shared<http::Stream>();
    auto stream = r.stream;
    respond(std::move(r));
    // The archive goes in pieces, as the client takes them.
    std::thread([archive, stream] {
      std::vector<char> chunk(1 << 16);
      try {
        for (std::size_t got; (got = archive->Next(chunk.data(), chunk.size())) > 0;) {
          if (!stream->Write(std::string_view(chunk.data(), got))) break;
        }
      } catch (const std::exception&) {
        // A file that changed meanwhile: the archive ends short, and the
        // client sees a broken archive rather than a wrong one.
      }
      stream->Close();
    }).detach();
    return;
  }
  const bool plan = path == "/web/mes/plano", run = path == "/web/mes/executar";
  if ((plan || run) && (request.method == "POST" || (plan && request.method == "GET"))) {
    if (request.method == "POST") {
      if (!CarriesKey(request, session->csrf)) return respond(Refused(403, "Pedido sem a chave da sessão."));
    }
    MonthRunRequest wanted{session->user,
                           session->role,
                           session->address,
                           "",
                           QueryField(request, "mes"),
                           request.method == "POST" ? request.body : std::string(),
                           ""};
    if (wanted.plan.empty() && !IsMonth(wanted.month))
      return respond(Refused(400, "O mês vai como MM/AAAA, ou envie um plano CSV."));
    if (!wanted.plan.empty()) wanted.month.clear();
    // Each month (or each plan sent) has a folder of its own in the user's.
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    wanted.folder =
        FolderOf(session->user) +
        (wanted.month.empty() ? "lote-" + std::string(stamp)
                              : "mes-" + wanted.month.substr(3) + "-" + wanted.month.substr(0, 2)) +
        "/";
    wanted.title = wanted.month.empty() ? "o plano enviado em " + std::string(stamp) : wanted.month;
    if (plan) {
      try {
        std::string out = "{\"arquivos\":[";
        bool first = true;
        for (const std::string& line : months_.Plan(wanted)) {
          out += (first ? "" : ",") + line;
          first = false;
        }
        return respond(Json(200, out + "]}"));
      } catch (const MonthRefused& e) {
        return respond(Refused(400, e.what()));
      }
    }
    std::string refusal;
    const auto started = months_.Start(wanted, refusal);
    if (!started) return respond(Refused(409, refusal));
    services_.audit(session->user, session->address, "mes",
                    "iniciou " + (wanted.month.empty() ? "um plano enviado" : "o mês " + wanted.month));
    return respond(Json(202, started->StateJson()));
  }
  respond(NotFound());
}

}  // namespace server::web
