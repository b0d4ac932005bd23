#pragma once
// The HTTP endpoint of the server object (docs/protocol.md): the paths, the
// error bodies, and which calls may take long.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/rpc/config.h"
#include "server/rpc/methods.h"

namespace server {

namespace http {
struct Request;
struct Response;
using Respond = std::function<void(Response)>;
}  // namespace http

class HttpServer {
 public:
  HttpServer(const ServerConfig& config, Mag04200& methods);
  ~HttpServer();
  // Binds the address; returns the port (the chosen one when the config says 0).
  // Throws std::runtime_error when the address cannot be bound.
  int Bind();
  // Serves until Stop is called (from any thread).
  void Serve();
  void Stop();

  // One line per call, for the server's log; nullptr for none.
  std::function<void(const std::string&)> log;

 private:
  // Routes a request: the handshake, then one authentication step in front
  // of the endpoints of the route table.
  void Handle(http::Request request, const http::Respond& respond);
  struct Route;
  static const Route kRoutes[];
  void ServeHandshake(const std::string& method, const std::string& name, const std::string& path,
                      const http::Respond& respond);
  // The caller, or nothing when the request was answered (refused).
  std::optional<CallerInfo> Authenticate(const http::Request& request, bool importing,
                                         const http::Respond& respond);
  void ServeImportCall(http::Request request, const http::Respond& respond, const CallerInfo& who);
  void ServeCall(http::Request request, const http::Respond& respond, const CallerInfo& who);
  void ServePendingCall(http::Request request, const http::Respond& respond, const CallerInfo& who);
  void ServeCorrectionsCall(http::Request request, const http::Respond& respond, const CallerInfo& who);
  void RunCall(const wire::CallRequest& call, wire::RowEncoding rows, const CallerInfo& who, bool long_call,
               const http::Respond& respond);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
