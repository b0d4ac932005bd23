#pragma once
// The tables of the fiscal documents as wholes, beside their one writer
// (fiscal_tables.h): how a document is numbered, removed with its children
// and cancelled. Each table's sequence, date and children are named here
// once, so a new child table is one edit. The statements are given as
// texts, for the caller to run or prepare once.
#include <string>
#include <vector>

namespace server {

enum class DocumentKind {
  Note,           // NOTAFISCAL and its items
  ConsumerNote,   // NOTACONSUMIDOR and its items
  TransportBill,  // CONHECIMENTO
  PrinterDay,     // ECFREDUCAOZ, its totals and items
};

struct DocumentTable {
  const char* table;     // "NOTAFISCAL"
  const char* sequence;  // its number, which its children name: "NRSEQNOTA"
  const char* date;      // the day it counts on: "DTDOCUMENTO"
  std::vector<const char*> children;
};
const DocumentTable& TableOf(DocumentKind kind);

// The last number given to a document of the kind (NULL when none).
std::string LastSequenceQuery(DocumentKind kind);
// Removes the documents that `where` (a condition on the document table's
// own columns, with its parameters) selects, children first: run in order.
std::vector<std::string> ForgetStatements(DocumentKind kind, const std::string& where);
// Marks the documents `where` selects as cancelled.
std::string CancelStatement(DocumentKind kind, const std::string& where);

}  // namespace server
