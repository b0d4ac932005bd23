/*
 * Serves the /v1/import endpoint. It reads and checks the query, loads the informant establishment
 * from the database, and waits for the database turn on a session it keeps for itself. It then
 * places the spooled body in a scratch directory under the client's file name and opens a streamed
 * NDJSON answer. A magnetic file is merged; documents are imported, with one line per file. Each
 * path ends with a summary line and an audit record. Every refusal must be answered before
 * ImportAnswer is built, because that constructor has already sent the response head.
 */
#include "server/rpc/import_endpoint.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <variant>

#include "lib/sql/session.h"
#include "lib/wire/import_answer.h"
#include "server/import/dfe_store.h"
#include "server/import/import_run.h"
#include "server/import/register_merge.h"
#include "server/rpc/error_response.h"
#include "server/rpc/request_target.h"
#include "server/store/audit_log.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using import::ImportRefused;

// A file name of the client's, as a name in a directory of ours: its last
// part, without what a path could do; `fallback` when nothing is left.
std::string SafeName(const std::string& given, const std::string& fallback) {
  // Keeps only what follows the last slash or backslash, so "C:\docs\nota.xml" becomes "nota.xml"
  // and "a/b/" becomes empty.
  std::string name =
      given.substr(given.find_last_of("/\\") == std::string::npos ? 0 : given.find_last_of("/\\") + 1);
  for (char& c : name) {
    // Control characters, DEL and colons become underscores, so "nf:1" is stored as "nf_1".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':') c = '_';
  }
  // These names would denote the scratch directory itself or its parent, so the fallback is used
  // instead.
  if (name.empty() || name == "." || name == "..") return fallback;
  return name;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A directory of its own for one import, removed with it.
class ScratchDirectory {
 public:
  // mkdtemp fills in the XXXXXX in place, so the pattern becomes the path. An unset or empty
  // TMPDIR falls back to /tmp.
  ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mag-import-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory for the import");
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    // Removing with an error code keeps the destructor from throwing. The linked or copied body
    // goes with the directory.
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What the query of an import names.
struct ImportQuery {
  std::string company, registration, kind, book, file;
  bool notes = false;
  // The corrections of the documents' parties sent with them.
  std::vector<import::GivenCorrection> corrections;
  // An empty kind, like "documents", means documents; only the exact word "magnetic" selects a
  // merge.
  bool magnetic() const { return kind == "magnetic"; }
};

// The query, or the answer that refuses it.
std::variant<ImportQuery, http::Response> ReadQuery(const http::Request& request) {
  const auto query = TargetQuery(request.target);
  if (!query) return ErrorResponse(wire::ErrorKind::BadRequest, "o endereço tem um escape % quebrado");
  // A missing parameter reads as an empty string, so missing and empty are refused alike.
  const auto value = [&](const char* name) {
    const auto it = query->find(name);
    return it == query->end() ? std::string() : it->second;
  };
  ImportQuery q{value("company"),
                value("registration"),
                value("kind"),
                value("book"),
                value("file"),
                value("notes") == "1",
                {}};
  if (q.company.empty() || q.registration.empty()) {
    return ErrorResponse(wire::ErrorKind::BadArguments,
                         "/v1/import pede a empresa e a inscrição (?company=..&registration=..)");
  }
  // Only an empty kind, "documents" or "magnetic" gets past this check.
  if (!q.kind.empty() && q.kind != "documents" && !q.magnetic()) {
    return ErrorResponse(wire::ErrorKind::BadArguments,
                         "o tipo (kind) '" + q.kind + "' não é documents nem magnetic");
  }
  // The corrections are parsed before anything is imported, so a malformed list refuses the whole
  // import.
  if (const std::string csv = value("correcoes"); !csv.empty()) {
    std::istringstream in(csv);
    try {
      q.corrections = import::ReadCorrections(in);
    } catch (const import::CorrectionFileError& e) {
      return ErrorResponse(wire::ErrorKind::BadArguments,
                           std::string("as correções (correcoes): ") + e.what() + "; nada foi importado");
    }
  }
  // The body must have been spooled to disk and be non-empty. The front spools it because
  // IsImportRequest matches this path.
  if (!request.spooled_body || request.spooled_body->size() == 0)
    return ErrorResponse(wire::ErrorKind::BadArguments, "/v1/import recebe o arquivo no corpo do pedido");
  return q;
}

// The body's name as the client knows it, with the ending of what it holds
// (an XML document or a zip archive) when documents are brought in.
std::string BodyName(const http::Request& request, const ImportQuery& q) {
  std::string name = SafeName(q.file, q.magnetic() ? "arquivo.txt" : "documentos");
  if (q.magnetic()) return name;
  // The buffer starts zeroed, so a body shorter than four bytes, or one that cannot be opened, is
  // not taken as a zip and gets ".xml".
  char magic[4] = {};
  if (FILE* f = std::fopen(request.spooled_body->path().c_str(), "rb")) {
    [[maybe_unused]] const auto n = std::fread(magic, 1, sizeof magic, f);
    std::fclose(f);
  }
  // "PK\x03\x04" is the signature of a zip local file header. For example, a zip body named
  // "notas" becomes "notas.zip", while "notas.zip" is left unchanged.
  const bool zip = std::string(magic, 4) == std::string("PK\x03\x04", 4);
  if (zip && !EndsWith(name, ".zip")) name += ".zip";
  if (!zip && !EndsWith(name, ".xml")) name += ".xml";
  return name;
}

// One import answered: its lines streamed as they come, and what it did
// recorded in the audit, without a fiscal value.
class ImportAnswer {
 public:
  // The constructor responds at once with an open stream. From here on, a failure can only be
  // reported as a line on that stream, not as an HTTP status.
  ImportAnswer(sql::Session& session, const ImportQuery& q, std::string name, const CallerInfo& who,
               const std::function<void(const std::string&)>& log, const http::Respond& respond)
      : session_(session),
        q_(q),
        name_(std::move(name)),
        who_(who),
        log_(log),
        stream_(std::make_shared<http::Stream>()) {
    http::Response answer;
    answer.content_type = "application/x-ndjson";
    answer.stream = stream_;
    respond(std::move(answer));
  }
  // Closing in the destructor ends the stream on every way out of the serve functions, including
  // exceptions.
  ~ImportAnswer() { stream_->Close(); }

  // False once the client is gone.
  template <typename Line>
  bool Write(const Line& line) {
    return stream_->Write(wire::EncodeImportLine(line));
  }

  // A failed audit write is only logged; the client's answer goes on regardless.
  void Audit(const std::string& action, const std::string& outcome) {
    try {
      RecordAudit(session_, {{},
                             who_.user,
                             who_.address,
                             action,
                             "empresa " + q_.company + ", inscrição " + q_.registration + ", arquivo " +
                                 name_ + ": " + outcome});
    } catch (const sql::DatabaseError& e) {
      if (log_) log_("audit: the record of an import could not be written: " + e.detail());
    }
  }

  const std::string& name() const { return name_; }

 private:
  sql::Session& session_;
  // These are references, so the query, the caller and the log must outlive the answer. In
  // ServeImport they are locals and parameters that do.
  const ImportQuery& q_;
  const std::string name_;
  const CallerInfo& who_;
  const std::function<void(const std::string&)>& log_;
  std::shared_ptr<http::Stream> stream_;
};

// Another system's magnetic file merged: one line for the file, then the summary.
void ServeMerge(sql::Session& session, const import::Establishment& informant, const std::string& path,
                const ImportQuery& q, ImportAnswer& answer,
                const std::function<void(const std::string&)>& log) {
  const std::string& name = answer.name();
  try {
    // The text MergeMagneticFile returns becomes the summary's description.
    const std::string text = import::MergeMagneticFile(session, informant, path, q.notes);
    answer.Audit("mesclagem", "mesclado");
    answer.Write(wire::ImportFileLine{name, "merged", ""});
    answer.Write(wire::ImportSummaryLine{{{"files", 1}, {"merged", 1}, {"refused", 0}}, std::nullopt, text});
  } catch (const ImportRefused& e) {
    answer.Audit("mesclagem", "recusado");
    answer.Write(wire::ImportFileLine{name, "refused", e.what()});
    answer.Write(wire::ImportSummaryLine{{{"files", 1}, {"merged", 0}, {"refused", 1}},
                                         std::nullopt,
                                         std::string("recusado: ") + name + ": " + e.what() + "\n"});
  } catch (const sql::DatabaseError& e) {
    if (log) log("import: database error: " + e.detail());
    answer.Write(wire::ImportFileLine{name, "failed", std::string("erro do banco de dados: ") + e.what()});
  }
}

// Documents brought in: a line per file as it is done, then the summary.
void ServeDocuments(sql::Session& session, const import::Establishment& informant, const std::string& path,
                    const std::string& prefix, const ImportQuery& q, const CallerInfo& who,
                    ImportAnswer& answer, const std::function<void(const std::string&)>& log) {
  // Strips the scratch directory from a file's path, so "<scratch>/notas.xml" is shown as
  // "notas.xml".
  const auto shown = [&](const std::string& file) {
    return file.rfind(prefix, 0) == 0 ? file.substr(prefix.size()) : file;
  };
  try {
    import::DfeStore store(session, informant);
    // The corrections go to the store before the import, so it can apply them to the documents'
    // parties as they arrive.
    store.GiveCorrections(q.corrections, {who.user, who.address});
    import::ImportOutput output;
    bool client_gone = false;
    output.result = [&](const std::string& file, const char* outcome, const std::string& reason,
                        const wire::CorrectableParty* party) {
      wire::ImportFileLine line{shown(file), outcome, reason};
      if (party) line.party = *party;
      // A write that fails means the client is gone. go_on then returns false, so the import can
      // stop instead of working for nobody.
      if (!answer.Write(line)) client_gone = true;
    };
    output.go_on = [&] { return !client_gone; };
    output.log = [&](const std::string& line) {
      if (log) log("import: " + line);
    };
    // The import is given the single path of the body, whether it is an XML document or a zip
    // archive.
    const import::ImportSummary s = import::ImportDocuments(session, store, {path}, output);
    // The audit counts unchanged documents among the ignored ones, while the summary line reports
    // the two counts separately.
    answer.Audit("importacao", std::to_string(s.files) + " arquivos, " + std::to_string(s.imported) +
                                   " importados, " + std::to_string(s.updated) + " atualizados, " +
                                   std::to_string(s.cancelled) + " cancelados, " +
                                   std::to_string(s.ignored + s.unchanged) + " ignorados, " +
                                   std::to_string(s.refused) + " recusados");
    import::ImportSummary named = s;
    // Only the names in the summary are stripped of the scratch prefix; the counts are copied as
    // they are.
    if (!named.stopped.empty()) named.stopped = shown(named.stopped);
    for (std::string& link_name : named.skipped_links) link_name = shown(link_name);
    std::string text = import::DescribeSummary(named);
    // Each correction that matched no document adds a line to the summary text.
    for (const import::GivenCorrection& c : store.UnmetCorrections())
      text += import::UnmetWords("correcoes", c) + "\n";
    answer.Write(wire::ImportSummaryLine{{{"files", s.files},
                                          {"imported", s.imported},
                                          {"updated", s.updated},
                                          {"unchanged", s.unchanged},
                                          {"cancelled", s.cancelled},
                                          {"ignored", s.ignored},
                                          {"refused", s.refused},
                                          {"service_items", s.service_items}},
                                         named.stopped,
                                         text});
  } catch (const std::exception& e) {
    if (log) log(std::string("import: ") + e.what());
    answer.Write(wire::ImportFileLine{answer.name(), "failed", e.what()});
  }
}

}  // namespace

bool IsImportRequest(const http::Request& request) {
  // A target whose path has a broken escape becomes "" and so is not an import.
  return request.method == "POST" && TargetPath(request.target).value_or("") == "/v1/import";
}

void ServeImport(SessionPool& sessions, const http::Request& request, const http::Respond& respond,
                 const CallerInfo& who, const std::function<void(const std::string&)>& log) {
  const auto read = ReadQuery(request);
  if (const auto* refusal = std::get_if<http::Response>(&read)) return respond(*refusal);
  const ImportQuery& q = std::get<ImportQuery>(read);

  // The lease sits in an optional so it can be acquired inside the try block and still be used
  // after it.
  std::optional<SessionPool::Lease> session;
  import::Establishment informant;
  try {
    session.emplace(sessions.Acquire());
    // An establishment the database refuses is answered as bad arguments; a database failure is
    // answered as a server failure.
    informant = import::LoadEstablishment(**session, q.company, q.registration);
    informant.book = q.book;
  } catch (const ImportRefused& e) {
    return respond(ErrorResponse(wire::ErrorKind::BadArguments, e.what()));
  } catch (const sql::DatabaseError& e) {
    if (log) log("import: database error: " + e.detail());
    return respond(
        ErrorResponse(wire::ErrorKind::ServerFailure, std::string("erro do banco de dados: ") + e.what()));
  }
  // Another user's export or import holds the database: the import waits
  // its turn, as the command does. A session so set waits for good, so it
  // does not go back to the other requests.
  (*session)->WaitForTurn([](std::chrono::milliseconds) {});
  session->Retire();

  // The body under the client's own name, so that every line names its file
  // as the client knows it.
  ScratchDirectory scratch;
  const std::string name = BodyName(request, q);
  const std::string path = scratch.path() + "/" + name;
  // A hard link avoids copying a large body. When linking fails, for instance across file systems,
  // the body is copied instead.
  if (link(request.spooled_body->path().c_str(), path.c_str()) != 0) {
    std::error_code error;
    fs::copy_file(request.spooled_body->path(), path, error);
    if (error)
      return respond(
          ErrorResponse(wire::ErrorKind::ServerFailure, "o corpo do pedido não pôde ser lido de volta"));
  }
  // Constructing the answer sends the response head, so the body must already be in place.
  ImportAnswer answer(**session, q, name, who, log, respond);
  if (q.magnetic()) return ServeMerge(**session, informant, path, q, answer, log);
  // The prefix ends with a slash so that shown leaves bare names such as "notas.xml".
  ServeDocuments(**session, informant, path, scratch.path() + "/", q, who, answer, log);
}

}  // namespace server
