/*
 * Builds SQL texts for the fiscal document tables from one static description per kind, which
 * TableOf returns.
 */
#include "server/store/document_tables.h"

namespace server {

const DocumentTable& TableOf(DocumentKind kind) {
  static const DocumentTable note{"NOTAFISCAL", "NRSEQNOTA", "DTDOCUMENTO", {"NOTAFISCALITEM"}};
  static const DocumentTable consumer{"NOTACONSUMIDOR", "NRSEQNC", "DTEMISSAO", {"NOTACONSUMIDORITEM"}};
  static const DocumentTable bill{"CONHECIMENTO", "NRSEQCONHEC", "DTDOCUMENTO", {}};
  static const DocumentTable day{"ECFREDUCAOZ", "NRSEQREDZ", "DTMOVIMENTO", {"ECFITEM", "ECFTOTALIZADOR"}};
  switch (kind) {
    case DocumentKind::Note: return note;
    case DocumentKind::ConsumerNote: return consumer;
    case DocumentKind::TransportBill: return bill;
    case DocumentKind::PrinterDay: return day;
  }
  // Reached only for a value outside the four enumerators, which is then treated as Note.
  return note;
}

std::string LastSequenceQuery(DocumentKind kind) {
  const DocumentTable& t = TableOf(kind);
  // For Note this gives "SELECT MAX(NRSEQNOTA) FROM NOTAFISCAL".
  return std::string("SELECT MAX(") + t.sequence + ") FROM " + t.table;
}

std::vector<std::string> ForgetStatements(DocumentKind kind, const std::string& where) {
  const DocumentTable& t = TableOf(kind);
  std::vector<std::string> statements;
  for (const char* child : t.children) {
    // `where` follows "WHERE" with no space, so it must begin with one: " DTDOCUMENTO < :D" gives
    // "... FROM NOTAFISCAL WHERE DTDOCUMENTO < :D)".
    statements.push_back(std::string("DELETE FROM ") + child + " WHERE " + t.sequence + " IN (SELECT " +
                         t.sequence + " FROM " + t.table + " WHERE" + where + ")");
  }
  // The parent goes last because each child delete finds its rows through the parent table;
  // TransportBill, with no children, yields this statement alone.
  statements.push_back(std::string("DELETE FROM ") + t.table + " WHERE" + where);
  return statements;
}

std::string CancelStatement(DocumentKind kind, const std::string& where) {
  return std::string("UPDATE ") + TableOf(kind).table + " SET IDSITUACAO = 'S' WHERE" + where;
}

}  // namespace server
