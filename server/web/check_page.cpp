// The check page of the browsers' room: a magnetic file sent from the
// browser (or one of the user's exported files) is checked on the server by
// the same checker as mag-check and the desktop's check window. The page
// asks for the progress while it runs, then for the findings in batches,
// grouped by rule with the errors first, and for any line of the file with
// its register's layout.
//
//   GET  /web/verificar                   the page
//   POST /web/verificar?nome=N            the file in the body (spooled to disk)
//   POST /web/verificar?arquivo=N         one of the user's files
//   GET  /web/verificacao                 where the check is; once done, its groups
//   GET  /web/verificacao/achados?desde=I the findings from the I-th on, a batch
//   GET  /web/verificacao/linha?n=L       line L and its register's fields
//   GET  /web/verificacao.csv             the findings as CSV
#include <filesystem>

#include "lib/checking/file_sniff.h"
#include "lib/checking/finding_words.h"
#include "lib/checking/findings_csv.h"
#include "lib/layout/field_labels.h"
#include "lib/layout/register_fields.h"
#include "lib/text/csv.h"
#include "lib/text/json_string.h"
#include "lib/wire/file_name.h"
#include "server/web/file_check.h"
#include "server/web/web_forms.h"
#include "server/web/web_pages.h"
#include "server/web/web_room.h"

