#pragma once
// Writes what the documents hold into the fiscal tables, for one informant.
// The caller runs each file in a transaction of its own: on any error the
// file changes nothing.
#include <memory>
#include <string>

#include "lib/sql/session.h"
#include "server/import/correction_file.h"
#include "server/import/imported_document.h"
#include "server/store/fiscal_tables.h"
#include "server/store/party_corrections.h"

namespace server::import {

enum class Outcome { Imported, Updated, Unchanged };

// The establishment of a company and registration, with its CNPJ and state.
// Throws ImportRefused when the registration does not exist.
Establishment LoadEstablishment(sql::Session& session, const std::string& company,
                                const std::string& registration);

// Refuses a date in a month the informant's fiscal map has locked: a closed
// month takes no more documents.
void RequireOpenMonth(sql::Session& session, const Establishment& informant, const std::string& date);

class DfeStore {
 public:
  DfeStore(sql::Session& session, Establishment informant);
  ~DfeStore();

  // Takes the store's turn among importers sharing the database, inside the
  // file's transaction: the rows' sequence numbers are taken as the largest
  // plus one.
  void BeginFile();
  // A document of an access key not seen is inserted; one seen with other
  // values replaces the earlier rows; one seen with the same values is left
  // alone. A cancellation registered for its key keeps it cancelled.
  // Throws ImportRefused when its month is locked in the fiscal map, or when
  // the same document (party, model, series, number) is in the tables by
  // another route: typed in, or merged from another system's file.
  Outcome Store(const ImportedDocument& document);
  // The corrections that come with the run, made by `who`: each is judged
  // with its document when the document comes, and kept with it when the
  // document passes. A document's corrections kept from before apply too.
  void GiveCorrections(std::vector<GivenCorrection> given, Corrector who);
  // The corrections given whose key no document of the run had.
  std::vector<GivenCorrection> UnmetCorrections() const;

  // Cancels the document of the key (now or when it comes), unless the key
  // is not the informant's: a cancellation by another issuer counts only
  // for a document already brought in.
  Outcome Cancel(const Cancellation& cancellation);

  const Establishment& informant() const { return informant_; }

 private:
  struct Statements;
  void RequireOpenMonth(const std::string& date);
  void InsertNote(const ImportedDocument& d, char situation);
  void InsertConsumerNote(const ImportedDocument& d, char situation);
  void InsertTransportBill(const ImportedDocument& d, char situation);
  void EnsureProducts(const ImportedDocument& d);
  void RequireNotEnteredElsewhere(const ImportedDocument& d);
  // Judges the document as the file will write it (with its corrections)
  // and keeps the corrections given for it.
  void RequireWritableCorrected(const ImportedDocument& d);
  // The largest sequence number that `largest` reads, plus one.
  static std::int64_t Next(sql::PreparedQuery& largest);

  sql::Session& session_;
  Establishment informant_;
  FiscalTables tables_;
  std::unique_ptr<Statements> statements_;
  PartyCorrections corrections_;
  bool any_kept_ = false;  // whether the informant had corrections when the run began
  std::vector<GivenCorrection> given_;
  std::vector<bool> met_;
  Corrector corrector_;
};

}  // namespace server::import
