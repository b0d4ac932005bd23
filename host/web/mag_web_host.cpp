// mag-web-host: the screen MAG04200 for one browser. The server that serves
// the browser starts one of these per session and relays its lines
// (screen_protocol.h): the package runs here, driven through the toolkit as
// the desktop drives it, and a crash or hang of one session touches no other.
#include <iostream>
#include <optional>
#include <string>

#include "host/components/host_settings.h"
#include "host/loader/package_host.h"
#include "host/net/http_transport.h"
#include "host/toolkit/application.h"
#include "host/web/stdio_channel.h"
#include "host/web/web_dialogs.h"
#include "host/web/web_session.h"

namespace {

void Usage(std::ostream& out) {
  out << "uso: mag-web-host [--package CAMINHO] [--settings ARQUIVO] [--set CHAVE=VALOR]... "
         "[--password-line]\n"
         "Abre a tela MAG04200 para um navegador: recebe os eventos da tela na entrada padrão e\n"
         "responde o que a tela mostra na saída padrão, uma linha JSON por mensagem.\n"
         "  --package CAMINHO   o pacote a carregar (padrão: ../lib/Pkg_mag04200.so ao lado do programa)\n"
         "  --settings ARQUIVO  as configurações do host\n"
         "  --set CHAVE=VALOR   muda uma configuração (server.host, server.port, server.user, database.url, "
         "...)\n"
         "  --token-line        a primeira linha da entrada é a chave da sessão do navegador, que as "
         "chamadas\n"
         "                      ao servidor apresentam (server.token); nunca na linha de comando\n";
}

// These are the command-line choices. The package path is DefaultPackagePath() unless --package
// names another.
struct Options {
  std::string package = host::PackageHost::DefaultPackagePath();
  std::optional<std::string> settings_file;
  bool token_line = false;
};

// The options, or the exit status when the process is to end.
std::optional<int> Parse(int argc, char** argv, Options& options) {
  // Each --set is applied to the settings at once, during parsing. A bad or unknown option throws
  // invalid_argument, which main turns into the usage on standard error and status 2. --help
  // prints the usage on standard output and returns 0.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as this option's value and moves i past it, so "--package x" uses
    // two entries.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " precisa de um valor");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h" || arg == "--ajuda") {
      Usage(std::cout);
      return 0;
    } else if (arg == "--package") {
      options.package = value();
    } else if (arg == "--settings") {
      options.settings_file = value();
    } else if (arg == "--token-line") {
      options.token_line = true;
    } else if (arg == "--set") {
      const std::string pair = value();
      const auto eq = pair.find('=');
      if (eq == std::string::npos)
        throw std::invalid_argument("--set recebe CHAVE=VALOR, não '" + pair + "'");
      comp::Settings().Override(pair.substr(0, eq), pair.substr(eq + 1));
    } else {
      throw std::invalid_argument("opção desconhecida: " + arg);
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (const auto status = Parse(argc, argv, options)) return *status;
  } catch (const std::exception& e) {
    std::cerr << "mag-web-host: " << e.what() << "\n";
    Usage(std::cerr);
    return 2;
  }
  try {
    // The token is read before the channel is made, so it is the first line of standard input and
    // never reaches the session's loop. Input that ends before it exits with status 2.
    if (options.settings_file) comp::Settings().LoadFile(*options.settings_file);
    if (options.token_line) {
      std::string token;
      if (!std::getline(std::cin, token)) return 2;
      comp::Settings().Override("server.token", token);
    }
    // The channel is declared first so that it is destroyed last. The session's destructor waits
    // for the file-check threads, and those threads send through the channel.
    web::StdioChannel channel;
    web::WebDialogs dialogs(channel);
    web::WebSession session(channel);
    dialogs.BeforeDialog = [&session] { session.FlushChanges(); };
    dialogs.SendWholeForm = [&session] { session.SendWholeForm(); };
    host::PackageHost host(dialogs, net::HttpTransportFactory());
    host.Load(options.package);
    host.IniProc();
    // Sends whatever IniProc left: a whole "form" line for a newly watched form, "closed" if the
    // form already went, or nothing when there is no form.
    session.Flush();
    std::string line;
    while (session.Open() && !dialogs.Ended() && channel.Receive(line)) session.Handle(line);
    // Sends a "closed" line that is still pending. When Handle already sent it, closed_ is false
    // and form_ is null, so nothing goes out.
    if (!session.Open()) session.Flush();
    host.Unload();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mag-web-host: " << e.what() << "\n";
    return 2;
  }
}
