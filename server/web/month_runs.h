#pragma once
// The office's month made on the server by the batch itself (mag-export
// --todas MM/AAAA, or --lote with a plan the user sent), so that every rule
// of the screen and of the batch applies: its plan first, shown before
// anything runs, then the run, one at a time on a server, going on when the
// browser that started it is closed. The batch tells each file as a line of
// JSON (--acompanhar); each run has a folder of its own under its user's
// (the files and the report), and a token by which its calls to the server
// are its user's and write into that folder.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/auth/users.h"

namespace server::web {

struct MonthRunRequest {
  std::string user;
  auth::Role role = auth::Role::Administracao;
  std::string address;
  std::string folder;  // the run's files and report; made when missing; ends in '/'
  std::string month;   // MM/AAAA for --todas; or
  std::string plan;    // the plan's CSV text for --lote
  std::string title;   // what the page calls the run
};

// A plan or run the batch could not make, with its words.
class MonthRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MonthRun {
 public:
  MonthRun(MonthRunRequest request, pid_t pid, int socket, std::string private_folder, std::string token);
  // Stops the batch if it still runs (as a signal would) and waits for it.
  ~MonthRun();
  MonthRun(const MonthRun&) = delete;
  MonthRun& operator=(const MonthRun&) = delete;

  const MonthRunRequest& request() const { return request_; }
  bool Running() const;
  // {"estado": "rodando" or "terminado", "titulo", "usuario", "status" (the
  // batch's exit status, once it ended), "arquivos": [the batch's lines,
  // the plan's first, then each file made], "saida": what else it said}
  std::string StateJson() const;
  // The files the run made or kept, by name (in its folder).
  std::vector<std::string> Files() const;
  // Whether the run goes on and its batch presents `token`.
  bool Presents(const std::string& token) const;

 private:
  void Read();

  const MonthRunRequest request_;
  const pid_t pid_;
  const int socket_;
  const std::string private_folder_;
  const std::string token_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;  // JSON objects
  std::string said_;
  bool ended_ = false;
  int status_ = -1;
  std::thread reader_;
};

class MonthRuns {
 public:
  // `binary`: mag-export.
  explicit MonthRuns(std::string binary) : binary_(std::move(binary)) {}
  // Where the batch reaches the server and its database, once it listens.
  void SetServer(const std::string& host, int port, const std::string& database);

  // The plan as the batch names and judges it: its lines (JSON objects).
  // Throws MonthRefused with the batch's words.
  std::vector<std::string> Plan(const MonthRunRequest& request);
  // Starts the run; nullptr with `refusal` when a run goes on already.
  std::shared_ptr<MonthRun> Start(const MonthRunRequest& request, std::string& refusal);
  // The run going on, or the last one; nullptr before the first.
  std::shared_ptr<MonthRun> Last() const;
  // The request whose batch presents `token`.
  std::optional<MonthRunRequest> RequestOf(const std::string& token) const;

 private:
  struct Started {
    pid_t pid;
    int socket;
    std::string private_folder;
  };
  // Writes the batch's settings (the server, its database, `token`) into a
  // private folder and starts it with `mode` ("--so-plano", "--acompanhar").
  Started Launch(const MonthRunRequest& request, const std::string& mode, const std::string& token);

  const std::string binary_;
  std::mutex start_mutex_;  // one start at a time
  mutable std::mutex mutex_;
  std::string host_, database_;
  int port_ = 0;
  std::vector<std::pair<std::string, MonthRunRequest>> plans_;  // the plans being made, by token
  std::shared_ptr<MonthRun> last_;
};

}  // namespace server::web
