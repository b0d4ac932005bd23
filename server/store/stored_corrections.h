#pragma once
// The documents in the tables that the export would refuse for their
// party's data alone (a document typed in, or brought in before the rules
// judged it), and a correction of one of them, judged by the export's rules
// with the document's other corrections before it is kept.
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/sql/session.h"
#include "lib/wire/import_answer.h"
#include "server/store/party_corrections.h"

namespace server {

struct PartyProblem {
  // `party.key` names the document as a correction does: its access key,
  // or DocumentWithoutKey. The party as the export reads it (corrected).
  wire::CorrectableParty party;
  std::string words;  // the rule's
};

// The informant's notes and transport bills of the period (AAAA-MM-DD to
// AAAA-MM-DD) that the export would refuse for their party, in date order.
std::vector<PartyProblem> PartyProblems(sql::Session& session, const std::string& company,
                                        const std::string& registration, const std::string& first_day,
                                        const std::string& last_day);

// A correction refused, in the user's words; nothing was kept.
class CorrectionRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Judges and keeps a correction of the informant's document named
// `correction.document` (its other fields' corrections apply too), as
// `who`. Throws CorrectionRefused when no document has that name or the
// rules refuse the document with the corrected value.
void CorrectStoredDocument(sql::Session& session, PartyCorrection correction, const Corrector& who);

}  // namespace server
