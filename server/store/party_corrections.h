#pragma once
// The corrections of a document's party (table CORRECAOPARTE): a CNPJ or
// CPF, a state registration or a UF that the state would refuse, corrected
// by a user who says why. The document keeps what it was received with; the
// export writes the corrected value, and the import judges a document with
// its corrections, so that a document brought in again keeps them. Every
// correction made or removed is in the audit.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/layout/party_fields.h"
#include "lib/sql/session.h"
#include "server/builder/document_sources.h"

namespace server {

using layout::NameOf;
using layout::PartyField;
using layout::PartyFieldNamed;
using layout::PartyFieldNames;
using layout::PartyFieldOfBreach;

struct PartyCorrection {
  std::string company, registration;  // the informant's
  std::string document;               // the access key, or DocumentWithoutKey
  PartyField field = PartyField::Registration;
  std::string value;     // as the file will write it
  std::string original;  // as the document holds it
  std::string date;      // the document's, AAAA-MM-DD
  std::string user, when, reason;
};

// The party of a document with its corrections applied.
struct PartyValues {
  std::string cnpj, ie, uf;
  void Apply(const PartyCorrection& correction);
  std::string& operator[](PartyField field);
};

// Who acts, for the record: the user, and the client's address ("local" on
// the server's own command line).
struct Corrector {
  std::string user, address;
};
// Who acts on the server's own command line: the system's user.
Corrector LocalCorrector();

class PartyCorrections {
 public:
  explicit PartyCorrections(sql::Session& session);
  ~PartyCorrections();

  // The corrections of a document of the informant.
  std::vector<PartyCorrection> Of(const std::string& company, const std::string& registration,
                                  const std::string& document);
  // Keeps a correction (in place of the document's earlier one of the same
  // field), its time now, and records it in the audit. The caller has
  // judged the corrected value.
  void Save(PartyCorrection correction, const Corrector& who);
  // Removes the correction of a document's field, recorded in the audit;
  // false when there is none.
  bool Remove(const std::string& company, const std::string& registration, const std::string& document,
              PartyField field, const Corrector& who);

 private:
  sql::Session& session_;
  std::unique_ptr<sql::PreparedQuery> of_;
};

// The corrections of a company (every one when empty) made since `since`
// (AAAA-MM-DD, or empty), by company, registration, document and field.
std::vector<PartyCorrection> ListCorrections(sql::Session& session, const std::string& company,
                                             const std::string& since);

}  // namespace server
