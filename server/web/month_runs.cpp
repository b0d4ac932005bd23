/*
 * Starts the export batch as a child process and reads its output over a socket. Each launch
 * writes settings, including a fresh token, into a private temporary folder. A plan is read to its
 * end on the calling thread. A month run becomes a MonthRun whose own thread gathers the output,
 * reaps the child and removes the private folder. MonthRuns holds the server's address for those
 * settings (SetServer must come before any launch), the tokens of plans in progress and the last
 * run. RequestOf maps a token the batch presents back to the request it was started with.
 */
#include "server/web/month_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "lib/text/json_string.h"
#include "server/web/child_process.h"
#include "server/web/web_forms.h"

namespace server::web {
namespace {

namespace fs = std::filesystem;

// Reads a batch's output to its end; its JSON lines into `lines`, the rest
// into `said`.
void Collect(int socket, const std::function<void(const std::string& line)>& line) {
  // Bytes wait in the buffer until a newline, so a line split across reads reaches the callback
  // whole: reads of "ab" then "c\nd" give "abc" at once and "d" only at the end.
  std::string buffer;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(socket, chunk, sizeof chunk);
    // End of file and a read error both end the collection.
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
    for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
      line(buffer.substr(0, end));
      buffer.erase(0, end + 1);
    }
  }
  // A last line with no newline is still handed on.
  if (!buffer.empty()) line(buffer);
}

int Reap(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // The exit code, or 128 plus the signal's number when a signal ended the child (SIGTERM gives
  // 143); -1 when waitpid fails.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string JsonText(const std::string& text) {
  std::string out;
  text::AppendJsonString(out, text, text::NonUtf8::ShowAsHex);
  return out;
}

std::string JsonArray(const std::vector<std::string>& objects) {
  std::string out = "[";
  for (const std::string& object : objects) out += (out.size() > 1 ? "," : "") + object;
  return out + "]";
}

}  // namespace

// The reader thread starts here and runs Read until the batch's output ends.
MonthRun::MonthRun(MonthRunRequest request, pid_t pid, int socket, std::string private_folder,
                   std::string token)
    : request_(std::move(request)),
      pid_(pid),
      socket_(socket),
      private_folder_(std::move(private_folder)),
      token_(std::move(token)),
      reader_([this] { Read(); }) {}

MonthRun::~MonthRun() {
  // SIGTERM ends a running batch so that its output ends; the join then waits for Read to reap it
  // and clean up.
  if (Running()) kill(pid_, SIGTERM);
  reader_.join();
}

void MonthRun::Read() {
  Collect(socket_, [this](const std::string& line) {
    std::lock_guard lock(mutex_);
    if (!line.empty() && line.front() == '{') {
      lines_.push_back(line);
    } else {
      said_ += line + "\n";
    }
  });
  // The child is reaped only after its output ended. The socket and the private folder holding the
  // token go before the run is marked ended.
  const int status = Reap(pid_);
  close(socket_);
  std::error_code ignored;
  fs::remove_all(private_folder_, ignored);
  std::lock_guard lock(mutex_);
  status_ = status;
  ended_ = true;
}

bool MonthRun::Running() const {
  std::lock_guard lock(mutex_);
  return !ended_;
}

// A token counts only while the run goes on, so an ended batch's token maps to no request.
bool MonthRun::Presents(const std::string& token) const { return Running() && SameSecret(token, token_); }

std::string MonthRun::StateJson() const {
  std::lock_guard lock(mutex_);
  std::string out = "{\"estado\":\"";
  out += ended_ ? "terminado" : "rodando";
  out += "\",\"titulo\":" + JsonText(request_.title) + ",\"usuario\":" + JsonText(request_.user);
  // The exit status exists only once the run ended.
  if (ended_) out += ",\"status\":" + std::to_string(status_);
  out += ",\"arquivos\":" + JsonArray(lines_) + ",\"saida\":" + JsonText(said_) + "}";
  return out;
}

