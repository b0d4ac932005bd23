// mag-host: the desktop application. A main window with the menu entry of
// the magnetic-file screen; the screen itself comes from its package.
#include <CLI/CLI.hpp>
#include <QApplication>
#include <QMessageBox>
#include <iostream>

#include "host/components/host_settings.h"
#include "host/loader/package_host.h"
#include "host/qt/main_window.h"
#include "lib/console/portuguese_options.h"
#include "lib/console/reuse_freed_memory.h"

int main(int argc, char** argv) {
  console::ReuseFreedMemory();
  QApplication application(argc, argv);
  QApplication::setStyle("Fusion");

  CLI::App cli{"mag-host: o aplicativo de mesa com a tela do arquivo magnético"};
  console::SpeakPortuguese(cli, "mag-host");
  // The defaults come from the settings and package classes. capture_default_str shows them in the
  // help text.
  std::string settings = comp::HostSettings::DefaultPath();
  std::string server, database, package = host::PackageHost::DefaultPackagePath();
  bool open = false;
  cli.add_option("--settings", settings, "o arquivo de configurações")->capture_default_str();
  cli.add_option("--server", server, "servidor de aplicação HOST:PORTA (em vez do das configurações)");
  cli.add_option("--database", database,
                 "banco das consultas, p. ex. sqlite:/caminho/banco (em vez do das configurações)");
  cli.add_option("--package", package, "o pacote da tela")->capture_default_str();
  cli.add_flag("--open", open, "abre a tela do arquivo magnético ao iniciar");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // cli.exit prints the help or the parse error and returns its code. A help request gives 0,
    // and any other parse failure ends with status 2.
    return cli.exit(e) == 0 ? 0 : 2;
  }

  try {
    // The settings file is read first, so the command-line values below override it.
    comp::Settings().LoadFile(settings);
    if (!server.empty()) {
      // The split is at the last colon. For example, "servidor:8080" gives host "servidor" and
      // port "8080", and a value without a colon is refused.
      const auto colon = server.rfind(':');
      if (colon == std::string::npos) throw std::runtime_error("--server espera HOST:PORTA");
      comp::Settings().Override("server.host", server.substr(0, colon));
      comp::Settings().Override("server.port", server.substr(colon + 1));
      // Reading the port back here means a port that ServerPort throws on is reported in the catch
      // below, with status 2, before any window opens.
      comp::Settings().ServerPort();
    }
    // Any failure in loading or overriding ends the program with status 2, and the message goes to
    // standard error.
    if (!database.empty()) comp::Settings().Override("database.url", database);
  } catch (const std::exception& e) {
    std::cerr << "mag-host: " << e.what() << "\n";
    return 2;
  }

  qtfront::MainWindow window(package, settings);
  window.show();
  // The window is shown before the screen is opened.
  if (open) window.OpenScreen();
  return QApplication::exec();
}
