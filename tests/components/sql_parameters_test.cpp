// The values of a statement's parameters, put in the order the statement
// names them, whatever order the caller gives them in.
#include <gtest/gtest.h>

#include "lib/sql/session.h"

namespace {

using Values = std::vector<std::optional<std::string>>;

TEST(OrderedValues, PutsTheGivenValuesInTheStatementsOrder) {
  const std::vector<std::string> names = {"A", "B", "C"};
  struct Case {
    const char* what;
    std::vector<sql::Param> given;
  };
  const Case cases[] = {
      {"in order", {{"A", "1"}, {"B", std::nullopt}, {"C", "3"}}},
      {"out of order", {{"C", "3"}, {"A", "1"}, {"B", std::nullopt}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sql::OrderedValues(names, c.given), (Values{"1", std::nullopt, "3"})) << c.what;
}

TEST(OrderedValues, RefusesAParameterMissingOrNotUsed) {
  const std::vector<std::string> names = {"A", "B"};
  const std::vector<sql::Param> cases[] = {
      {{"A", "1"}},                          // B missing
      {{"A", "1"}, {"A", "2"}},              // B missing, A twice: as many as named
      {{"A", "1"}, {"B", "2"}, {"C", "3"}},  // C not used
      {{"A", "1"}, {"X", "2"}},              // X not used, B missing
  };
  for (const auto& given : cases) EXPECT_THROW(sql::OrderedValues(names, given), sql::DatabaseError);
}

}  // namespace