// Only regular files directly in the run's folder, sorted by name; a folder that cannot be read
// gives an empty list.
std::vector<std::string> MonthRun::Files() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(request_.folder, error)) {
    std::error_code item_error;
    if (item.is_regular_file(item_error)) names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void MonthRuns::SetServer(const std::string& host, int port, const std::string& database) {
  std::lock_guard lock(mutex_);
  host_ = host;
  port_ = port;
  database_ = database;
}

MonthRuns::Started MonthRuns::Launch(const MonthRunRequest& request, const std::string& mode,
                                     const std::string& token) {
  std::string host, database;
  int port = 0;
  {
    std::lock_guard lock(mutex_);
    host = host_;
    port = port_;
    database = database_;
  }
  // Port 0 means SetServer has not run yet.
  if (port == 0) throw std::runtime_error("the server does not listen yet");
  // The settings name the batch's token: they go where only the server reads.
  std::string private_folder = (fs::temp_directory_path() / "mag-mes-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and makes the folder readable only by the server's user.
  if (!mkdtemp(private_folder.data())) throw std::runtime_error("cannot make a private folder for the batch");
  const std::string settings = private_folder + "/host.conf";
  {
    std::ofstream out(settings);
    out << "server.host = " << host << "\nserver.port = " << port << "\nserver.token = " << token
        << "\ndatabase.url = " << database << "\n";
    if (!out) throw std::runtime_error("cannot write the batch's settings");
  }
  chmod(settings.c_str(), 0600);
  std::vector<std::string> arguments = {binary_, "--settings", settings, mode};
  if (!request.plan.empty()) {
    const std::string plan = private_folder + "/plano.csv";
    std::ofstream(plan, std::ios::binary) << request.plan;
    arguments.insert(arguments.end(), {"--lote", plan});
  } else {
    arguments.insert(arguments.end(), {"--todas", request.month});
  }
  // Only a full run (--acompanhar) writes a report, into the run's own folder.
  if (mode == "--acompanhar")
    arguments.insert(arguments.end(), {"--relatorio", request.folder + "relatorio"});
  fs::create_directories(request.folder);
  chmod(request.folder.c_str(), 0700);
  try {
    // The batch works in the request's folder, with its standard error on the same socket as its
    // output.
    const Child child = StartChild(arguments, request.folder, true);
    return {child.pid, child.socket, private_folder};
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(private_folder, ignored);
    throw;
  }
}

std::vector<std::string> MonthRuns::Plan(const MonthRunRequest& request) {
  const std::string token = NewSecret();
  {
    // The token is known before the batch calls with it.
    std::lock_guard lock(mutex_);
    // The token must be known before the launch, since the batch calls back with it while it runs;
    // forget removes it on every path out.
    plans_.emplace_back(token, request);
  }
  const auto forget = [&] {
    std::lock_guard lock(mutex_);
    std::erase_if(plans_, [&](const auto& plan) { return plan.first == token; });
  };
  std::vector<std::string> lines;
  std::string said;
  int status = -1;
  try {
    const Started started = Launch(request, "--so-plano", token);
    Collect(started.socket, [&](const std::string& line) {
      if (!line.empty() && line.front() == '{') {
        lines.push_back(line);
      } else if (!line.empty()) {
        // Other non-empty lines are joined with spaces into one message for the user.
        said += (said.empty() ? "" : " ") + line;
      }
    });
    status = Reap(started.pid);
    close(started.socket);
    std::error_code ignored;
    fs::remove_all(started.private_folder, ignored);
  } catch (...) {
    forget();
    throw;
  }
  forget();
  // A failed exit or a plan with no files is refused with the batch's own words.
  if (status != 0 || lines.empty()) {
    // The batch's own words, without its program's name.
    const std::string prefix = "mag-export: ";
    // A rfind at position 0 tests only whether said starts with the prefix.
    if (said.rfind(prefix, 0) == 0) said.erase(0, prefix.size());
    throw MonthRefused(said.empty() ? "o plano não pôde ser feito" : said);
  }
  return lines;
}

std::shared_ptr<MonthRun> MonthRuns::Start(const MonthRunRequest& request, std::string& refusal) {
  // start_mutex_ keeps two starts from both finding no run going on. It is separate from mutex_
  // because Last and Launch take mutex_ themselves.
  std::lock_guard lock(start_mutex_);
  if (const auto last = Last(); last && last->Running()) {
    refusal = "o mês de " + last->request().title + " ainda está sendo feito (por " + last->request().user +
              "); espere que termine";
    return nullptr;
  }
  const std::string token = NewSecret();
  const Started started = Launch(request, "--acompanhar", token);
  auto run = std::make_shared<MonthRun>(request, started.pid, started.socket, started.private_folder, token);
  // mutex_ is held only to publish the new run, after the batch has started.
  std::lock_guard state(mutex_);
  last_ = run;
  return run;
}

std::shared_ptr<MonthRun> MonthRuns::Last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

std::optional<MonthRunRequest> MonthRuns::RequestOf(const std::string& token) const {
  std::lock_guard lock(mutex_);
  // Plans in progress are matched first, then the last run while it still goes on.
  for (const auto& [known, request] : plans_) {
    if (SameSecret(token, known)) return request;
  }
  if (last_ && last_->Presents(token)) return last_->request();
  return std::nullopt;
}

}  // namespace server::web
