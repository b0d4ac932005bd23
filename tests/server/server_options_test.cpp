// mag-server's commands tell a user who mistypes them what went wrong in
// Portuguese, and their help is Portuguese; the status is 2 for any error of
// the options.
#include <gtest/gtest.h>

#include <string>

#include "support/command_run.h"

namespace {

TEST(ServerOptions, MistakesAreToldInPortugueseWithStatusTwo) {
  const std::string server = MAG_SERVER_PATH;
  const struct {
    std::string args;
    const char* says;
  } cases[] = {
      {"--no-such-option",
       "mag-server: argumentos não esperados: --no-such-option\nVeja mag-server --help.\n"},
      {"--port 70000", "mag-server: --port: o valor deve ir de 0 a 65535\n"},
      {"--port abc", "mag-server: --port: 'abc' não é um número\n"},
      {"--threads 0", "mag-server: --threads: o valor deve ir de 1 a 256\n"},
      {"import --company 01 --registration 1 a.xml", "mag-server: falta --database, que é obrigatório\n"},
      {"user", "mag-server: falta o comando\n"},
      {"--config /nao/existe.toml", "mag-server: o arquivo /nao/existe.toml não pôde ser lido\n"},
  };
  for (const auto& c : cases) {
    const CommandRun run = RunCommand(server + " " + c.args);
    EXPECT_EQ(run.status, 2) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << "\n" << run.output;
  }
}

TEST(ServerOptions, TheHelpOfEveryCommandIsPortuguese) {
  const std::string server = MAG_SERVER_PATH;
  for (const char* command : {"", "import", "import-file", "user add", "audit"}) {
    const CommandRun run = RunCommand(server + " " + command + " --help");
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.output.find("Uso:"), std::string::npos) << command << "\n" << run.output;
    EXPECT_NE(run.output.find("Opções:"), std::string::npos) << command << "\n" << run.output;
    for (const char* english : {"Usage", "Options:", "Print this help", "database URL", " the "})
      EXPECT_EQ(run.output.find(english), std::string::npos) << command << ": '" << english << "'\n"
                                                             << run.output;
  }
}

}  // namespace
