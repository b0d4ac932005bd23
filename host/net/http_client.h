#pragma once
// Inside host/net only: the HTTP client of the host's settings (server.tls,
// server.ca) and the words for what went wrong on the wire.
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>

namespace net {

struct ClientTimeouts {
  std::chrono::seconds connect{5};
  std::chrono::seconds read{600};
  std::chrono::seconds write{60};
};

// A keep-alive client of host:port, over TLS with the certificate checked
// when the settings say server.tls = sim.
std::unique_ptr<httplib::Client> OpenClient(const std::string& host, int port,
                                            const ClientTimeouts& timeouts);

// A client of the server the host's settings name (server.host,
// server.port); `where` is set to "host:port". Throws comp::EServerError
// when no server is configured.
std::unique_ptr<httplib::Client> OpenServerClient(const ClientTimeouts& timeouts, std::string& where);
// Sends the session's user and password (server.user) with the client's
// requests, when the settings name a user. Throws comp::EServerError when
// the password is not known.
void UseSessionCredentials(httplib::Client& client);
// The words of a refused request's body (the protocol's error), or
// "HTTP <status>".
std::string RefusalWords(int status, const std::string& body);

// A value for a query string, percent-encoded.
std::string QueryEncoded(const std::string& value);

// What went wrong, in the user's words; the caller names the server once.
std::string Describe(httplib::Error error, std::chrono::steady_clock::duration waited,
                     std::chrono::seconds read_timeout);

}  // namespace net
