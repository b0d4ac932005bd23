// Packets whose rows travel packed come back as they went; a packet that
// packing could not say exactly travels as plain rows, and damaged packed
// rows are refused.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>

#include "lib/wire/block_codec.h"
#include "lib/wire/rpc.h"
#include "support/server_process.h"

namespace {

wire::DataPacket RoundTrip(const wire::DataPacket& packet, std::string* body = nullptr) {
  const std::string text = wire::EncodeReply({wire::Variant(packet), {}}, wire::RowEncoding::Packed);
  if (body) *body = text;
  const auto reply = wire::DecodeReply(text);
  return std::get<wire::CallReply>(reply).result.AsPacket();
}

wire::DataPacket Lines() {
  return {{{"NRSEQ", wire::FieldType::String, 10},
           {"LINHA", wire::FieldType::Bytes, 4000},
           {"ORDEM", wire::FieldType::Float, 0}},
          {},
          {}};
}

TEST(PackedRows, RowsComeBackAsPlainRowsWouldBring) {
  wire::DataPacket lines = Lines();
  lines.rows = {{std::string("7"), std::string("50\xE9\xE7 ") + std::string(120, '0'), 1.0},
                {std::string("Jo\xC3\xA3o"), std::string(), 2.5},
                {std::string(), std::string("\\\"{}"), -3e20}};
  std::string body;
  const wire::DataPacket back = RoundTrip(lines, &body);
  EXPECT_NE(body.find("\"packed\""), std::string::npos);
  EXPECT_EQ(body.find("\"rows\""), std::string::npos);
  EXPECT_EQ(back.rows, lines.rows);
  const auto plain =
      std::get<wire::CallReply>(wire::DecodeReply(wire::EncodeReply({wire::Variant(lines), {}})));
  EXPECT_EQ(plain.result.AsPacket().rows, back.rows);
}

// A page is packed a slice at a time: its rows come back whole across the
// slices' edges.
TEST(PackedRows, APageOfManyRowsComesBackWhole) {
  wire::DataPacket lines = Lines();
  for (int i = 1; i <= 5000; ++i)
    lines.rows.push_back(
        {std::to_string(i), "54" + std::string(126, static_cast<char>('0' + i % 10)), i * 1.0});
  EXPECT_EQ(RoundTrip(lines).rows, lines.rows);
}

// Rows packed ahead of their reply go out as the reply would have packed
// them, and to a client of plain rows as plain rows; rows that packing
// cannot say stay rows.
TEST(PackedRows, RowsPackedAheadTravelAsRowsPackedOnTheWay) {
  wire::DataPacket lines = Lines();
  for (int i = 1; i <= 3000; ++i)
    lines.rows.push_back({std::to_string(i), "50\xE9" + std::to_string(i), i * 1.0});
  wire::DataPacket ahead = lines;
  wire::PackRowsAhead(ahead);
  ASSERT_TRUE(ahead.packed);
  EXPECT_TRUE(ahead.rows.empty());
  for (const auto rows : {wire::RowEncoding::Packed, wire::RowEncoding::Plain}) {
    EXPECT_EQ(wire::EncodeReply({wire::Variant(ahead), {}}, rows),
              wire::EncodeReply({wire::Variant(lines), {}}, rows));
  }
  wire::DataPacket null_cell = Lines();
  null_cell.rows = {{std::string("1"), std::monostate{}, 1.0}};
  wire::PackRowsAhead(null_cell);
  EXPECT_FALSE(null_cell.packed);
  EXPECT_EQ(null_cell.rows.size(), 1u);
}

TEST(PackedRows, WhatPackingCannotSayTravelsAsPlainRows) {
  const std::vector<std::vector<wire::Cell>> cases[] = {
      {},                                                       // no rows
      {{std::string("1"), std::monostate{}, 1.0}},              // NULL
      {{std::string("1\t2"), std::string("x"), 1.0}},           // TAB in a text
      {{std::string("1"), std::string("a\nb"), 1.0}},           // LF in a text
      {{std::string("1"), std::string("x"), std::string("1")}}  // a text in a numeric field
  };
  for (const auto& rows : cases) {
    wire::DataPacket packet = Lines();
    packet.rows = rows;
    std::string body;
    EXPECT_EQ(RoundTrip(packet, &body).rows, rows);
    EXPECT_EQ(body.find("\"packed\""), std::string::npos) << body;
  }
}

// Rows packed as they are made are the rows packed ahead, byte for byte;
// a row that packing cannot say is refused whole and leaves the rows
// before it as they were.
TEST(PackedRows, RowsPackedAsTheyAreMadeAreTheRowsPackedAhead) {
  wire::DataPacket lines = Lines();
  wire::RowPacker packer(lines.fields);
  for (int i = 1; i <= 3000; ++i) {
    const std::string number = std::to_string(i), line = "50\xE9" + std::to_string(i * 7);
    const double order = i == 3000 ? 1e6 : i * 1.5;
    lines.rows.push_back({number, line, order});
    ASSERT_TRUE(packer.Add({number, line, order}));
  }
  const std::vector<wire::RowPacker::CellView> refused[] = {
      {std::string_view("1\t2"), std::string_view("x"), 1.0},                 // TAB in a text
      {std::string_view("1"), std::string_view("a\nb"), 1.0},                 // LF in a text
      {std::string_view("1"), std::string_view("x"), std::string_view("1")},  // a text in a numeric field
      {1.0, std::string_view("x"), 1.0},                                      // a number in a text field
      {std::string_view("\xE9"), std::string_view("x"), 1.0},                 // not UTF-8 in a text field
      {std::string_view("1"), std::string_view("x"), std::nan("")},           // not a finite number
  };
  for (const auto& row : refused) {
    EXPECT_FALSE(packer.Add({row[0], row[1], row[2]}));
  }
  EXPECT_FALSE(packer.Add({std::string_view("1"), std::string_view("x")}));  // a cell short
  wire::DataPacket made = Lines();
  made.packed = packer.Finish();
  wire::PackRowsAhead(lines);
  ASSERT_TRUE(made.packed && lines.packed);
  EXPECT_EQ(made.packed->count, 3000u);
  EXPECT_EQ(made.packed->text, lines.packed->text);
  EXPECT_FALSE(wire::RowPacker(lines.fields).Finish());
}

TEST(PackedRows, DamagedPackedRowsAreRefused) {
  const std::string head = R"({"result":{"kind":"packet","fields":[{"name":"A","type":"string","size":1},)"
                           R"({"name":"N","type":"float","size":0}],)";
  const std::string cases[] = {
      R"("count":1,"packed":"not base64!"})",
      R"("count":2,"packed":")" + wire::PackLines({"a\t1"}) + "\"}",  // count differs
      R"("count":1,"packed":")" + wire::PackLines({"a"}) + "\"}",     // a cell missing
      R"("count":1,"packed":")" + wire::PackLines({"a\t1\t2"}) + "\"}",
      R"("count":1,"packed":")" + wire::PackLines({"a\tx"}) + "\"}",     // no number
      R"("count":1,"packed":")" + wire::PackLines({"\xFF\t1"}) + "\"}",  // no UTF-8
      R"("packed":")" + wire::PackLines({"a\t1"}) + "\"}",               // no count
  };
  for (const std::string& packet : cases) {
    EXPECT_THROW(wire::DecodeReply(head + packet + R"(,"byref":[]})"), wire::ProtocolError) << packet;
  }
}

TEST(PackedRows, OnlyAClientThatAsksGetsThem) {
  const std::string database = TestDatabase("packed");
  PrepareDatabase(database, {"--init-demo"});
  ServerProcess server(database);
  httplib::Client http("127.0.0.1", server.port());
  const std::string call =
      wire::EncodeRequest({"Mag04200.rdmArqMag", "GetEmpresa", {{wire::Variant("01"), false}}});
  const auto asked = http.Post("/v1/call", {{"x-packet-rows", "packed"}}, call, "application/json");
  const auto plain = http.Post("/v1/call", call, "application/json");
  ASSERT_TRUE(asked && plain);
  EXPECT_NE(asked->body.find("\"packed\""), std::string::npos) << asked->body;
  EXPECT_NE(plain->body.find("\"rows\""), std::string::npos) << plain->body;
  const auto packet = [](const std::string& body) {
    return std::get<wire::CallReply>(wire::DecodeReply(body)).result.AsPacket();
  };
  EXPECT_EQ(packet(asked->body).rows, packet(plain->body).rows);
  EXPECT_FALSE(packet(plain->body).rows.empty());
  server.Stop();
  DropTestDatabase(database);
}

}  // namespace
