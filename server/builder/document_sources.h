#pragma once
// Where the register groups read the documents from. A document keeps its
// party as it was received; a correction of its CNPJ or CPF, state
// registration or UF (table CORRECAOPARTE) is written in its place. An
// informant without corrections reads the tables themselves; one with
// corrections reads them through the corrections, so that the states'
// filter, the order by party and the rules see the corrected values.
#include <string>

#include "lib/sql/session.h"

namespace server {

// A document without an access key, as a correction names it: its model,
// series, number without leading zeros, and date. DocumentName in SQL is the
// same name.
std::string DocumentWithoutKey(const std::string& model, const std::string& series, const std::string& number,
                               const std::string& date);

// The same name in SQL, of the row `alias` of a table whose number column
// is `number` (NRNOTA, NRCONHEC).
std::string DocumentNameSql(const std::string& alias, const std::string& number);

// What a group writes after FROM for the notes (alias n) and the transport
// bills (alias c).
struct DocumentSources {
  std::string notes = "NOTAFISCAL";
  std::string bills = "CONHECIMENTO";
};

// Whether the informant has corrections.
bool HasCorrections(sql::Session& session, const std::string& company, const std::string& registration);
// The sources of the informant's documents.
DocumentSources SourcesOf(sql::Session& session, const std::string& company, const std::string& registration);

}  // namespace server
