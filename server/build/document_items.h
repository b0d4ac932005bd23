#pragma once
// The documents of a register group in file order, each with its item rows
// in item order, or with its items summed in groups. Across a network
// (PostgreSQL) the items are read a block of documents per statement, one
// round trip per block rather than one per document; in process (SQLite) a
// statement per document costs no trip and reads the items by key without
// holding a block, but groups go a block at a time there too: a statement
// that groups sorts, and a sort per document cost more than the rows summed
// in it saved. A block whose keys lie close together (documents numbered in
// the order they were written) is read over the range of its keys.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/sql/session.h"

namespace server {

class DocumentsWithItems {
 public:
  using Each = std::function<void(const sql::Row& head, std::span<const sql::Row> items)>;

  // `item_columns`: the columns of NOTAFISCALITEM each item row holds, in
  // order (the document's key is not among them). With `grouping`, each
  // row is a group of a document's items (`item_columns` then sum them),
  // in the order of the grouping columns, instead of an item.
  DocumentsWithItems(sql::Session& session, const std::string& item_columns,
                     const std::string& grouping = {});

  // Runs `heads` (the document's key, NRSEQNOTA, in its first column) and
  // calls `each` for every head in the statement's order with the
  // document's items by number.
  void Read(const std::string& heads, const std::vector<sql::Param>& params, const Each& each);

 private:
  void Flush(const Each& each);
  // Keeps an item row (without its key) at `at` of rows_.
  void Keep(const sql::Row& row, std::size_t at);

  sql::Session& session_;
  std::size_t block_;
  std::unique_ptr<sql::PreparedQuery> items_;
  // The same over a range of keys, for a block whose keys lie close
  // together: one descent of the index instead of one per key.
  std::unique_ptr<sql::PreparedQuery> items_in_range_;
  std::vector<sql::Param> range_;
  std::vector<sql::Param> keys_;
  std::vector<sql::Row> heads_;
  // The items read, kept from one document (or block) to the next so that
  // their strings keep their storage.
  std::vector<sql::Row> rows_;
};

}  // namespace server
