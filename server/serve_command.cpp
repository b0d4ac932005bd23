/*
 * Registers the server's command-line options and runs the server from them. Serve first settles
 * derived settings and refuses unsafe or inconsistent setups with exit code 2. It then migrates
 * the database and loads any demonstration data through a session that closes before serving. Next
 * it blocks SIGINT and SIGTERM, builds the session pool, the methods and the HTTP server, binds,
 * and tells the service manager it is ready. It serves until a waiting thread takes a signal and
 * stops the server; a failure thrown on the way ends it with exit code 1.
 */
#include "server/serve_command.h"

#include <malloc.h>
#include <pthread.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "lib/console/portuguese_options.h"
#include "lib/sql/session.h"
#include "server/auth/users.h"
#include "server/db/schema.h"
#include "server/demo/demo_data.h"
#include "server/rpc/http_server.h"
#include "server/service_notice.h"

namespace server {

void AddServeOptions(CLI::App& app, ServeOptions& o) {
  // The config file sets the same options by their long names, so every option below can be given
  // there as well as on the command line.
  app.set_config("--config", "", "lê as opções de um arquivo de linhas 'opção = valor' (TOML ou INI)");
  app.add_option("--database", o.config.database, "URL do banco: sqlite:<caminho>")->capture_default_str();
  app.add_option("--listen", o.config.listen, "endereço em que escutar")->capture_default_str();
  // With 0 the system picks the port; Bind returns the one chosen, and that is the port the
  // startup line prints.
  app.add_option("--port", o.config.port, "porta em que escutar (0: qualquer porta livre)")
      ->capture_default_str()
      ->check(console::Between(0, 65535));
  app.add_option("--output-dir", o.config.output_dir,
                 "pasta, nas máquinas dos usuários, em que a tela grava o arquivo (padrão: esta pasta)");
  app.add_flag("--keep-latin1", o.keep_latin1,
               "grava as letras acentuadas em ISO-8859-1 em vez de ASCII sem acentos");
  app.add_option("--request-ttl", o.config.request_ttl,
                 "segundos até que um pedido de arquivo abandonado seja descartado")
      ->capture_default_str()
      ->check(console::Positive());
  // The accepted range runs from 1024 bytes to 1 << 30, that is 1,073,741,824 bytes.
  app.add_option("--max-body", o.config.max_body, "maior corpo de pedido aceito, em bytes")
      ->capture_default_str()
      ->check(console::Between(1024, 1 << 30));
  app.add_option("--max-import-body", o.config.max_import_body,
                 "maior arquivo enviado a /v1/import, em bytes (gravado em disco enquanto chega)")
      ->capture_default_str();
  app.add_option("--threads", o.config.threads, "threads de trabalho")
      ->capture_default_str()
      ->check(console::Between(1, 256));
  app.add_option("--max-builds", o.config.max_builds,
                 "arquivos montados ao mesmo tempo; os demais esperam a vez")
      ->capture_default_str()
      ->check(console::Between(1, 256));
  // 0 is replaced in Serve by the number of processors, at least 1.
  app.add_option("--build-threads", o.config.build_threads,
                 "grupos de registros de um arquivo montados ao mesmo tempo (0: um por processador)")
      ->capture_default_str()
      ->check(console::Between(0, 64));
  app.add_option("--request-timeout", o.config.request_timeout,
                 "segundos que um pedido pode levar para chegar, cabeçalhos e corpo")
      ->capture_default_str()
      ->check(console::Between(1, 3600));
  app.add_option("--idle-timeout", o.config.idle_timeout,
                 "segundos que uma conexão mantida pode esperar pelo pedido seguinte")
      ->capture_default_str()
      ->check(console::Between(1, 86400));
  app.add_option("--max-connections", o.config.max_connections, "conexões abertas ao mesmo tempo")
      ->capture_default_str()
      ->check(console::Between(1, 100000));
  app.add_option("--max-connections-per-address", o.config.max_connections_per_address,
                 "conexões abertas ao mesmo tempo de um mesmo endereço de cliente")
      ->capture_default_str()
      ->check(console::Between(1, 100000));
  app.add_option(
         "--max-stored-lines", o.config.max_stored_lines,
         "linhas de exportações inacabadas guardadas no banco, além das quais nenhum arquivo novo começa")
      ->capture_default_str()
      ->check(console::Positive());
  app.add_flag("--init-demo", o.init_demo, "carrega os dados de demonstração num banco vazio e então serve");
  app.add_option("--demo-volume", o.volume,
                 "carrega também uma empresa de volume (\"90\") com este número de notas de 5 linhas")
      ->check(console::NotNegative());
  app.add_option("--demo-companies", o.companies,
                 "carrega também este número de empresas de volume (\"10\", \"11\" …), cada uma com "
                 "--demo-company-notes notas")
      ->check(console::Between(0, 50));
  app.add_option("--demo-company-notes", o.company_notes, "notas de 5 linhas de cada uma de --demo-companies")
      ->capture_default_str()
      ->check(console::Positive());
  app.add_flag("--migrate-only", o.migrate_only, "põe o esquema em dia (e carrega os dados pedidos) e sai");
  app.add_flag("-v,--verbose", o.verbose, "registra cada chamada na saída de erros");
  app.add_option("--users", o.config.users_file,
                 "o arquivo dos usuários (mag-server user add): toda chamada, salvo o aperto de mão, "
                 "diz o seu usuário");
  app.add_flag("--web", o.config.web.enabled,
               "serve também a tela no navegador, em /web (pede --users: todo navegador entra com usuário "
               "e senha)");
  app.add_option(
      "--web-files", o.config.web.files,
      "pasta em que cada usuário do navegador tem a sua pasta de arquivos (padrão: ./arquivos-web)");
  app.add_option("--web-sessions", o.config.web.sessions,
                 "telas abertas no navegador ao mesmo tempo, ao todo")
      ->capture_default_str()
      ->check(console::Between(1, 1000));
  app.add_option("--web-sessions-per-user", o.config.web.sessions_per_user,
                 "telas que um mesmo usuário pode ter abertas no navegador")
      ->capture_default_str()
      ->check(console::Between(1, 100));
  app.add_option("--web-idle-minutes", o.config.web.idle_minutes,
                 "minutos sem uso após os quais a sessão do navegador termina")
      ->capture_default_str()
      ->check(console::Between(1, 24 * 60));
  app.add_option("--web-host", o.config.web.host_binary,
                 "o programa da tela do navegador (padrão: mag-web-host ao lado do mag-server)");
  app.add_option("--web-batch", o.config.web.batch_binary,
                 "o lote que faz o mês do escritório (padrão: mag-export ao lado do mag-server)");
  app.add_option("--web-assets", o.config.web.assets,
                 "a pasta das páginas do navegador (padrão: ../share/mag04200/web ao lado do mag-server)");
  // Tests see the idle timeout end a session in seconds.
  app.add_option("--test-web-idle-seconds", o.config.web.idle_seconds)->group("");
  // Tests hold a build at its end with it, instead of counting on a slow machine.
  app.add_option("--test-build-gate", o.config.build_gate)->group("");
  // Consulted only when the listen address is not loopback and no users file is given.
  app.add_flag("--insecure-open", o.config.insecure_open,
               "serve um endereço fora do loopback sem usuários: quem o alcançar lê todas as empresas");
}

namespace {

// Whether the server would listen on this machine only.
bool Loopback(const std::string& listen) {
  return listen == "127.0.0.1" || listen == "::1" || listen == "localhost" || listen.rfind("127.", 0) == 0;
}

}  // namespace

int Serve(ServeOptions o) {
  // Every worker thread would otherwise keep its own heap sized for the
  // largest page it ever served; one shared heap keeps the server's memory
  // the size of a page, whatever the size of the file.
  mallopt(M_ARENA_MAX, 1);
  o.config.encoding = o.keep_latin1 ? TextEncoding::Latin1 : TextEncoding::Ascii;
  if (o.config.build_threads == 0)
    o.config.build_threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (o.config.output_dir.empty()) o.config.output_dir = std::filesystem::current_path().string();
  // A file name can then be appended directly: "/srv/out" becomes "/srv/out/". back() is read only
  // after an empty value was replaced by the current directory.
  if (o.config.output_dir.back() != '/') o.config.output_dir += '/';

  // Fiscal data of an office's clients is not to be open on a network: a
  // server reachable from other machines asks who is calling.
  if (!Loopback(o.config.listen) && o.config.users_file.empty()) {
    // Exit code 2 marks a refused configuration, as against 1 for a failure while running.
    if (!o.config.insecure_open) {
      std::cerr << "mag-server: escutar em " << o.config.listen
                << " abre os dados fiscais a quem alcançar a porta: crie um arquivo de usuários\n"
                   "  mag-server user add --users /etc/mag/usuarios NOME administracao\n"
                   "e inicie com --users /etc/mag/usuarios (ou --insecure-open, se quiser mesmo um servidor "
                   "aberto)\n";
      return 2;
    }
    std::cerr
        << "mag-server: AVISO: servidor aberto em " << o.config.listen
        << " sem usuários (--insecure-open): qualquer um que alcance a porta lê e grava os dados fiscais\n";
  }
  if (o.config.web.enabled && o.config.users_file.empty()) {
    std::cerr << "mag-server: --web pede --users: todo navegador entra com usuário e senha\n";
    return 2;
  }
  if (!o.config.users_file.empty()) {
    try {
      // The users file is read here only to refuse, before anything starts, a file that ReadUsers
      // rejects or that holds no user; the list read is then dropped.
      const auto users = auth::ReadUsers(o.config.users_file);
      if (users.empty()) {
        std::cerr << "mag-server: o arquivo de usuários " << o.config.users_file << " não tem usuários\n";
        return 2;
      }
    } catch (const auth::UsersFileError& e) {
      std::cerr << "mag-server: " << e.what() << "\n";
      return 2;
    }
  }

  try {
    {
      // The session lives only in this block and closes before the pool opens its own sessions for
      // serving.
      auto session = sql::OpenSession(o.config.database);
      Migrate(*session);
      if (o.init_demo && LoadDemoData(*session)) std::cerr << "mag-server: demo data loaded\n";
      if (o.volume > 0) {
        LoadVolumeData(*session, o.volume);
        std::cerr << "mag-server: volume company 90 loaded with " << o.volume << " notes\n";
      }
      if (o.companies > 0) {
        LoadVolumeCompanies(*session, o.companies, o.company_notes);
        std::cerr << "mag-server: " << o.companies << " volume companies loaded with " << o.company_notes
                  << " notes each\n";
      }
      // The planner's statistics after a bulk load, and the rows marked
      // visible to every reader: without them the first exports of a large
      // volume run on plans made for empty tables, and their reads write
      // the visibility of every row they meet (the first export of
      // 10,000,000 lines took a fifth longer than the next).
      if ((o.init_demo || o.volume > 0 || o.companies > 0) && session->backend() == sql::Backend::PostgreSql)
        session->Execute("VACUUM (ANALYZE)");
    }
    // With --migrate-only, the schema and any requested loads are done and the process ends with 0
    // before listening.
    if (o.migrate_only) return 0;

    // Signals are taken by one thread so that the workers never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This must run before any thread below is created. A new thread inherits its creator's signal
    // mask, so every worker keeps both signals blocked and only the waiter's sigwait receives
    // them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that goes away mid-answer is an error of that write, not a
    // reason to end the process.
    std::signal(SIGPIPE, SIG_IGN);

    SessionPool sessions(o.config.database);
    Mag04200 methods(o.config, sessions);
    // A logged text may quote a client's values: no control character of
    // theirs can start a line of its own.
    methods.log = [](std::string line) {
      for (char& c : line) {
        // Bytes 0x00 to 0x1F and 0x7F become '?', so "a\nb" is logged as "a?b"; bytes from 0x80
        // up, as in UTF-8 letters, pass unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
      }
      std::cerr << "mag-server: " << line << std::endl;
    };
    HttpServer http(o.config, methods);
    if (o.verbose) http.log = [](const std::string& line) { std::cerr << "mag-server: " << line << "\n"; };
    // Bind comes before the ready notice, so the service manager hears READY=1 only once the port
    // is open.
    const int port = http.Bind();
    std::cout << "mag-server: listening on http://" << o.config.listen << ":" << port << std::endl;
    TellServiceManager("READY=1\nSTATUS=listening on " + o.config.listen + ":" + std::to_string(port));

    // The waiter takes signals and http by reference; both outlive it because it is joined before
    // Serve returns.
    std::thread waiter([&] {
      int signal = 0;
      // Blocks until SIGINT or SIGTERM arrives; http.Stop then makes http.Serve return on the main
      // thread.
      sigwait(&signals, &signal);
      TellServiceManager("STOPPING=1");
      http.Stop();
    });
    http.Serve();
    // If http.Serve returned without a signal, the waiter is still in sigwait. SIGTERM is in its
    // set, so this wakes it and lets the join finish; on the way it calls Stop once more.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::cerr << "mag-server: stopped\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mag-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace server
