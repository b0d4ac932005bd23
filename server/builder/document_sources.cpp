/*
 * Builds the FROM sources of the notes and the transport bills for an informant, and the name by
 * which a correction points to a document. SourcesOf first asks HasCorrections; without any it
 * returns the plain table names. With corrections it returns derived tables whose party columns
 * come from Party. Party is built from three Corrected subqueries, and each of those matches a
 * correction through DocumentNameSql. That SQL name and DocumentWithoutKey must produce the same
 * text for the same document.
 */
#include "server/builder/document_sources.h"

namespace server {
namespace {

// A party column of row x, corrected when a correction of `field` names its document.
std::string Corrected(const std::string& column, const char* field, const std::string& number) {
  // The subquery is keyed by company, registration, the document's name and the field. When no
  // correction matches, COALESCE keeps the stored column. The AS alias keeps the column's own
  // name, so outer queries need no change.
  return "COALESCE((SELECT k.DSVALOR FROM CORRECAOPARTE k WHERE k.CDEMPRESA = x.CDEMPRESA"
         " AND k.CDINSCESTA = x.CDINSCESTA AND k.DSDOCUMENTO = " +
         DocumentNameSql("x", number) + " AND k.NMCAMPO = '" + field + "'), x." + column + ") AS " + column;
}

std::string Party(const std::string& number) {
  return Corrected("NRCNPJPART", "cnpj-parte", number) + ", " +
         Corrected("CDINSCPART", "inscricao-parte", number) + ", " +
         Corrected("SGESTADOPART", "uf-parte", number);
}

}  // namespace

std::string DocumentWithoutKey(const std::string& model, const std::string& series, const std::string& number,
                               const std::string& date) {
  // Strips leading zeros as LTRIM does in DocumentNameSql. For example, model "55", series "1" and
  // number "00123" give "55|1|123|" followed by the date. A number made only of zeros gives an
  // empty number part.
  const auto first = number.find_first_not_of('0');
  return model + "|" + series + "|" + (first == std::string::npos ? "" : number.substr(first)) + "|" + date;
}

std::string DocumentNameSql(const std::string& alias, const std::string& number) {
  const std::string a = alias + ".";
  // The access key, when present, is the name; only a document without one falls back to
  // model|series|number|date.
  return "COALESCE(" + a + "DSCHAVEACESSO, " + a + "CDMODELO || '|' || " + a + "CDSERIE || '|' || LTRIM(" +
         a + number + ", '0') || '|' || " + a + "DTDOCUMENTO)";
}

bool HasCorrections(sql::Session& session, const std::string& company, const std::string& registration) {
  // LIMIT 1 stops the scan at the first correction found.
  return !session
              .Query("SELECT 1 FROM CORRECAOPARTE WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE LIMIT 1",
                     {{"EMP", company}, {"IE", registration}})
              .rows.empty();
}

DocumentSources SourcesOf(sql::Session& session, const std::string& company,
                          const std::string& registration) {
  // An informant without corrections reads NOTAFISCAL and CONHECIMENTO directly, using the
  // struct's defaults.
  if (!HasCorrections(session, company, registration)) return {};
  // Every column of the tables, the party's corrected.
  return {"(SELECT x.NRSEQNOTA, x.CDEMPRESA, x.CDINSCESTA, x.CDLIVROMAG, x.IDENTSAI, " + Party("NRNOTA") +
              ", x.DTDOCUMENTO, x.CDMODELO, x.CDSERIE, x.NRNOTA, x.IDEMITENTE, x.IDSITUACAO, x.CDANTECIPACAO,"
              " x.VRFRETE, x.VRSEGURO, x.VRDESPESAS, x.DSCHAVEACESSO, x.IDARQUIVO FROM NOTAFISCAL x)",
          "(SELECT x.NRSEQCONHEC, x.CDEMPRESA, x.CDINSCESTA, x.CDLIVROMAG, x.IDENTSAI, " + Party("NRCONHEC") +
              ", x.DTDOCUMENTO, x.CDMODELO, x.CDSERIE, x.CDSUBSERIE, x.NRCONHEC, x.CDCFOP, x.VRTOTAL,"
              " x.VRBASEICMS, x.VRICMS, x.VRISENTAS, x.VROUTRAS, x.IDFRETE, x.IDSITUACAO, x.DSCHAVEACESSO"
              " FROM CONHECIMENTO x)"};
}

}  // namespace server
