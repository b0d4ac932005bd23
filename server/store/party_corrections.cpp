/*
 * Stores corrections of a document's party in CORRECAOPARTE, one row per company, registration,
 * document and field, and records each change in the audit log. PartyCorrections holds a session
 * and a query prepared once for one document's corrections. Save replaces a field's row, and
 * Remove reads the row first so the audit can quote the old values. PartyValues maps each
 * PartyField to one of its strings so that a correction can be applied to it, and ListCorrections
 * reads across documents for a listing.
 */
#include "server/store/party_corrections.h"

#include <pwd.h>
#include <unistd.h>

#include "lib/sql/row_values.h"
#include "lib/text/utf8.h"
#include "server/store/audit_log.h"

namespace server {
namespace {

// FromRow reads the columns and Save's INSERT binds them in this order, so the three must change
// together.
const char* const kColumns =
    "CDEMPRESA, CDINSCESTA, DSDOCUMENTO, NMCAMPO, DSVALOR, DSORIGINAL, DTDOCUMENTO, NMUSUARIO, DTHORA, "
    "DSMOTIVO";

PartyCorrection FromRow(const sql::Row& row) {
  PartyCorrection c;
  c.company = sql::Str(row[0]);
  c.registration = sql::Str(row[1]);
  c.document = sql::Str(row[2]);
  // A field name that PartyFieldNamed does not know is read as Registration.
  c.field = PartyFieldNamed(sql::Str(row[3])).value_or(PartyField::Registration);
  c.value = sql::Str(row[4]);
  c.original = sql::Str(row[5]);
  c.date = sql::Str(row[6]);
  c.user = sql::Str(row[7]);
  c.when = sql::Str(row[8]);
  c.reason = sql::Str(row[9]);
  return c;
}

std::string Named(const std::string& company, const std::string& registration, const std::string& document) {
  return "empresa " + company + ", inscrição " + registration + ", documento " + document;
}

}  // namespace

Corrector LocalCorrector() {
  const passwd* user = getpwuid(geteuid());
  // Without a password entry for the effective user, the numeric user id stands as the name, such
  // as "1001".
  return {user ? user->pw_name : std::to_string(geteuid()), "local"};
}

void PartyValues::Apply(const PartyCorrection& correction) { (*this)[correction.field] = correction.value; }

std::string& PartyValues::operator[](PartyField field) {
  switch (field) {
    case PartyField::Number: return cnpj;
    case PartyField::State: return uf;
    case PartyField::Registration: break;
  }
  // Registration, and any value outside the enumerators, both reach ie here.
  return ie;
}

PartyCorrections::PartyCorrections(sql::Session& session)
    : session_(session),
      of_(session.Prepare(
          std::string("SELECT ") + kColumns +
          " FROM CORRECAOPARTE WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE AND DSDOCUMENTO = :DOC"
          " ORDER BY NMCAMPO")) {}

PartyCorrections::~PartyCorrections() = default;

std::vector<PartyCorrection> PartyCorrections::Of(const std::string& company, const std::string& registration,
                                                  const std::string& document) {
  std::vector<PartyCorrection> found;
  of_->Each({{"EMP", company}, {"IE", registration}, {"DOC", document}},
            [&](const sql::Row& row) { found.push_back(FromRow(row)); });
  return found;
}

void PartyCorrections::Save(PartyCorrection c, const Corrector& who) {
  // Any user or time already in the correction is overwritten: the stored values are who acts and
  // now.
  c.user = who.user;
  c.when = LocalTimeNow();
  const std::vector<sql::Param> document{{"EMP", c.company},
                                         {"IE", c.registration},
                                         {"DOC", c.document},
                                         {"CAMPO", std::string(NameOf(c.field))}};
  // Deleting the field's row first leaves at most one correction per document and field, so a
  // second Save of the same field replaces the first.
  session_.Execute(
      "DELETE FROM CORRECAOPARTE WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE AND DSDOCUMENTO = :DOC"
      " AND NMCAMPO = :CAMPO",
      document);
  std::vector<sql::Param> row = document;
  row.insert(row.end(), {{"VALOR", c.value},
                         {"ORIGINAL", c.original},
                         {"DT", c.date},
                         {"USUARIO", c.user},
                         {"QUANDO", c.when},
                         {"MOTIVO", text::utf8::Prefix(c.reason, 200)}});
  session_.Execute(
      std::string("INSERT INTO CORRECAOPARTE (") + kColumns +
          ") VALUES (:EMP, :IE, :DOC, :CAMPO, :VALOR, :ORIGINAL, :DT, :USUARIO, :QUANDO, :MOTIVO)",
      row);
  // The detail reads as "empresa 01, inscrição 123, documento K: <field> '<original>' corrigido
  // para '<value>' (motivo: ...)", with the reason uncut.
  RecordAudit(session_, {{},
                         who.user,
                         who.address,
                         "correcao",
                         Named(c.company, c.registration, c.document) + ": " + NameOf(c.field) + " '" +
                             c.original + "' corrigido para '" + c.value + "' (motivo: " + c.reason + ")"});
}

bool PartyCorrections::Remove(const std::string& company, const std::string& registration,
                              const std::string& document, PartyField field, const Corrector& who) {
  std::optional<PartyCorrection> found;
  // Reading first supplies the original and the value for the audit text; if several rows matched,
  // the last one read is kept.
  for (PartyCorrection& c : Of(company, registration, document)) {
    if (c.field == field) found = std::move(c);
  }
  // Nothing is deleted or recorded when the field has no correction.
  if (!found) return false;
  session_.Execute(
      "DELETE FROM CORRECAOPARTE WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE AND DSDOCUMENTO = :DOC"
      " AND NMCAMPO = :CAMPO",
      {{"EMP", company}, {"IE", registration}, {"DOC", document}, {"CAMPO", std::string(NameOf(field))}});
  RecordAudit(session_, {{},
                         who.user,
                         who.address,
                         "correcao-removida",
                         Named(company, registration, document) + ": " + NameOf(field) + " volta a '" +
                             found->original + "' (a correção era '" + found->value + "')"});
  return true;
}

std::vector<PartyCorrection> ListCorrections(sql::Session& session, const std::string& company,
                                             const std::string& since) {
  std::vector<PartyCorrection> list;
  session.QueryEach(
      std::string("SELECT ") + kColumns +
          " FROM CORRECAOPARTE WHERE (CAST(:EMP AS VARCHAR(2)) IS NULL OR CDEMPRESA = :EMP)"
          " AND DTHORA >= :DESDE ORDER BY CDEMPRESA, CDINSCESTA, DSDOCUMENTO, NMCAMPO",
      {{"EMP", company.empty() ? std::nullopt : std::optional<std::string>(company)}, {"DESDE", since}},
      [&](const sql::Row& row) { list.push_back(FromRow(row)); });
  return list;
}

}  // namespace server
