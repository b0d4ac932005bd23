// mag-export: the batch front-end of the magnetic-file screen. It opens the
// screen headless, fills it field by field in tab order as a person would
// (type, leave the field, tick, pick), presses Export and prints every dialog
// the screen shows. Exit status: 0 after the success message, 1 when the
// screen stopped at a message of its own, 2 on any other error, 128 + the
// signal's number when SIGINT, SIGTERM or SIGHUP ended it.
#include <pthread.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "host/cli/batch_mode.h"
#include "host/cli/batch_run.h"
#include "host/cli/command_options.h"
#include "host/cli/export_options.h"
#include "host/cli/export_screen.h"
#include "host/cli/screen_filler.h"
#include "host/components/host_settings.h"
#include "host/components/messages.h"
#include "host/loader/package_host.h"
#include "host/net/credentials.h"
#include "host/net/http_transport.h"
#include "host/toolkit/application.h"
#include "host/toolkit/headless_dialogs.h"
#include "lib/console/portuguese_options.h"
#include "lib/console/read_secret.h"
#include "lib/console/reuse_freed_memory.h"
#include "lib/wire/registro_call.h"

namespace {

using cli::UsageError;

const char* KindWord(tk::DialogEvent::Kind kind) {
  switch (kind) {
    case tk::DialogEvent::Kind::Error: return "erro";
    case tk::DialogEvent::Kind::Information: return "informação";
    case tk::DialogEvent::Kind::Plain: return "mensagem";
    case tk::DialogEvent::Kind::PickOne:
    case tk::DialogEvent::Kind::PickMany: return "lista";
    default: return nullptr;
  }
}

// SIGINT, SIGTERM and SIGHUP end an export cleanly: the call in progress
// fails at once, the screen's error path removes the temporary file and
// tells the server to drop the lines it keeps, and the exit status is
// 128 + the signal's number.
std::atomic<int> interrupted_by{0};
std::atomic<bool> batch_patience{false};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "um sinal";
  }
}

class ProgressTransport;
std::mutex transport_mutex;
ProgressTransport* active_transport = nullptr;

// The server transport with a progress line on standard error while the
// pages of the file arrive (pages and lines so far); silent when standard
// error is not a terminal. Once a signal came, no call but the cancel goes out.
class ProgressTransport : public comp::IServerTransport {
 public:
  ProgressTransport() : show_(isatty(STDERR_FILENO) != 0) {
    std::lock_guard lock(transport_mutex);
    active_transport = this;
  }
  ~ProgressTransport() override {
    std::lock_guard lock(transport_mutex);
    if (active_transport == this) active_transport = nullptr;
  }
  void Connect(const std::string& host, int port, const std::string& name) override {
    inner_.Connect(host, port, name);
  }
  void Disconnect() override { inner_.Disconnect(); }
  void Interrupt() { inner_.Interrupt(); }
  wire::Variant Call(const std::string& method, std::vector<comp::CallArgument>& args) override {
    const auto stop = [] {
      throw comp::EServerError(std::string("Exportação interrompida por ") + SignalName(interrupted_by) +
                               ".");
    };
    if (interrupted_by && method != "CancelRegistro") stop();
    wire::Variant reply;
    try {
      reply = inner_.Call(method, args);
    } catch (const std::exception&) {
      if (interrupted_by && method != "CancelRegistro") stop();
      throw;
    }
    if (!show_ || method != wire::kGetRegistro || reply.kind() != wire::Variant::Kind::Array) return reply;
    const auto page = wire::DecodeRegistroReply(reply.AsArray());
    if (!page) return reply;
    ++pages_;
    lines_ += static_cast<long>(page->lines->rows.size());
    std::cerr << "\rmag-export: " << pages_ << (pages_ == 1 ? " página, " : " páginas, ") << lines_
              << " linhas" << std::flush;
    if (!page->more) std::cerr << "\n";
    return reply;
  }

 private:
  net::HttpTransport inner_;
  bool show_;
  long pages_ = 0;
  long lines_ = 0;
};

