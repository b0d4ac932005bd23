// mag-server's commands tell a user who mistypes them what went wrong in
// Portuguese, and their help is Portuguese; the status is 2 for any error of
// the options.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/command_run.h"
#include "support/server_process.h"

namespace {

// Each case runs the binary with its arguments and expects exit status 2; the message only has to
// appear somewhere in the output.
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
  // The empty entry checks the top-level --help; the others check the help of each subcommand.
  for (const char* command : {"", "import", "import-file", "user add", "audit"}) {
    const CommandRun run = RunCommand(server + " " + command + " --help");
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.output.find("Uso:"), std::string::npos) << command << "\n" << run.output;
    EXPECT_NE(run.output.find("Opções:"), std::string::npos) << command << "\n" << run.output;
    // Each English phrase must be absent. " the " has spaces so that it matches the whole word
    // inside a sentence, not part of a longer word.
    for (const char* english : {"Usage", "Options:", "Print this help", "database URL", " the "})
      EXPECT_EQ(run.output.find(english), std::string::npos) << command << ": '" << english << "'\n"
                                                             << run.output;
  }
}

// Started by a service manager, the server says when it listens and when it stops.
TEST(ServerOptions, TheServiceManagerIsToldWhenTheServerIsReadyAndWhenItStops) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("mag_notify_" + std::to_string(getpid()))).string();
  // Removes a socket file left by an earlier run, since bind fails on a path that already exists.
  std::filesystem::remove(path);
  const int socket_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than sun_path holds. Because address was zero-initialized, the
  // path stays terminated by a NUL.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A 10-second receive timeout makes a missing notification return empty instead of blocking the
  // test forever.
  timeval wait{10, 0};
  setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // Returns one datagram as text; on timeout or error recv gives a value of 0 or less, and the
  // empty string then fails the expectation.
  const auto said = [&] {
    char text[256] = {};
    const ssize_t got = recv(socket_fd, text, sizeof text - 1, 0);
    return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
  };
  const std::string database = TestDatabase("notify");
  {
    // The variable is set only while the server starts, so that process inherits it and later ones
    // do not.
    setenv("NOTIFY_SOCKET", path.c_str(), 1);
    ServerProcess server(database);
    unsetenv("NOTIFY_SOCKET");
    EXPECT_EQ(said(), "READY=1\nSTATUS=listening on 127.0.0.1:" + std::to_string(server.port()));
    // A clean stop must exit with 0 and then send STOPPING=1.
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(said(), "STOPPING=1");
  }
  close(socket_fd);
  std::filesystem::remove(path);
  DropTestDatabase(database);
}

}  // namespace
