/*
 * Asks the application server for a registration's pending corrections and saves new ones, both as
 * POSTs that pass through the private Post. The constructor opens a client of the configured
 * server once and keeps its "host:port" for messages. Each Post then attaches the session's
 * credentials, turns a transport failure, a 401 or any other non-200 status into
 * comp::EServerError, and hands back the body for the caller to decode.
 */
#include "host/net/corrections_client.h"

#include "host/components/net_connection.h"
#include "host/net/credentials.h"
#include "host/net/http_client.h"
#include "lib/wire/rpc.h"

namespace net {

// The client, and the "host:port" it was opened for, both filled in by the constructor through
// OpenServerClient.
struct CorrectionsClient::Impl {
  std::unique_ptr<httplib::Client> client;
  std::string where;
};

CorrectionsClient::CorrectionsClient() : impl_(std::make_unique<Impl>()) {
  // The timeouts are connect 5 s, read 120 s and write 60 s; the 120 s read timeout is repeated in
  // Post's call to Describe, and the two must stay equal.
  impl_->client = OpenServerClient(
      {std::chrono::seconds(5), std::chrono::seconds(120), std::chrono::seconds(60)}, impl_->where);
}

CorrectionsClient::~CorrectionsClient() = default;

std::string CorrectionsClient::Post(const std::string& target, const std::string& body,
                                    const std::string& content_type) {
  UseSessionCredentials(*impl_->client);
  const auto started = std::chrono::steady_clock::now();
  const auto answer = impl_->client->Post(target, body, content_type);
  if (!answer) {
    throw comp::EServerError(
        "Falha de comunicação com o servidor de aplicação " + impl_->where + ": " +
        Describe(answer.error(), std::chrono::steady_clock::now() - started, std::chrono::seconds(120)));
  }
  // A 401 forgets the password, so the next request asks for it again.
  if (answer->status == 401) {
    ForgetPassword();
    throw comp::EServerError("Usuário ou senha inválidos.");
  }
  if (answer->status != 200) throw comp::EServerError(RefusalWords(answer->status, answer->body));
  return answer->body;
}

std::vector<wire::PendingCorrection> CorrectionsClient::Pending(const std::string& company,
                                                                const std::string& registration,
                                                                const std::string& from,
                                                                const std::string& to) {
  // All four values travel percent-encoded in the query, and the body is empty.
  const std::string body = Post("/v1/correcoes/pendentes?company=" + QueryEncoded(company) +
                                    "&registration=" + QueryEncoded(registration) +
                                    "&from=" + QueryEncoded(from) + "&to=" + QueryEncoded(to),
                                "", "application/json");
  try {
    return wire::DecodePending(body);
  } catch (const wire::ProtocolError& e) {
    throw comp::EServerError(std::string("Resposta inválida do servidor de aplicação: ") + e.what());
  }
}

void CorrectionsClient::Save(const std::string& company, const std::string& registration,
                             const std::string& csv) {
  // The answer's body is not read: getting here without an exception means the server took the
  // corrections.
  Post("/v1/correcoes?company=" + QueryEncoded(company) + "&registration=" + QueryEncoded(registration), csv,
       "text/csv");
}

}  // namespace net
