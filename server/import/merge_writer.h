#pragma once
// Writes the rows of another system's magnetic file into the fiscal tables:
// the products it brings, the printers' days with their totals and items,
// the consumer notes of its 61 lines with the items of its 61R lines, and,
// when asked for, its notes (50, 51, 53, 54). What an earlier merge of the
// same period brought goes first. The caller holds the transaction.
#include "lib/sql/session.h"
#include "server/import/imported_document.h"
#include "server/import/register_file.h"

namespace server::import {

struct MergeSummary {
  long reductions = 0, totals = 0, printer_items = 0, consumer_days = 0, consumer_items = 0, products = 0,
       new_products = 0, notes = 0, note_items = 0, rebuilt = 0;
};

// Throws ImportRefused with the line and the reason when a row clashes
// with one that did not come from a file, or a line's values do not add up.
MergeSummary WriteMergedRows(sql::Session& session, const Establishment& who, const RegisterFile& file);

}  // namespace server::import
