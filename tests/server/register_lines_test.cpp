/*
 * Checks the fixed-width field formatters (X for text, N for digits, DateField, AppendX and
 * AppendN), the whole-number reading of sql::Int, and the register lines that RegisterLines
 * builds. The formatters are checked value by value, with their overflow refusals. The builders
 * are checked for their 126-position length and for fields found at 0-based offsets with substr.
 */
#include <gtest/gtest.h>

#include "server/builder/document_rows.h"
#include "server/builder/register_lines.h"
#include "server/demo/demo_data.h"

namespace {

TEST(FieldFormat, TextIsPlainAsciiOrLatin1CutAndPadded) {
  using server::TextEncoding;
  // Ascii turns each accented letter into its base letter and pads the 15 characters with blanks
  // to 20.
  EXPECT_EQ(server::X("Açúcar São João", 20, TextEncoding::Ascii), "Acucar Sao Joao     ");
  // Latin1 keeps accented letters, one byte each, so three letters fill exactly three positions.
  EXPECT_EQ(server::X("Ção", 3, TextEncoding::Latin1), "\xC7\xE3o");
  EXPECT_EQ(server::X("longer than the field", 6, TextEncoding::Ascii), "longer");
  // CR and LF each become a blank, so the 11 characters stay 11 positions.
  EXPECT_EQ(server::X("line\r\nbreak", 11, TextEncoding::Ascii), "line  break");
  // Typographic punctuation has its look-alike; what has none is a blank.
  EXPECT_EQ(server::X("Nº 5 — €", 8, TextEncoding::Ascii), "No 5 -  ");
  EXPECT_EQ(server::X("“a” ‘b’ c…\x01", 14, TextEncoding::Ascii), "\"a\" 'b' c...  ");
  EXPECT_EQ(server::X("— «x»", 5, TextEncoding::Latin1), "- \xABx\xBB");
  // Only digits are kept: "12.345-6" leaves 7 digits, and one leading zero makes 8.
  EXPECT_EQ(server::N("12.345-6", 8), "00123456");
  // With the third argument true, the extra leading digits are cut, keeping the last 6 of 7;
  // without it, the same value throws FieldOverflow.
  EXPECT_EQ(server::N("1234567", 6, true), "234567");  // document numbers keep their last digits
  EXPECT_THROW(server::N("1234567", 6), server::FieldOverflow);
  EXPECT_EQ(server::N(123456789, 13), "0000123456789");
  EXPECT_THROW(server::N(-1, 13), server::FieldOverflow);
  EXPECT_EQ(server::DateField("2026-01-31"), "20260131");
  EXPECT_EQ(server::X("a\x7F\tb", 5, TextEncoding::Ascii), "a  b ");  // DEL and TAB are control bytes
  // Punctuation is dropped before the cut, so 9 digits keep their last six, "456789".
  EXPECT_EQ(server::N("12.345.678-9", 6, true), "456789");
  // Appended to a line being made: after what it holds, and nothing on an overflow.
  std::string line = "54";
  // Each append adds its padded field at the end: "54", then "ab " (3), "07" (2) and "005" (3).
  server::AppendX(line, "ab", 3, TextEncoding::Ascii);
  server::AppendN(line, "7", 2);
  server::AppendN(line, 5, 3);
  EXPECT_EQ(line, "54ab 07005");
  EXPECT_THROW(server::AppendN(line, 1000, 3), server::FieldOverflow);
  EXPECT_THROW(server::AppendN(line, "1234", 3), server::FieldOverflow);
  // A throwing append leaves the line exactly as it was before the call.
  EXPECT_EQ(line, "54ab 07005");
}

// Numbers read as the databases write them, and as the standard reading
// takes anything else.
TEST(FieldFormat, ValuesReadAsWholeNumbers) {
  // NULL and empty text read as 0, a leading blank or plus sign is accepted, a fraction is cut to
  // its whole part, and the largest int64 reads exactly.
  const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
      {std::nullopt, 0}, {"", 0},   {"42", 42},   {"-7", -7},
      {" 5", 5},         {"+3", 3}, {"12.9", 12}, {"9223372036854775807", 9223372036854775807}};
  for (const auto& [text, value] : cases) EXPECT_EQ(sql::Int(text), value) << text.value_or("NULL");
  EXPECT_THROW(sql::Int(std::string("99999999999999999999")), std::out_of_range);
  EXPECT_THROW(sql::Int(std::string("x")), std::invalid_argument);
}

