#include "server/builder/document_items.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "server/builder/document_rows.h"
#include "server/builder/key_block.h"

namespace server {
namespace {

// Documents whose items one statement reads across a network, or groups.
constexpr std::size_t kBlock = 256;

std::size_t BlockOf(const sql::Session& session, const std::string& grouping) {
  return session.backend() == sql::Backend::Sqlite && grouping.empty() ? 1 : kBlock;
}

}  // namespace

DocumentsWithItems::DocumentsWithItems(sql::Session& session, const std::string& item_columns,
                                       const std::string& grouping)
    : session_(session),
      item_columns_(item_columns),
      grouping_(grouping),
      joined_(session.backend() == sql::Backend::PostgreSql && !grouping.empty()),
      block_(BlockOf(session, grouping)) {
  if (joined_) return;
  KeyBlock keys(block_);
  keys_ = std::move(keys.params);
  const std::string select = "SELECT NRSEQNOTA, " + item_columns + " FROM NOTAFISCALITEM WHERE NRSEQNOTA ";
  const std::string order = grouping.empty()
                                ? " ORDER BY NRSEQNOTA, NRITEM"
                                : " GROUP BY NRSEQNOTA, " + grouping + " ORDER BY NRSEQNOTA, " + grouping;
  items_ = session_.Prepare(select + "IN " + keys.list + order);
  if (block_ > 1) {
    items_in_range_ =
        session_.Prepare(select + "BETWEEN CAST(:LO AS BIGINT) AND CAST(:HI AS BIGINT)" + order);
    range_ = {{"LO", std::nullopt}, {"HI", std::nullopt}};
  }
  heads_.reserve(block_);
}

void DocumentsWithItems::Read(const DocumentSelection& documents, const std::vector<sql::Param>& params,
                              const Each& each) {
  if (joined_) {
    ReadJoined(documents, params, each);
    return;
  }
  heads_.clear();
  const std::string heads = "SELECT " + documents.columns + " FROM " + documents.from + " n" +
                            documents.where + " ORDER BY " + documents.order;
  session_.QueryEach(heads, params, [&](const sql::Row& head) {
    heads_.push_back(head);
    if (heads_.size() == block_) Flush(each);
  });
  Flush(each);
}

void DocumentsWithItems::ReadJoined(const DocumentSelection& documents, const std::vector<sql::Param>& params,
                                    const Each& each) {
  // A row per group of a document's items, the document's columns first
  // and then the item's key, NULL for a document without items. The key
  // orders the documents that the order leaves equal, so that a
  // document's rows come together.
  // The document's other columns follow from its key in the table; read
  // through its corrections (a table made by a query) PostgreSQL no longer
  // knows that, and they are grouped as well.
  const std::string keys = documents.from == "NOTAFISCAL" ? std::string("n.NRSEQNOTA") : documents.columns;
  const std::string joined = "SELECT " + documents.columns + ", i.NRSEQNOTA, " + item_columns_ + " FROM " +
                             documents.from + " n LEFT JOIN NOTAFISCALITEM i ON i.NRSEQNOTA = n.NRSEQNOTA" +
                             documents.where + " GROUP BY " + keys + ", i.NRSEQNOTA, " + grouping_ +
                             " ORDER BY " + documents.order + ", n.NRSEQNOTA, " + grouping_;
  const auto head_end = static_cast<std::ptrdiff_t>(documents.count);
  sql::Row head;
  std::size_t count = 0;
  const auto flush = [&] {
    if (!head.empty()) each(head, std::span<const sql::Row>(rows_.data(), count));
    count = 0;
  };
  session_.QueryEach(joined, params, [&](const sql::Row& row) {
    if (head.empty() || row[0] != head[0]) {
      flush();
      head.assign(row.begin(), row.begin() + head_end);
    }
    if (!row[documents.count].has_value()) return;
    Keep(row, documents.count + 1, count++);
  });
  flush();
}

void DocumentsWithItems::Keep(const sql::Row& row, std::size_t from, std::size_t at) {
  if (at == rows_.size()) rows_.emplace_back();
  rows_[at].assign(row.begin() + static_cast<std::ptrdiff_t>(from), row.end());
}

void DocumentsWithItems::Flush(const Each& each) {
  if (heads_.empty()) return;
  // Each document's items lie together, in key and item order: where they
  // start and how many.
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> where;
  std::size_t count = 0;
  const auto keep = [&](const sql::Row& row) {
    ++where.try_emplace(row[0].value_or(""), count, 0).first->second.second;
    Keep(row, 1, count++);
  };
  // Documents are mostly numbered in the order they were written, and a
  // block of them in file order mostly holds keys close together: their
  // items are then read over the range of the keys, and the items of the
  // few documents of the range outside the block are read and left. A range
  // at most twice the block's size reads at most about twice its items.
  std::int64_t low = 0, high = 0;
  bool numbered = items_in_range_ != nullptr;
  for (std::size_t i = 0; numbered && i < heads_.size(); ++i) {
    const auto key = sql::WholeNumber(heads_[i][0]);
    numbered = key.has_value();
    if (!numbered) break;
    low = i == 0 ? *key : std::min(low, *key);
    high = i == 0 ? *key : std::max(high, *key);
  }
  if (numbered && static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) < 2 * heads_.size()) {
    range_[0].value = std::to_string(low);
    range_[1].value = std::to_string(high);
    items_in_range_->Each(range_, keep);
  } else {
    // The keys of the block; the places left over take no document.
    for (std::size_t i = 0; i < block_; ++i) keys_[i].value = i < heads_.size() ? heads_[i][0] : std::nullopt;
    items_->Each(keys_, keep);
  }
  const std::span<const sql::Row> read(rows_.data(), count);
  for (const sql::Row& head : heads_) {
    const auto found = where.find(head[0].value_or(""));
    each(head, found == where.end() ? std::span<const sql::Row>()
                                    : read.subspan(found->second.first, found->second.second));
  }
  heads_.clear();
}

}  // namespace server
