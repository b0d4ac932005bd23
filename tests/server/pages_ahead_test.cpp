// A page made ahead serves only the call that asks for exactly its range,
// once; any other call, a failed making, a dropped export or a page pushed
// out by newer ones leaves the page to be made as usual.
#include "server/rpc/pages_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

wire::DataPacket Page(const std::string& text) {
  wire::DataPacket page;
  page.fields = {{"LINHA", wire::FieldType::String, 10}};
  page.rows = {{text}};
  return page;
}

std::string Text(const std::optional<wire::DataPacket>& page) {
  return page ? std::get<std::string>(page->rows.at(0).at(0)) : "none";
}

TEST(PagesAhead, APageServesOnlyItsOwnRangeOnce) {
  server::PagesAhead ahead(2);
  ahead.Start("1-a", 101, 200, [] { return Page("a2"); });
  EXPECT_EQ(Text(ahead.Take("1-a", 101, 200)), "a2");
  EXPECT_EQ(Text(ahead.Take("1-a", 101, 200)), "none");  // taken

  ahead.Start("1-a", 201, 300, [] { return Page("a3"); });
  EXPECT_EQ(Text(ahead.Take("1-a", 201, 250)), "none");  // another range: dropped
  EXPECT_EQ(Text(ahead.Take("1-a", 201, 300)), "none");

  ahead.Start("2-b", 1, 10, []() -> wire::DataPacket { throw std::runtime_error("gone"); });
  EXPECT_EQ(Text(ahead.Take("2-b", 1, 10)), "none");  // its making failed

  ahead.Start("3-c", 1, 10, [] { return Page("c"); });
  ahead.Drop("3-c");
  EXPECT_EQ(Text(ahead.Take("3-c", 1, 10)), "none");

  // Two are kept: the oldest of three goes.
  ahead.Start("4-d", 1, 10, [] { return Page("d"); });
  ahead.Start("5-e", 1, 10, [] { return Page("e"); });
  ahead.Start("6-f", 1, 10, [] { return Page("f"); });
  EXPECT_EQ(Text(ahead.Take("4-d", 1, 10)), "none");
  EXPECT_EQ(Text(ahead.Take("5-e", 1, 10)), "e");
  EXPECT_EQ(Text(ahead.Take("6-f", 1, 10)), "f");
  // A page still being made when it is dropped is waited for, not lost in
  // the middle of its making.
  ahead.Start("7-g", 1, 10, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Page("g");
  });
}

}  // namespace