TEST(RegisterLines, EveryRegisterIs126PositionsWithFieldsInPlace) {
  server::RegisterLines lines(server::TextEncoding::Ascii);
  server::Informant informant{.cnpj = server::CnpjFrom("112223330001"),
                              .ie = "110.042.490.114",
                              .name = "Empresa",
                              .city = "Cidade",
                              .uf = "SP"};
  // Positions 2 to 29 hold the 14-digit CNPJ, whose check digits "81" CnpjFrom adds to the 12
  // given, then the IE without its dots, padded with two blanks to 14.
  const std::string r10 = lines.R10(informant, {"2026-01-01", "2026-01-31", '3', '3', '1'});
  EXPECT_EQ(r10.size(), 126u);
  EXPECT_EQ(r10.substr(2, 28), "11222333000181110042490114  ");
  EXPECT_EQ(r10.substr(97, 10), "0000000000");  // no fax: zeros

  // With the two party fields empty, the party is written as 14 zeros and its IE as ISENTO padded
  // to 14.
  server::DocumentHead doc{"", "", "2026-01-05", "EX", "55", "1", "12", 'T', 'N'};
  const std::string r50 = lines.R50(doc, {.cfop = "3102", .total = 12345, .exempt = 12345});
  EXPECT_EQ(r50.substr(2, 28), std::string(14, '0') + "ISENTO        ");
  // The series "1" is padded to 3 positions, then the number "12" is zero-filled to 6.
  EXPECT_EQ(r50.substr(42, 9), "1  000012");
  const std::string r54 = lines.R54(doc, {.cfop = "3102", .cst = "041", .item = "991", .discount = 1500});
  EXPECT_EQ(r54.substr(34, 3), "991");
  EXPECT_EQ(r54.substr(74, 12), "000000001500");
  // Each builder, including those given empty values, yields 126 positions.
  for (const auto& l :
       {r10, r50, r54, lines.R11(informant), lines.R51(doc, {}), lines.R53(doc, {}),
        lines.R75("2026-01-01", "2026-01-31", {.code = "P1", .description = "Produto", .unit = "un"})}) {
    EXPECT_EQ(l.size(), 126u) << l.substr(0, 2);
  }
}

TEST(RegisterLines, Register90SpreadsNinePairsALineWithTheGrandTotalLast) {
  server::RegisterLines lines(server::TextEncoding::Ascii);
  server::Informant informant{.cnpj = server::CnpjFrom("112223330001"), .ie = "110042490114"};
  // Each pair takes 10 positions, the type and an 8-digit count: "50" and 2, "54" and 5, then "99"
  // and 10, which is the 9 lines given plus this one 90 line.
  const auto one = lines.R90(informant, {{"50", 2}, {"54", 5}}, 9);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].substr(30, 30), "500000000254000000059900000010");
  // The last position holds the count of 90 lines.
  EXPECT_EQ(one[0][125], '1');
  std::vector<std::pair<std::string, long>> nine;
  for (const char* t : {"50", "51", "53", "54", "55", "60", "61", "70", "75"}) nine.emplace_back(t, 1);
  // Nine pairs fill the first 90 line, so the grand total moves to a second one: 11 lines before
  // plus 2 lines of type 90 gives 13.
  const auto two = lines.R90(informant, nine, 11);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].substr(30, 10), "9900000013");  // 11 lines before and the two 90 lines
  EXPECT_EQ(two[0][125], '2');
  EXPECT_EQ(two[1][125], '2');
}

}  // namespace
