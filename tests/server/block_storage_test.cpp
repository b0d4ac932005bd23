// The lines of a request kept in blocks: any range of line numbers reads
// back exactly, blocks go when the request goes, and exports running at the
// same time do not stop one another.
#include <gtest/gtest.h>

#include <memory>

#include <thread>

#include "lib/sql/session.h"
#include "lib/wire/block_codec.h"
#include "lib/wire/rpc.h"
#include "server/rpc/page_lines.h"
#include "server/store/request_store.h"
#include "support/server_client.h"
#include "support/server_process.h"

namespace {

TEST(BlockCodec, LinesComeBackAsTheyWentAndDamageIsRefused) {
  const std::vector<std::string> lines = {"", "a", std::string(126, 'x'), "\xE9\xE7\r", std::string(1, '\0')};
  EXPECT_EQ(wire::UnpackLines(wire::PackLines(lines)), lines);
  EXPECT_TRUE(wire::UnpackLines(wire::PackLines({})).empty());
  for (const std::string bytes : {"", "f", "fo", "foo", "foob", "\xFF\xFE\x00"}) {
    EXPECT_EQ(wire::Base64Decode(wire::Base64Encode(bytes)), bytes);
  }
  EXPECT_EQ(wire::Base64Encode("foob"), "Zm9vYg==");
  std::string damaged = wire::PackLines(lines);
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_THROW(wire::UnpackLines(damaged), std::invalid_argument);
  for (const char* text : {"Zm9v*g==", "Zm9vY===", "Zm9vYg=A", "Zm9", "=m9v"})
    EXPECT_THROW(wire::Base64Decode(text), std::invalid_argument) << text;
  EXPECT_THROW(wire::PackLines({"a\nb"}), std::invalid_argument);
}

// Lines are walked in place up to where the caller stops; a text whose last
// line lost its LF was cut, and is refused rather than read round.
TEST(BlockCodec, LinesAreWalkedInPlaceAndACutLastLineIsRefused) {
  std::vector<std::string> seen;
  wire::ForEachLine("a\n\nc\nd\n", [&](std::string_view line) {
    seen.emplace_back(line);
    return seen.size() < 3;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "", "c"}));
  wire::ForEachLine("", [](std::string_view) -> bool { throw std::logic_error("no line in an empty text"); });
  EXPECT_THROW(wire::ForEachLine("a\nb", [](std::string_view) { return true; }), std::invalid_argument);
}

// A page of lines is packed a slice at a time, its length told ahead or
// not: the block is the one the whole text makes, byte for byte, whatever
// the slices, and a text that is not the one announced is refused.
TEST(BlockCodec, PackedSliceBySliceIsTheBlockOfTheWholeText) {
  std::string text;
  for (int i = 0; i < 30000; ++i)
    text += "54" + std::to_string(i * 7919 % 100003) + std::string(120, 'A' + i % 7) + "\n";
  const std::string whole = wire::PackJoinedLines(text);
  EXPECT_EQ(wire::UnpackJoinedLines(whole), text);
  for (const bool told : {true, false}) {
    for (const std::size_t slice : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 16, text.size()}) {
      std::string out = "head";
      auto packer = told ? std::make_unique<wire::JoinedLinesPacker>(out, text.size())
                         : std::make_unique<wire::JoinedLinesPacker>(out);
      for (std::size_t at = 0; at < text.size(); at += slice)
        packer->Add(std::string_view(text).substr(at, slice));
      packer->Finish();
      ASSERT_EQ(out.substr(0, 4), "head");
      EXPECT_TRUE(out.substr(4) == whole) << slice << (told ? " told" : " not told");
    }
  }
  std::string untold;
  wire::JoinedLinesPacker empty(untold);
  empty.Finish();
  EXPECT_EQ(wire::UnpackJoinedLines(untold), "");
  wire::JoinedLinesPacker untold_open_line(untold);
  untold_open_line.Add("ab");
  EXPECT_THROW(untold_open_line.Finish(), std::invalid_argument);
  std::string out;
  wire::JoinedLinesPacker nothing(out, 0);
  nothing.Finish();
  EXPECT_EQ(wire::UnpackJoinedLines(out), "");
  wire::JoinedLinesPacker longer(out, 2);
  EXPECT_THROW(longer.Add("abc\n"), std::invalid_argument);
  wire::JoinedLinesPacker shorter(out, 9);
  shorter.Add("a\n");
  EXPECT_THROW(shorter.Finish(), std::invalid_argument);
  wire::JoinedLinesPacker open_line(out, 2);
  open_line.Add("ab");
  EXPECT_THROW(open_line.Finish(), std::invalid_argument);
}

