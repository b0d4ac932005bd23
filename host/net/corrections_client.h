#pragma once
// The server's corrections of documents already in its tables, for an
// export the rules refused (POST /v1/correcoes/pendentes and
// /v1/correcoes), through the server of the host's settings with the
// session's password. The HTTP library stays inside.
#include <memory>
#include <string>
#include <vector>

#include "lib/wire/import_answer.h"

namespace net {

class CorrectionsClient {
 public:
  // Throws comp::EServerError when no server is configured.
  CorrectionsClient();
  ~CorrectionsClient();

  // The documents of the period (AAAA-MM-DD) the export would refuse for
  // their party. Throws comp::EServerError in the user's words.
  std::vector<wire::PendingCorrection> Pending(const std::string& company, const std::string& registration,
                                               const std::string& from, const std::string& to);
  // Keeps the corrections of `csv` (chave;campo;valor;motivo), all or none.
  // Throws comp::EServerError with the server's words when it refuses.
  void Save(const std::string& company, const std::string& registration, const std::string& csv);

 private:
  std::string Post(const std::string& target, const std::string& body, const std::string& content_type);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
