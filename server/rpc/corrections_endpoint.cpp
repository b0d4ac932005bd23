/*
 * Serves the two correction endpoints. Both read company and registration from the query string.
 * The pending endpoint lists the parties the export would refuse in a period, and the stored
 * endpoint reads a CSV body and writes each of its corrections inside one write transaction. Every
 * outcome goes through respond: BadRequest for a broken % escape, BadArguments for missing values
 * or refused corrections, and ServerFailure for database errors, whose detail is also logged. The
 * caller's user and address go with each stored correction.
 */
#include "server/rpc/corrections_endpoint.h"

#include <sstream>

#include "lib/wire/import_answer.h"
#include "server/import/correction_file.h"
#include "server/rpc/error_response.h"
#include "server/rpc/request_target.h"
#include "server/store/stored_corrections.h"

namespace server {
namespace {

// The query's value of `name`, empty when absent.
std::string Value(const std::map<std::string, std::string>& query, const char* name) {
  // A key given with an empty value reads the same as an absent one, and the callers' empty checks
  // refuse both.
  const auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

http::Response DatabaseFailed(const sql::DatabaseError& e,
                              const std::function<void(const std::string&)>& log) {
  // The detail goes to the log when one is set, while the reply carries e.what().
  if (log) log("corrections: database error: " + e.detail());
  return ErrorResponse(wire::ErrorKind::ServerFailure, std::string("erro do banco de dados: ") + e.what());
}

}  // namespace

void ServePendingCorrections(SessionPool& sessions, const http::Request& request,
                             const http::Respond& respond,
                             const std::function<void(const std::string&)>& log) {
  const auto query = TargetQuery(request.target);
  if (!query)
    return respond(ErrorResponse(wire::ErrorKind::BadRequest, "o endereço tem um escape % quebrado"));
  const std::string company = Value(*query, "company"), registration = Value(*query, "registration");
  const std::string from = Value(*query, "from"), to = Value(*query, "to");
  // The dates are checked only for length, ten characters as in 2024-01-31. A CorrectionRefused
  // thrown while reading the problems becomes BadArguments below.
  if (company.empty() || registration.empty() || from.size() != 10 || to.size() != 10) {
    return respond(
        ErrorResponse(wire::ErrorKind::BadArguments,
                      "/v1/correcoes/pendentes pede company, registration, from e to (AAAA-MM-DD)"));
  }
  try {
    auto session = sessions.Acquire();
    std::vector<wire::PendingCorrection> pending;
    // Each problem's party and words are moved, since the problems are not used afterwards.
    for (PartyProblem& p : PartyProblems(*session, company, registration, from, to))
      pending.push_back({std::move(p.party), std::move(p.words)});
    http::Response answer;
    answer.content_type = "application/json";
    answer.body = wire::EncodePending(pending);
    respond(std::move(answer));
  } catch (const CorrectionRefused& e) {
    respond(ErrorResponse(wire::ErrorKind::BadArguments, e.what()));
  } catch (const sql::DatabaseError& e) {
    respond(DatabaseFailed(e, log));
  }
}

void ServeStoredCorrections(SessionPool& sessions, const http::Request& request, const http::Respond& respond,
                            const CallerInfo& who, const std::function<void(const std::string&)>& log) {
  const auto query = TargetQuery(request.target);
  if (!query)
    return respond(ErrorResponse(wire::ErrorKind::BadRequest, "o endereço tem um escape % quebrado"));
  const std::string company = Value(*query, "company"), registration = Value(*query, "registration");
  if (company.empty() || registration.empty())
    return respond(ErrorResponse(wire::ErrorKind::BadArguments, "/v1/correcoes pede company e registration"));
  std::vector<import::GivenCorrection> given;
  try {
    std::istringstream in(request.body);
    // The whole body is parsed before a session is taken, so a malformed file is refused without
    // touching the database.
    given = import::ReadCorrections(in, true);
  } catch (const import::CorrectionFileError& e) {
    return respond(
        ErrorResponse(wire::ErrorKind::BadArguments, std::string(e.what()) + "; nada foi gravado"));
  }
  // A body that holds no corrections is refused instead of being answered as zero saved.
  if (given.empty())
    return respond(ErrorResponse(wire::ErrorKind::BadArguments, "nenhuma correção no corpo"));
  try {
    auto session = sessions.Acquire();
    // One write transaction covers every line. Returning on a refused line skips Commit, so none
    // of the earlier lines are kept, as the message tells the user.
    sql::Transaction transaction(*session, sql::Transaction::Intent::Write);
    for (const import::GivenCorrection& c : given) {
      try {
        // Only company, registration, key, field, value and reason are filled; the four members
        // between them are left empty.
        CorrectStoredDocument(*session,
                              {company, registration, c.key, c.field, c.value, {}, {}, {}, {}, c.reason},
                              {who.user, who.address});
      } catch (const CorrectionRefused& e) {
        // c.line is the line of the body, so the user can find the refused correction.
        return respond(ErrorResponse(wire::ErrorKind::BadArguments, "linha " + std::to_string(c.line) + ": " +
                                                                        e.what() + "; nada foi gravado"));
      }
    }
    transaction.Commit();
    http::Response answer;
    answer.content_type = "application/json";
    // The count covers every correction in the body, since all of them were kept; for example,
    // three lines give {"saved":3}.
    answer.body = "{\"saved\":" + std::to_string(given.size()) + "}\n";
    respond(std::move(answer));
  } catch (const sql::DatabaseError& e) {
    respond(DatabaseFailed(e, log));
  }
}

}  // namespace server