namespace server::web {
namespace {

namespace fs = std::filesystem;

// A shared count, checks_running_, enforces this cap in StartCheck. A check gives its slot back
// when it ends.
constexpr int kMostChecks = 4;              // checks running at once, all users
constexpr std::size_t kBatch = 500;         // findings per answer
// Only caps how many line numbers a finding lists in the JSON. The "ocorrencias" count is still
// sent in full.
constexpr std::size_t kLinesListed = 1000;  // lines of one finding listed for the user

// Appends "name":value to a JSON object or array item, with a leading comma unless right after
// '{'. Callers therefore open the object before the first Field.
void Field(std::string& out, const char* name, const std::string& value) {
  out += out.back() == '{' ? "\"" : ",\"";
  out += name;
  out += "\":";
  // Bytes that are not UTF-8 are written as hex, so any line of the file still gives valid JSON.
  text::AppendJsonString(out, value, text::NonUtf8::ShowAsHex);
}

void Field(std::string& out, const char* name, long long value) {
  out += out.back() == '{' ? "\"" : ",\"";
  out += name;
  out += "\":" + std::to_string(value);
}

// An unknown format gives an empty word rather than failing.
const char* FormatWord(layout::Format format) {
  switch (format) {
    case layout::Format::N: return "numérico";
    case layout::Format::X: return "alfanumérico";
    case layout::Format::Date: return "data (AAAAMMDD)";
  }
  return "";
}

// Answers one of four states: "nenhuma" (no check in the session), "verificando" (with bytes read
// and total for progress), "falhou", or "pronto" (with counts and the groups). Only "pronto" lists
// the groups.
std::string StateJson(const FileCheck* check) {
  std::string out = "{";
  if (!check) {
    Field(out, "estado", "nenhuma");
    return out + "}";
  }
  const auto outcome = check->Outcome();
  if (!outcome) {
    Field(out, "estado", "verificando");
    Field(out, "nome", check->name());
    Field(out, "lidos", static_cast<long long>(check->BytesRead()));
    Field(out, "total", static_cast<long long>(check->FileSize()));
    return out + "}";
  }
  if (outcome->kind != checking::CheckOutcome::Kind::Checked) {
    Field(out, "estado", "falhou");
    Field(out, "nome", check->name());
    Field(out, "motivo", "O arquivo " + check->name() + " não pôde ser lido até o fim.");
    return out + "}";
  }
  const layout::Report& report = outcome->report;
  Field(out, "estado", "pronto");
  Field(out, "nome", check->name());
  Field(out, "linhas", report.lines);
  Field(out, "erros", report.Errors());
  Field(out, "avisos", report.Warnings());
  Field(out, "resumo", layout::Summary(report));
  // The total number of findings, which the page uses to ask for findings in batches of kBatch.
  Field(out, "achados", static_cast<long long>(report.problems.size()));
  out += ",\"grupos\":[";
  for (const checking::FindingGroup& group : outcome->groups) {
    out += out.back() == '[' ? "{" : ",{";
    Field(out, "regra", std::string(group.rule->name));
    Field(out, "gravidade", checking::SeverityWord(group.rule->severity));
    Field(out, "descricao", std::string(group.rule->words));
    Field(out, "achados", static_cast<long long>(group.problems.size()));
    Field(out, "linhas", group.lines);
    out += "}";
  }
  return out + "]}";
}

// The findings from the `from`-th on, in the order of the groups.
std::string FindingsJson(const checking::CheckOutcome& outcome, std::size_t from) {
  // Counts findings across the groups in group order and skips the first `from`. It sends at most
  // kBatch and sets "fim" once nothing remains. For 1200 findings, from=500 sends 500 and fim is
  // false (1000 < 1200), while from=1000 sends 200 and fim is true.
  std::string out = "{";
  Field(out, "desde", static_cast<long long>(from));
  out += ",\"achados\":[";
  std::size_t index = 0, sent = 0, total = 0;
  for (const checking::FindingGroup& group : outcome.groups) total += group.problems.size();
  // Stops going through groups once the batch is full. The inner break only leaves the current
  // group.
  for (std::size_t g = 0; g < outcome.groups.size() && sent < kBatch; ++g) {
    for (std::size_t p : outcome.groups[g].problems) {
      if (index++ < from) continue;
      if (sent == kBatch) break;
      ++sent;
      const layout::Problem& problem = outcome.report.problems[p];
      out += out.back() == '[' ? "{" : ",{";
      Field(out, "grupo", static_cast<long long>(g));
      Field(out, "linha", problem.line);
      Field(out, "gravidade", checking::SeverityWord(problem.severity));
      Field(out, "regra", problem.rule);
      Field(out, "registro", problem.register_type);
      Field(out, "campo", problem.field);
      Field(out, "rotulo", problem.field.empty() ? std::string() : layout::FieldLabel(problem.field));
      Field(out, "documento", checking::ReadableText(problem.document));
      Field(out, "mensagem", checking::ReadableText(problem.words));
      Field(out, "ocorrencias", problem.count);
      out += ",\"linhas\":[";
      for (std::size_t k = 0; k < problem.lines.size() && k < kLinesListed; ++k)
        out += (k ? "," : "") + std::to_string(problem.lines[k]);
      out += "]}";
    }
  }
  out += "]";
  out += from + sent >= total ? ",\"fim\":true" : ",\"fim\":false";
  return out + "}";
}

// When LayoutOf names no known register layout, "campos" is an empty array but the line's text is
// still answered.
std::string LineJson(long number, const std::string& line) {
  std::string out = "{";
  const std::string layout_name = layout::LayoutOf(line);
  Field(out, "numero", number);
  Field(out, "texto", checking::ReadableText(line));
  Field(out, "leiaute", layout_name);
  out += ",\"campos\":[";
  const auto& layouts = layout::RegisterLayouts();
  if (const auto it = layouts.find(layout_name); it != layouts.end()) {
    for (const layout::RegisterField& field : it->second) {
      out += out.back() == '[' ? "{" : ",{";
      Field(out, "nome", field.name);
      Field(out, "rotulo", layout::FieldLabel(field.name));
      Field(out, "inicio", static_cast<long long>(field.start));
      Field(out, "largura", static_cast<long long>(field.width));
      Field(out, "formato", FormatWord(field.format));
      out += "}";
    }
  }
  return out + "]}";
}

}  // namespace

// Only POSTs to the check and import pages have their bodies spooled to disk. The query string is
// cut off before the path is compared.
bool WebRoom::Spools(const http::Request& request) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  return request.method == "POST" && (path == "/web/verificar" || path == "/web/importar");
}