// SIGINT, SIGTERM and SIGHUP are taken by one thread of their own, so that
// no other thread is ever cut short by them; blocked before any other
// thread starts.
void WatchSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) return;
    interrupted_by = signal;
    {
      std::lock_guard lock(transport_mutex);
      if (active_transport) active_transport->Interrupt();
    }
    cli::SignalRuns(signal);
    // A second signal, or an export that does not wind down, ends the
    // process at once; the next export into the directory removes what
    // it left.
    // A batch waits longer than its runs do, to write its report after them.
    const timespec patience{batch_patience ? 30 : 10, 0};
    sigtimedwait(&signals, nullptr, &patience);
    cli::SignalRuns(SIGKILL);
    _exit(128 + signal);
  }).detach();
}

// The host's settings, with what the options say over them, and where the
// password of server.user comes from.
void ApplySettings(const cli::CommandOptions& o) {
  comp::Settings().LoadFile(o.settings);
  if (!o.server.empty()) {
    const auto colon = o.server.rfind(':');
    if (colon == std::string::npos) throw UsageError("--server: informe HOST:PORTA");
    comp::Settings().Override("server.host", o.server.substr(0, colon));
    comp::Settings().Override("server.port", o.server.substr(colon + 1));
    comp::WebPort();  // a bad port is an error of the options
  }
  if (!o.database.empty()) comp::Settings().Override("database.url", o.database);
  // The password of server.user: MAG_PASSWORD, or asked once on the
  // terminal; never an option (a command line is seen by every user).
  net::SetPasswordSource([](const std::string& user, bool again) -> std::optional<std::string> {
    if (const char* given = std::getenv("MAG_PASSWORD"); given && !again) return std::string(given);
    if (isatty(STDIN_FILENO) == 0) return std::nullopt;
    const std::string prompt = "Senha de " + user + " no servidor de aplicação: ";
    return console::ReadSecret(prompt.c_str());
  });
}

int RunBatch(const cli::CommandOptions& o) {
  cli::RefuseSingleFileOptions(o);
  // The password is asked once, here; each file's run takes it from its
  // environment.
  const std::string user = comp::Settings().Get("server.user", "");
  if (!user.empty() && !std::getenv("MAG_PASSWORD")) {
    if (const auto password = net::SessionPassword(user)) setenv("MAG_PASSWORD", password->c_str(), 1);
  }
  batch_patience = true;
  return cli::RunBatchMode(o, interrupted_by);
}

// One file: the screen filled, Export pressed, every dialog printed.
int RunSingle(const cli::CommandOptions& o) {
  tk::HeadlessDialogs dialogs;
  std::string last_information;
  bool error_shown = false;
  dialogs.OnEvent = [&](const tk::DialogEvent& e) {
    if (const char* word = KindWord(e.kind)) std::cout << word << ": " << e.text << std::endl;
    if (e.kind == tk::DialogEvent::Kind::Information) last_information = e.text;
  };
  tk::Application().ExceptionShown.Connect([&](const std::string&) { error_shown = true; });
  if (!o.written.empty()) {
    tk::Application().FileWritten.Connect([&o](const std::string& path) {
      std::ofstream note(o.written, std::ios::trunc);
      note << path << "\n";
    });
  }
  host::PackageHost host(dialogs, [] { return std::make_unique<ProgressTransport>(); });
  tk::TForm* form = cli::OpenExportForm(host, o.package);
  if (!form) return 2;  // the package said why
  const cli::ExportScreen screen(*form);
  const std::string success = screen.msgPadrao.Msg("Sucess");
  cli::ScreenFiller filler(screen, dialogs);
  const bool completed = filler.Run(o);
  host.Unload();
  if (completed && last_information == success) return 0;
  if (const int signal = interrupted_by) {
    std::cerr << "mag-export: interrompido por " << SignalName(signal)
              << "; nenhum arquivo parcial ficou no diretório\n";
    return 128 + signal;
  }
  return error_shown ? 2 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  console::ReuseFreedMemory();
  cli::CommandOptions o;
  CLI::App app{"mag-export: preenche a tela do arquivo magnético sem janela e pressiona Exportar"};
  console::SpeakPortuguese(app, "mag-export");
  cli::AddCommandOptions(app, o);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help ends well; any other error of the options is status 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  WatchSignals();
  try {
    ApplySettings(o);
    return o.Batch() ? RunBatch(o) : RunSingle(o);
  } catch (const std::exception& e) {
    std::cerr << "mag-export: " << e.what() << "\n";
    return 2;
  }
}
