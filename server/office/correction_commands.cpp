/*
 * Implements the correcoes subcommand, which lists the corrections stored for documents' parties
 * or removes one. Both paths open the database through Open, which migrates it to the current
 * schema first. Removal checks the field name and requires a company and registration before
 * touching the database, then removes inside a write transaction with the local user as corrector.
 * Exit status is 0 when done, 1 when there was nothing to remove, and 2 for bad options or a
 * failure.
 */
#include "server/office/correction_commands.h"

#include <iostream>

#include "server/db/schema.h"
#include "server/store/party_corrections.h"

namespace server {
namespace {

std::unique_ptr<sql::Session> Open(const std::string& database) {
  auto session = sql::OpenSession(database);
  Migrate(*session);
  return session;
}

}  // namespace

int PrintCorrections(const CorrectionOptions& o) {
  try {
    const auto session = Open(o.database);
    const auto list = server::ListCorrections(*session, o.company, o.since);
    for (const PartyCorrection& c : list) {
      std::cout << c.when << "  " << c.user << "  empresa " << c.company << "  inscrição " << c.registration
                << "  documento " << c.document << " de " << c.date << "  " << NameOf(c.field) << " '"
                << c.original << "' -> '" << c.value << "'  motivo: " << c.reason << "\n";
    }
    // An empty list still succeeds, with a line saying so.
    if (list.empty()) std::cout << "nenhuma correção\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mag-server correcoes: " << e.what() << "\n";
    return 2;
  }
}

int RemoveCorrection(const CorrectionOptions& o) {
  const auto field = PartyFieldNamed(o.field);
  if (!field) {
    std::cerr << "mag-server correcoes: --campo deve ser " << PartyFieldNames() << "\n";
    return 2;
  }
  if (o.company.empty() || o.registration.empty()) {
    std::cerr << "mag-server correcoes: --remover pede --empresa e --inscricao\n";
    return 2;
  }
  try {
    const auto session = Open(o.database);
    sql::Transaction transaction(*session, sql::Transaction::Intent::Write);
    PartyCorrections corrections(*session);
    const bool removed = corrections.Remove(o.company, o.registration, o.remove, *field, LocalCorrector());
    // Committed even when nothing was removed; the result only decides the message and the status.
    transaction.Commit();
    if (!removed) {
      std::cout << "a empresa " << o.company << ", inscrição " << o.registration << ", não tem correção de "
                << o.field << " do documento " << o.remove << "\n";
      return 1;
    }
    std::cout << "removida a correção de " << o.field << " do documento " << o.remove
              << ": o documento volta a ser julgado como foi recebido\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "mag-server correcoes: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace server