// Every request touches last_event, which keeps the session from being taken as idle. It also
// copies the check pointer under the lock, so the rest runs without the lock while the check stays
// alive.
void WebRoom::ServeCheck(const http::Request& request, const std::string& path, const Session& session,
                         const http::Respond& respond) {
  std::shared_ptr<FileCheck> check;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    session->last_event = std::chrono::steady_clock::now();
    check = session->check;
  }
  if (path == "/web/verificar" && request.method == "GET") {
    return respond(Page(200, Filled(Asset("verificar.html"), {{"menu", Menu(session->role, "verificar")},
                                                              {"usuario", HtmlEscaped(session->user)},
                                                              {"csrf", session->csrf}})));
  }
  if (path == "/web/verificar" && request.method == "POST") return StartCheck(request, session, respond);
  if (path == "/web/verificacao" && request.method == "GET")
    return respond(Json(200, StateJson(check.get())));
  // Every route below needs a finished, successful check. A running or failed one gets 404.
  const auto outcome = check ? check->Outcome() : nullptr;
  if (!outcome || outcome->kind != checking::CheckOutcome::Kind::Checked)
    return respond(Refused(404, "Não há verificação concluída nesta sessão."));
  if (path == "/web/verificacao/achados" && request.method == "GET") {
    const std::string from = QueryField(request, "desde");
    std::size_t index = 0;
    try {
      // A missing "desde" starts from the first finding. Text that stoul cannot parse is refused
      // with 400.
      index = from.empty() ? 0 : std::stoul(from);
    } catch (const std::exception&) {
      return respond(Refused(400, "desde é o número de um achado"));
    }
    return respond(Json(200, FindingsJson(*outcome, index)));
  }
  if (path == "/web/verificacao/linha" && request.method == "GET") {
    long number = 0;
    try {
      // An unparseable n becomes 0 and goes to check->Line like any other number.
      number = std::stol(QueryField(request, "n"));
    } catch (const std::exception&) {
      number = 0;
    }
    const auto line = check->Line(number);
    if (!line) return respond(Refused(404, "O arquivo não tem a linha pedida."));
    return respond(Json(200, LineJson(number, *line)));
  }
  if (path == "/web/verificacao.csv" && request.method == "GET") {
    http::Response r;
    r.content_type = "text/csv; charset=utf-8";
    r.body = checking::FindingsCsv(outcome->report, outcome->groups);
    // The CSV is sent as a download, and the no-store header keeps the findings out of any cache.
    r.headers = {{"Content-Disposition", "attachment; filename=\"achados.csv\""},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Cache-Control", "no-store"}};
    return respond(std::move(r));
  }
  respond(NotFound());
}

void WebRoom::StartCheck(const http::Request& request, const Session& session, const http::Respond& respond) {
  // Starting a check changes the session's state, so the request must repeat the session's CSRF
  // token.
  if (!CarriesKey(request, session->csrf)) return respond(Refused(403, "Pedido sem a chave da sessão."));
  std::string name = QueryField(request, "arquivo"), path;
  std::shared_ptr<const void> keep;
  if (!name.empty()) {
    // One of the user's own files, by its plain name.
    path = (fs::path(FolderOf(session->user)) / name).string();
    std::error_code error;
    // The name must pass IsSafeFileName, contain no '/', and be a regular file in the user's own
    // folder.
    if (!wire::IsSafeFileName(name) || name.find('/') != std::string::npos ||
        !fs::is_regular_file(path, error))
      return respond(Refused(404, "O arquivo " + name + " não está entre os seus arquivos."));
  } else {
    name = QueryField(request, "nome");
    if (name.empty() || !request.spooled_body)
      return respond(Refused(400, "Escolha um arquivo para verificar."));
    path = request.spooled_body->path();
    // Holding the spooled body keeps its file on disk for as long as the check reads it.
    keep = request.spooled_body;
  }
  std::string problem;
  try {
    // An empty answer means the file looks like a magnetic file. A read error turns into the same
    // kind of refusal as a bad file.
    problem = checking::NotMagneticFile(path);
  } catch (const std::exception&) {
    problem = "o arquivo não pode ser lido";
  }
  if (!problem.empty()) return respond(Refused(400, "O arquivo " + name + ": " + problem + "."));
  // The slot is counted before the test, so two requests arriving with three checks running cannot
  // both get through. With four running, fetch_add returns 4, the increment is undone, and the
  // answer is 503.
  if (checks_running_.fetch_add(1) >= kMostChecks) {
    --checks_running_;
    return respond(Refused(503, "O servidor já verifica " + std::to_string(kMostChecks) +
                                    " arquivos; tente de novo em instantes."));
  }
  // The callback frees the slot when the check ends, however it ends.
  auto check = std::make_shared<FileCheck>(name, path, std::move(keep), [this] { --checks_running_; });
  std::shared_ptr<FileCheck> replaced;
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    // Only one check per session is kept: a new one replaces the previous one.
    replaced = std::exchange(session->check, check);
  }
  replaced.reset();  // stops the check it had, outside the session's lock
  // Answers 202 with the check's state as it stands, and the page then polls /web/verificacao for
  // progress.
  respond(Json(202, StateJson(check.get())));
}

}  // namespace server::web
