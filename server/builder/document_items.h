#pragma once
// The documents of a register group in file order, each with its item rows
// in item order, or with its items summed in groups. Across a network
// (PostgreSQL) the items are read a block of documents per statement, one
// round trip per block rather than one per document; in process (SQLite) a
// statement per document costs no trip and reads the items by key without
// holding a block, but groups go a block at a time there too: a statement
// that groups sorts, and a sort per document cost more than the rows summed
// in it saved. A block whose keys lie close together (documents numbered in
// the order they were written) is read over the range of its keys. On
// PostgreSQL the groups of every document come in one statement that joins
// the documents to their items: a block of documents whose keys lie apart
// (in date order, documents written on many days at once) cost a descent of
// the index per document, and that server's descents cost more than
// grouping and sorting the whole period's items in one go (a 1,000,000-line
// export 7% faster). SQLite does the opposite (18% slower joined).
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/sql/session.h"

namespace server {

// A group's documents: the `columns` of NOTAFISCAL n (its key,
// n.NRSEQNOTA, first; `count` of them) that pass `where` (" WHERE …"), in
// `order` (without ORDER BY), read from `from` (DocumentSources::notes).
struct DocumentSelection {
  std::string columns;
  std::size_t count = 0;
  std::string where;
  std::string order;
  std::string from = "NOTAFISCAL";
};

class DocumentsWithItems {
 public:
  using Each = std::function<void(const sql::Row& head, std::span<const sql::Row> items)>;

  // `item_columns`: the columns of NOTAFISCALITEM each item row holds, in
  // order (the document's key is not among them). With `grouping`, each
  // row is a group of a document's items (`item_columns` then sum them),
  // in the order of the grouping columns, instead of an item.
  DocumentsWithItems(sql::Session& session, const std::string& item_columns,
                     const std::string& grouping = {});

  // Calls `each` for every document selected, in its order, with its
  // columns and its items by number (or its groups in their order).
  // `params`: those of `documents.where`.
  void Read(const DocumentSelection& documents, const std::vector<sql::Param>& params, const Each& each);

 private:
  void ReadJoined(const DocumentSelection& documents, const std::vector<sql::Param>& params,
                  const Each& each);
  void Flush(const Each& each);
  // Keeps the columns of `row` from `from` on (an item's, after its key)
  // at `at` of rows_.
  void Keep(const sql::Row& row, std::size_t from, std::size_t at);

  sql::Session& session_;
  const std::string item_columns_;
  const std::string grouping_;
  // Whether the documents and their items come in one statement.
  const bool joined_;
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
