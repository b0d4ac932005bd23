// The one table of positions that the builders write with and the checker
// reads with: a wrong width in it would be written and pass the check, so
// the table itself is held to the layout's shape.
#include "lib/layout/register_fields.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lib/layout/field_labels.h"

namespace {

// Every layout's fields follow its type (and subtype) one after another,
// with no gap and no overlap, up to position 126. Two layouts say so in
// their own way: 88STE is the table of the lines that read "88STES", and
// the pairs of type and count of register 90 (positions 31 to 125) are read
// pair by pair, not as fields.
TEST(RegisterFields, EveryLayoutsFieldsTileItsLineFromTheTypeToPosition126) {
  for (const auto& [name, table] : layout::RegisterLayouts()) {
    SCOPED_TRACE("register " + name);
    std::vector<layout::RegisterField> fields = table;
    if (name == "90") fields.push_back({31, 95, layout::Format::X, "pairs of type and count"});
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    ASSERT_FALSE(fields.empty());
    std::size_t next = (name == "88STE" ? std::string("88STES") : name).size() + 1;
    for (const layout::RegisterField& f : fields) {
      EXPECT_EQ(f.start, next) << "field '" << f.name << "'";
      EXPECT_GT(f.width, 0u) << "field '" << f.name << "'";
      next = f.start + f.width;
    }
    EXPECT_EQ(next, 127u) << "the last field ends at " << next - 1;
  }
}

// A line is read back field by field exactly as it was laid out.
TEST(RegisterFields, ALineReadsBackEachFieldAtItsPositions) {
  std::string line = "50";
  for (const layout::RegisterField& f : layout::RegisterLayouts().at("50"))
    line += std::string(f.width, static_cast<char>('A' + (line.size() % 26)));
  ASSERT_EQ(line.size(), 126u);
  const layout::RegisterLine r(line);
  EXPECT_EQ(r.Raw("CNPJ"), line.substr(2, 14));
  EXPECT_EQ(r.Raw("situation"), line.substr(125, 1));
  EXPECT_EQ(layout::LayoutOf("60M" + std::string(123, ' ')), "60M");
  EXPECT_EQ(layout::FieldLabel("first day"), "data inicial");
}

}  // namespace
