/*
 * Builds the HTTP clients of host/net from the host's settings and turns their failures into
 * Portuguese messages for the user. OpenServerClient resolves the configured server and hands it
 * to OpenClient, which applies TLS and the timeouts. UseSessionCredentials is called before each
 * request to attach the session's password, and RefusalWords and Describe give the words for a
 * refused request and for a failed one. QueryEncoded builds the callers' query strings.
 */
#include "host/net/http_client.h"

#include <cctype>

#include "host/components/host_settings.h"
#include "host/components/net_connection.h"
#include "host/net/credentials.h"
#include "lib/wire/rpc.h"

namespace net {

std::unique_ptr<httplib::Client> OpenClient(const std::string& host, int port,
                                            const ClientTimeouts& timeouts) {
  // An office's server is reached over TLS, its certificate checked
  // against the office's own authority when server.ca names one.
  const comp::HostSettings& settings = comp::Settings();
  // TLS is on only when server.tls is exactly "sim"; any other value, or none, means plain HTTP.
  const bool tls = settings.Get("server.tls", "nao") == "sim";
  auto client =
      std::make_unique<httplib::Client>((tls ? "https://" : "http://") + host + ":" + std::to_string(port));
  if (tls) {
    const std::string ca = settings.Get("server.ca", "");
    if (!ca.empty()) client->set_ca_cert_path(ca);
    // Verification is switched on even when server.ca is empty.
    client->enable_server_certificate_verification(true);
  }
  client->set_keep_alive(true);
  // A request goes out in two writes (headers, body); without this the
  // second waits for the server's delayed acknowledgement.
  client->set_tcp_nodelay(true);
  client->set_connection_timeout(timeouts.connect);
  client->set_read_timeout(timeouts.read);
  client->set_write_timeout(timeouts.write);
  return client;
}

// What went wrong, in the user's words; the caller names the server once.
std::unique_ptr<httplib::Client> OpenServerClient(const ClientTimeouts& timeouts, std::string& where) {
  const comp::HostSettings& settings = comp::Settings();
  const std::string host = settings.ServerHost();
  // An empty host stops here, before the port is read and before `where` is set.
  if (host.empty()) throw comp::EServerError("o endereço do servidor de aplicação não foi configurado");
  const int port = settings.ServerPort();
  where = host + ":" + std::to_string(port);
  return OpenClient(host, port, timeouts);
}

void UseSessionCredentials(httplib::Client& client) {
  const std::string user = comp::Settings().Get("server.user", "");
  // With no user the client is left as it is, and requests go out without authentication.
  if (user.empty()) return;
  const auto password = SessionPassword(user);
  // When no password is known (nullopt), the call fails with the same words as a rejected login.
  if (!password) throw comp::EServerError("Usuário ou senha inválidos.");
  client.set_basic_auth(user, *password);
}

std::string RefusalWords(int status, const std::string& body) {
  try {
    const auto reply = wire::DecodeReply(body);
    // Only a body that decodes as the protocol's error gives its message. A success reply, or a
    // body that is not the protocol at all, falls through to the status: 503 gives "HTTP 503".
    if (const auto* refused = std::get_if<wire::CallError>(&reply)) return refused->message;
  } catch (const wire::ProtocolError&) {
  }
  return "HTTP " + std::to_string(status);
}

std::string QueryEncoded(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    // The unreserved characters of RFC 3986 pass as they are; every other byte, taken unsigned,
    // becomes %XX in upper-case hex. So a space is "%20", "/" is "%2F", and the two UTF-8 bytes of
    // "é" become "%C3%A9".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string Describe(httplib::Error error, std::chrono::steady_clock::duration waited,
                     std::chrono::seconds read_timeout) {
  switch (error) {
    case httplib::Error::Connection: return "conexão recusada";
    case httplib::Error::ConnectionTimeout: return "tempo esgotado ao conectar";
    case httplib::Error::Read:
      // The library says the same of a closed connection and of a wait
      // that ran out.
      if (waited * 10 >= read_timeout * 9) {
        return "tempo esgotado: sem resposta em " + std::to_string(read_timeout.count()) + " s";
      }
      return "o servidor encerrou a conexão";
    case httplib::Error::Write: return "o servidor encerrou a conexão";
    case httplib::Error::Canceled: return "a chamada foi interrompida";
    case httplib::Error::BindIPAddress: return "o endereço local não pôde ser usado";
    case httplib::Error::SSLConnection:
      return "a conexão segura (TLS) com o servidor falhou: confira server.tls e o endereço";
    case httplib::Error::SSLLoadingCerts: return "o certificado da autoridade (server.ca) não pôde ser lido";
    case httplib::Error::SSLServerVerification:
      return "o certificado do servidor não foi confirmado pela autoridade de server.ca: a conexão foi "
             "recusada";
    default: return "falha de comunicação";
  }
}

}  // namespace net
