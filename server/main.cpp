// mag-server: the application server of the magnetic-file screen. Without a
// subcommand it serves; the subcommands bring a company's documents in.
#include <CLI/CLI.hpp>

#include "lib/console/portuguese_options.h"
#include "lib/console/reuse_freed_memory.h"
#include "server/import/import_command.h"
#include "server/office/backup_commands.h"
#include "server/office/correction_commands.h"
#include "server/office/office_commands.h"
#include "server/serve_command.h"

namespace {

// Help texts shared by the subcommands that take the same option; --database is the connection URL
// for SQLite or PostgreSQL.
constexpr const char* kDatabase = "URL do banco: sqlite:<caminho> ou postgresql://...";
constexpr const char* kLog = "arquivo a que se juntam os detalhes de uma falha do banco";
constexpr const char* kVerbose = "os detalhes de uma falha do banco na saída de erros";

}  // namespace

int main(int argc, char** argv) {
  console::ReuseFreedMemory();
  CLI::App app{"mag-server: o servidor de aplicação da tela do arquivo magnético (Mag04200.rdmArqMag)"};
  // The fiscal user reads the help and the option errors in Portuguese; the
  // log stays in English for whoever operates the server.
  console::SpeakPortuguese(app, "mag-server");
  // The serve options belong to the top-level app itself, so a run without any subcommand serves
  // with them.
  server::ServeOptions serve;
  server::AddServeOptions(app, serve);
  // Bringing a company's documents in: authorised XML files, directories
  // and zip archives of them.
  server::import::ImportOptions import_options;
  // Of the import subcommand's options, database, company, registration and at least one path are
  // required; book, log, corrections and verbose may be left out.
  CLI::App* import = app.add_subcommand(
      "import", "importa os XML autorizados de NF-e, NFC-e e CT-e (e os seus cancelamentos) de uma empresa");
  import->add_option("--database", import_options.database, kDatabase)->required();
  import->add_option("--company", import_options.company, "código da empresa (CDEMPRESA)")->required();
  import->add_option("--registration", import_options.registration, "inscrição estadual (CDINSCESTA)")
      ->required();
  import->add_option("--book", import_options.book, "livro magnético (CDLIVROMAG) dado aos documentos");
  import->add_option("--log", import_options.log, kLog);
  import->add_option(
      "--correcoes", import_options.corrections,
      "CSV de correções da outra parte dos documentos recusados (chave;campo;valor;motivo; campo "
      "inscricao-parte, cnpj-parte ou uf-parte)");
  import->add_flag("-v,--verbose", import_options.verbose, kVerbose);
  import
      ->add_option("arquivos", import_options.paths,
                   "arquivos XML, pastas (lidas com as subpastas), arquivos zip")
      ->required();
  // Merging another system's magnetic file: its printers' days, consumer
  // documents and products.
  server::import::ImportOptions merge_options;
  // import-file reuses ImportOptions: it also fills with_notes, and its single path goes into the
  // same paths vector RunImportFile reads.
  CLI::App* merge = app.add_subcommand(
      "import-file",
      "incorpora o arquivo magnético de outro sistema (registros 60, 61, 61R e 75) de uma empresa");
  merge->add_option("--database", merge_options.database, kDatabase)->required();
  merge->add_option("--company", merge_options.company, "código da empresa (CDEMPRESA)")->required();
  merge->add_option("--registration", merge_options.registration, "inscrição estadual (CDINSCESTA)")
      ->required();
  merge->add_flag("--notes", merge_options.with_notes,
                  "incorpora também as notas dos registros 50, 51, 53 e 54");
  merge->add_option("--book", merge_options.book, "livro magnético (CDLIVROMAG) dado às notas");
  merge->add_option("--log", merge_options.log, kLog);
  merge->add_flag("-v,--verbose", merge_options.verbose, kVerbose);
  // expected(1) limits the paths vector to one value, so each run merges exactly one file.
  merge->add_option("arquivo", merge_options.paths, "o arquivo magnético")->required()->expected(1);
  // The users of an office's server.
  server::UserOptions user_options;
  // user needs exactly one of add, del or list. All three need --users, and add and del share the
  // name field of UserOptions.
  CLI::App* user = app.add_subcommand("user", "os usuários do servidor do escritório e os seus papéis");
  user->require_subcommand(1);
  CLI::App* user_add = user->add_subcommand("add", "inclui um usuário (ou lhe dá nova senha e novo papel)");
  CLI::App* user_del = user->add_subcommand("del", "exclui um usuário");
  CLI::App* user_list = user->add_subcommand("list", "lista os usuários e os seus papéis");
  for (CLI::App* command : {user_add, user_del, user_list})
    command->add_option("--users", user_options.users_file, "o arquivo dos usuários")->required();
  user_add->add_option("nome", user_options.name, "o nome do usuário")->required();
  user_add->add_option("papel", user_options.role, "consulta, importacao ou administracao")->required();
  user_del->add_option("nome", user_options.name, "o nome do usuário")->required();
  // Who did what.
  std::string audit_database, audit_since;
  // audit keeps its values in plain locals; --desde is optional and is passed as given, empty when
  // absent.
  CLI::App* audit =
      app.add_subcommand("audit",
                         "o registro das exportações, importações, incorporações, cancelamentos e "
                         "entradas recusadas");
  audit->add_option("--database", audit_database, kDatabase)->required();
  audit->add_option("--desde", audit_since, "a partir deste dia (AAAA-MM-DD)");
  // The corrections of the documents' parties.
  server::CorrectionOptions correction_options;
  // One subcommand both lists and removes: a non-empty --remover selects removal. Removal also
  // needs --empresa, --inscricao and a valid --campo, and RemoveCorrection checks these rather
  // than the parser.
  CLI::App* corrections = app.add_subcommand(
      "correcoes", "lista as correções da outra parte dos documentos, ou remove uma (fica na auditoria)");
  corrections->add_option("--database", correction_options.database, kDatabase)->required();
  corrections->add_option("--empresa", correction_options.company, "só as desta empresa (CDEMPRESA)");
  corrections->add_option("--inscricao", correction_options.registration,
                          "a inscrição estadual (CDINSCESTA) da correção a remover");
  corrections->add_option("--desde", correction_options.since, "as feitas a partir deste dia (AAAA-MM-DD)");
  corrections->add_option(
      "--remover", correction_options.remove,
      "remove a correção do documento desta chave de acesso (ou modelo|série|número|data)");
  corrections->add_option("--campo", correction_options.field,
                          "o campo da correção a remover: inscricao-parte, cnpj-parte ou uf-parte");
  // The copies of the database and their restore.
  std::string backup_database, backup_dest;
  CLI::App* backup = app.add_subcommand(
      "backup", "grava uma cópia do banco enquanto o servidor trabalha (inteira ou nenhuma)");
  backup->add_option("--database", backup_database, kDatabase)->required();
  backup->add_option("destino", backup_dest, "o arquivo da cópia")->required();
  std::string restore_source, restore_database;
  // Defaults to false, so restore refuses a database that already holds data unless --substituir
  // is given.
  bool restore_replace = false;
  CLI::App* restore = app.add_subcommand("restore", "põe uma cópia de mag-server backup num banco");
  restore->add_option("copia", restore_source, "o arquivo da cópia")->required();
  restore->add_option("--database", restore_database, kDatabase)->required();
  restore->add_flag("--substituir", restore_replace,
                    "troca os dados de um banco que já os tem pelos da cópia");
  console::NameSubcommandsInPortuguese(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help ends well; any other error of the options is status 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  // Nested user commands are checked before the top-level ones. If more than one subcommand were
  // parsed, the first match in this order is the one that runs. Each handler's return value
  // becomes the exit status.
  if (user_add->parsed()) return server::AddUser(user_options);
  if (user_del->parsed()) return server::DeleteUser(user_options);
  if (user_list->parsed()) return server::ListUsers(user_options);
  if (audit->parsed()) return server::PrintAudit(audit_database, audit_since);
  // An empty --remover means the corrections are only listed.
  if (corrections->parsed())
    return correction_options.remove.empty() ? server::PrintCorrections(correction_options)
                                             : server::RemoveCorrection(correction_options);
  if (backup->parsed()) return server::Backup(backup_database, backup_dest);
  if (restore->parsed()) return server::Restore(restore_source, restore_database, restore_replace);
  if (import->parsed()) return server::import::RunImport(import_options);
  if (merge->parsed()) return server::import::RunImportFile(merge_options);
  // When no subcommand was parsed, the server runs with the top-level options.
  return server::Serve(serve);
}