TEST(BlockStorage, AnyRangeOfLinesReadsBackAcrossBlockEdgesAndTheBlocksGoWithTheRequest) {
  const std::string database = TestDatabase("blocks");
  PrepareDatabase(database, {});
  auto session = sql::OpenSession(database);
  server::RequestStore store(*session);
  const auto text = [](int n) { return "line " + std::to_string(n); };
  // Single lines, a block packed elsewhere (as a group built side by side
  // hands on), then single lines again: blocks of 1000, 500, 700 and 300.
  const auto request = store.Create(
      [&](server::LineSink& out) {
        for (int n = 1; n <= 1500; ++n) out.Line(text(n));
        std::vector<std::string> block;
        for (int n = 1501; n <= 2200; ++n) block.push_back(text(n));
        out.Block(700, wire::PackLines(block));
        out.Block(0, wire::PackLines({}));
        for (int n = 2201; n <= 2500; ++n) out.Line(text(n));
      },
      1000);
  EXPECT_EQ(request.lines, 2500);
  const std::pair<std::int64_t, std::int64_t> ranges[] = {{0, 1},        {1, 1},       {999, 1001},
                                                          {1000, 2001},  {1500, 1501}, {2200, 2201},
                                                          {2400, 50000}, {2501, 2600}, {0, 2500}};
  for (const auto& [first, last] : ranges) {
    std::vector<std::int64_t> numbers;
    store.Page(request, first, last, [&](std::int64_t number, std::string_view line) {
      EXPECT_EQ(line, text(static_cast<int>(number)));
      numbers.push_back(number);
    });
    const std::int64_t from = std::max<std::int64_t>(first, 1), to = std::min<std::int64_t>(last, 2500);
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(std::max<std::int64_t>(0, to - from + 1)))
        << first << "-" << last;
    for (std::size_t i = 0; i < numbers.size(); ++i)
      EXPECT_EQ(numbers[i], from + static_cast<std::int64_t>(i));
  }
  const auto blocks = [&] {
    return session->Query("SELECT COUNT(*) FROM ARQMAGBLOCO", {}).rows[0][0].value_or("");
  };
  EXPECT_EQ(blocks(), "4");
  store.Finish(request);
  EXPECT_EQ(blocks(), "0");
  DropTestDatabase(database);
}

// A page's lines go packed as they are read, and say what the rows they
// stand for say; a page holding a line that packing cannot say goes as rows.
TEST(BlockStorage, APageOfStoredLinesIsPackedUnlessALineHoldsATab) {
  const std::string database = TestDatabase("page_lines");
  PrepareDatabase(database, {});
  auto session = sql::OpenSession(database);
  server::RequestStore store(*session);
  const auto text = [](int n) { return n == 1700 ? std::string("54\tTAB") : "54 line " + std::to_string(n); };
  const auto request = store.Create(
      [&](server::LineSink& out) {
        for (int n = 1; n <= 2500; ++n) out.Line(text(n));
      },
      1000);
  const auto rows = [&](const wire::DataPacket& page) {
    const std::string body = wire::EncodeReply({wire::Variant(page), {}}, wire::RowEncoding::Packed);
    return std::get<wire::CallReply>(wire::DecodeReply(body)).result.AsPacket().rows;
  };
  const auto expected = [&](int from, int to) {
    std::vector<std::vector<wire::Cell>> lines;
    for (int n = from; n <= to; ++n)
      lines.push_back({std::to_string(request.sequence), std::to_string(n), text(n), static_cast<double>(n)});
    return lines;
  };
  const wire::DataPacket packed = server::PageLines(store, request, 0, 1000);
  ASSERT_TRUE(packed.packed);
  EXPECT_EQ(rows(packed), expected(1, 1000));
  const wire::DataPacket tab = server::PageLines(store, request, 1500, 2000);
  EXPECT_FALSE(tab.packed);
  EXPECT_EQ(tab.rows, expected(1500, 2000));
  EXPECT_EQ(rows(server::PageLines(store, request, 2001, 9000)), expected(2001, 2500));
  const wire::DataPacket none = server::PageLines(store, request, 2501, 2600);
  EXPECT_TRUE(none.rows.empty() && !none.packed);
  store.Finish(request);
  DropTestDatabase(database);
}

// Two servers on one database, the exports shared between them.
TEST(BlockStorage, EightExportsStartedTogetherAcrossTwoServersAllSucceedWithTheSerialFile) {
  const std::string database = TestDatabase("concurrent");
  PrepareDatabase(database, {"--init-demo", "--demo-volume", "4001"});
  ServerProcess server(database);
  ServerProcess other(database);
  RegistroArgs a;
  a.company = "90";
  a.registration = "900000009008";
  a.tax = "";
  // The serial file travels as plain rows, the concurrent ones packed: the
  // two encodings must give the same lines.
  const auto serial = ServerClient(server.port(), false).Fetch(a);
  ASSERT_EQ(serial.status, "OK");
  ASSERT_GT(serial.lines.size(), 20000u);
  const auto [files, failures] = FetchTogether({server.port(), other.port()}, a, 8);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(failures[i], "") << "export " << i;
    EXPECT_EQ(files[i].status, "OK") << "export " << i;
    EXPECT_TRUE(files[i].lines == serial.lines) << "export " << i;
  }
  auto session = sql::OpenSession(database);
  EXPECT_EQ(session->Query("SELECT COUNT(*) FROM ARQMAGBLOCO", {}).rows[0][0].value_or(""), "0");
  server.Stop();
  other.Stop();
  DropTestDatabase(database);
}

}  // namespace
