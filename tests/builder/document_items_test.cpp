// The items of the documents selected come to them, each its own, whether a
// block of documents is read over the range of its keys or key by key, or
// (grouped on PostgreSQL) the documents are joined to their items.
#include <gtest/gtest.h>

#include <map>

#include "lib/sql/session.h"
#include "server/builder/document_items.h"
#include "server/db/schema.h"
#include "server/demo/demo_data.h"
#include "tests/support/in_process_file.h"

namespace {

TEST(DocumentsWithItems, EachDocumentGetsItsOwnItemsHoweverTheyAreRead) {
  const std::string database = BuilderTestDatabase("document_items");
  auto session = sql::OpenSession(database);
  server::Migrate(*session);
  server::LoadVolumeData(*session, 40);
  std::vector<std::string> keys;
  std::map<std::string, std::vector<std::string>> items;
  session->QueryEach("SELECT NRSEQNOTA FROM NOTAFISCAL WHERE CDEMPRESA = '90' ORDER BY NRSEQNOTA", {},
                     [&](const sql::Row& row) { keys.push_back(*row[0]); });
  ASSERT_GE(keys.size(), 40u);
  // A document without items still comes, with none.
  session->Execute("DELETE FROM NOTAFISCALITEM WHERE NRSEQNOTA = " + keys[4], {});
  session->QueryEach("SELECT NRSEQNOTA, NRITEM FROM NOTAFISCALITEM ORDER BY NRSEQNOTA, NRITEM", {},
                     [&](const sql::Row& row) { items[*row[0]].push_back(*row[1]); });
  const auto list = [](const std::vector<std::string>& of) {
    std::string text;
    for (const std::string& key : of) text += (text.empty() ? "" : ", ") + key;
    return text;
  };
  // Every other document of the first eleven: the range of the block holds
  // documents outside it, whose items must not come. Then the first and the
  // last: too far apart for a range.
  const std::vector<std::string> close = {keys[10], keys[8], keys[6], keys[4], keys[2], keys[0]};
  const std::vector<std::string> apart = {keys.back(), keys.front()};
  for (const auto& block : {close, apart}) {
    for (const char* grouping : {"", "NRITEM"}) {
      server::DocumentsWithItems documents(*session, "NRITEM", grouping);
      std::vector<std::string> heads;
      documents.Read({"n.NRSEQNOTA", 1, " WHERE n.NRSEQNOTA IN (" + list(block) + ")", "n.NRSEQNOTA DESC"},
                     {}, [&](const sql::Row& head, std::span<const sql::Row> read) {
                       heads.push_back(*head[0]);
                       std::vector<std::string> numbers;
                       for (const sql::Row& item : read) numbers.push_back(*item[0]);
                       EXPECT_EQ(numbers, items[*head[0]]) << *head[0] << " grouped by '" << grouping << "'";
                     });
      EXPECT_EQ(heads, block);
    }
  }
  session.reset();
  if (database != "sqlite::memory:") DropTestDatabase(database);
}

}  // namespace
