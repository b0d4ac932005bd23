/*
 * Binds the program's command-line options to a CommandOptions, through CLI11, and turns those
 * options back into arguments. RunArguments rebuilds the connection options that each run of a
 * batch receives; the batch code then adds each file's own options from its plan line.
 * RefuseSingleFileOptions applies to a batch and rejects any per-file option given on the command
 * line, since there the plan supplies those values. AddCommandOptions must run before parsing,
 * because the parsed values land in the CommandOptions it is given.
 */
#include "host/cli/command_options.h"

#include <CLI/CLI.hpp>

#include "host/cli/batch_run.h"
#include "host/components/host_settings.h"
#include "lib/console/portuguese_options.h"

namespace cli {

// Only the connection options are passed on, so every run reaches the same server, database and
// package as the batch itself.
std::vector<std::string> CommandOptions::RunArguments() const {
  // The settings path is always passed, even when it is only the default. For example, settings
  // "/x/host.ini" with no server, database or package gives {"--settings", "/x/host.ini"}.
  std::vector<std::string> arguments{"--settings", settings};
  // An empty value means the option was not given, so it is left out and the run falls back to the
  // host settings.
  if (!server.empty()) arguments.insert(arguments.end(), {"--server", server});
  if (!database.empty()) arguments.insert(arguments.end(), {"--database", database});
  if (!package.empty()) arguments.insert(arguments.end(), {"--package", package});
  return arguments;
}

void AddCommandOptions(CLI::App& app, CommandOptions& o) {
  // The path is assigned before the option is added, so capture_default_str on the settings option
  // shows it as the default in the help, and a run without --settings still uses it.
  o.settings = comp::HostSettings::DefaultPath();
  app.add_option("--server", o.server, "servidor de aplicação HOST:PORTA (padrão: as configurações do host)");
  app.add_option("--database", o.database, "URL do banco das consultas (padrão: as configurações do host)");
  app.add_option("--settings", o.settings, "o arquivo de configurações do host")->capture_default_str();
  app.add_option("--package", o.package, "o pacote a carregar (padrão: ao lado deste programa)");
  app.add_option("--tipo", o.tipo, "tipo de arquivo, p. ex. \"SINTEGRA\" ou \"DIEF - MA\"");
  app.add_option("--empresa", o.empresa, "código da empresa");
  app.add_option("--imposto", o.imposto, "código do imposto");
  app.add_option("--inscricao", o.inscricao, "inscrição estadual (ou municipal)");
  app.add_option("--inscricao-st", o.inscricao_st, "inscrição do substituto tributário");
  app.add_option("--livro", o.livro, "código do livro magnético");
  app.add_option("--pais", o.pais, "código do país");
  app.add_option("--estados", o.estados, "todos, ou siglas de estados separadas por vírgulas");
  app.add_option("--de", o.de, "primeiro mês, MM/AAAA");
  app.add_option("--ate", o.ate, "último mês, MM/AAAA");
  app.add_option("--versao", o.versao, "versão do convênio: 1, 2 ou 3");
  app.add_option("--finalidade", o.finalidade, "finalidade do arquivo: 1, 2, 3 ou 5");
  app.add_option("--nome", o.nome, "nome do arquivo");
  app.add_option("--registros", o.registros,
                 "itens de registro: 50,51,53,54,55,60,61,70,74,75,88ST,88SM ou todos");
  app.add_option("--inventario", o.inventario, "mês do inventário, MM/AAAA (marca a opção do inventário)");
  app.add_flag("--registro-88st", o.registro_88st, "marca a opção do registro 88 (substituição tributária)");
  // In a batch, --nome is the pattern for the files' names, which is why it is not refused below.
  app.add_option("--lote", o.lote,
                 "faz os arquivos de um plano CSV (cabeçalho empresa,inscricao,inscricao-st,tipo,de,ate,"
                 "finalidade,nome); --nome dá o padrão dos nomes")
      ->group("Lote");
  app.add_option(
         "--todas", o.todas,
         "faz o arquivo de cada inscrição com o mapa fiscal do mês MM/AAAA bloqueado, e um por estado "
         "de cada inscrição do substituto")
      ->group("Lote");
  // Positive rejects zero and negative counts at parsing time, before the batch starts.
  app.add_option("--paralelo", o.paralelo,
                 "arquivos feitos ao mesmo tempo (padrão: o que o servidor tem livre)")
      ->check(console::Positive())
      ->group("Lote");
  app.add_option("--relatorio", o.relatorio, "diretório de relatorio.csv e relatorio.html")->group("Lote");
  app.add_flag("--refazer", o.refazer, "regrava também os arquivos cujas linhas não mudaram")->group("Lote");
  app.add_flag("--so-plano", o.so_plano, "só nomeia e julga os arquivos do plano e os mostra, sem fazê-los")
      ->group("Lote");
  app.add_flag("--acompanhar", o.acompanhar,
               "uma linha JSON por arquivo na saída padrão: o plano antes de tudo, depois cada arquivo feito "
               "(o resumo vai para a saída de erros)")
      ->group("Lote");
  // A batch's run tells where it wrote its file.
  app.add_option(kWrittenOption, o.written)->group("");
}

void RefuseSingleFileOptions(const CommandOptions& o) {
  // Each entry pairs an option's name with its field, so an error can name the option the person
  // actually typed.
  const std::pair<const char*, const std::string*> single[] = {{"--empresa", &o.empresa},
                                                               {"--imposto", &o.imposto},
                                                               {"--inscricao", &o.inscricao},
                                                               {"--inscricao-st", &o.inscricao_st},
                                                               {"--livro", &o.livro},
                                                               {"--pais", &o.pais},
                                                               {"--estados", &o.estados},
                                                               {"--de", &o.de},
                                                               {"--ate", &o.ate},
                                                               {"--versao", &o.versao},
                                                               {"--registros", &o.registros},
                                                               {"--inventario", &o.inventario}};
  // The table's order decides which option is reported when several are given: --de together with
  // --empresa names --empresa.
  for (const auto& [option, value] : single) {
    if (!value->empty())
      throw UsageError(std::string(option) + ": num lote, cada arquivo tem o seu no plano");
  }
  // The flag is a bool rather than a string, so it is checked apart from the table.
  if (o.registro_88st) throw UsageError("--registro-88st: num lote, cada arquivo tem o seu no plano");
}

}  // namespace cli
