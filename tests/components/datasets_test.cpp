/*
 * Checks how the client dataset takes a wire data packet. Fields are defined first with AddField.
 * SetData then matches the packet's columns to those fields by name, and Next walks the rows until
 * Eof. A refused packet leaves the loaded rows in place, while EmptyDataSet clears them and the
 * dataset stays active. Float values print without trailing zeros, and a string field added
 * without a size gets size 20.
 */
#include <gtest/gtest.h>

#include "host/components/client_dataset.h"

namespace {

// The two rows carry a column the fixture never defines (EXTRA) and a NULL in the second row's
// CDSITUCRT. The tests therefore see an extra column accepted and a NULL read as empty.
wire::Variant Companies() {
  wire::DataPacket p;
  p.fields = {{"CDEMPRESA", wire::FieldType::String, 2},
              {"NMEMPRESA", wire::FieldType::String, 40},
              {"CDSITUCRT", wire::FieldType::String, 1},
              {"EXTRA", wire::FieldType::Float, 0}};
  p.rows = {{std::string("01"), std::string("Comércio Ltda"), std::string("3"), 1.5},
            {std::string("02"), std::string("Indústria SA"), std::monostate{}, 2.0}};
  return p;
}

struct ClientDataSetFixture : ::testing::Test {
  tk::TComponent owner{nullptr, "TForm", "frm"};
  // The dataset is created through its owner, which also registers each added field under the
  // dataset name followed by the field name, as the first test checks with FindComponent.
  comp::TClientDataSet& cds = owner.Create<comp::TClientDataSet>("cdsEmpresa");
  void SetUp() override {
    cds.AddField("CDEMPRESA", comp::TFieldType::ftString, 2);
    cds.AddField("NMEMPRESA", comp::TFieldType::ftString, 40);
    cds.AddField("CDSITUCRT", comp::TFieldType::ftString, 1).SetVisible(false);
  }
};

TEST_F(ClientDataSetFixture, SetDataTakesTheDefinedFieldsByNameAndWalksTheRows) {
  EXPECT_EQ(cds.FieldByName("NMEMPRESA").AsString(), "");  // never loaded: empty text
  cds.SetData(Companies());
  EXPECT_EQ(cds.RecordCount(), 2u);
  // Lookup ignores case, so the lower-case name finds CDSITUCRT. A field hidden with
  // SetVisible(false) is still loaded.
  EXPECT_EQ(cds.FieldByName("cdsitucrt").AsString(), "3");
  cds.Next();
  EXPECT_EQ(cds.FieldByName("NMEMPRESA").AsString(), "Indústria SA");
  EXPECT_EQ(cds.FieldByName("CDSITUCRT").AsString(), "");  // NULL reads as empty
  cds.Next();
  EXPECT_TRUE(cds.Eof());
  EXPECT_EQ(owner.FindComponent("cdsEmpresaCDSITUCRT"), &cds.FieldByName("CDSITUCRT"));
}

TEST_F(ClientDataSetFixture, APacketWithoutADefinedFieldIsRefusedAndTheRowsStay) {
  cds.SetData(Companies());
  // This packet has only CDEMPRESA, while NMEMPRESA and CDSITUCRT are defined, so SetData must
  // refuse it without touching the two rows already loaded.
  wire::DataPacket missing{{{"CDEMPRESA", wire::FieldType::String, 2}}, {{std::string("09")}}, {}};
  EXPECT_THROW(cds.SetData(missing), std::runtime_error);
  EXPECT_THROW(cds.SetData(wire::Variant("not a packet")), std::runtime_error);
  EXPECT_EQ(cds.RecordCount(), 2u);
  cds.EmptyDataSet();
  EXPECT_TRUE(cds.IsEmpty());
  EXPECT_TRUE(cds.Active());
  EXPECT_EQ(cds.FieldByName("CDEMPRESA").AsString(), "");
}

TEST(ClientDataSet, FloatFieldsReadAsPlainNumbersAndStringsDefaultToTwenty) {
  tk::TComponent owner{nullptr, "TForm", "frm"};
  auto& cds = owner.Create<comp::TClientDataSet>("cdsRegistros");
  cds.AddField("SQUENCIAL", comp::TFieldType::ftFloat);
  EXPECT_EQ(cds.AddField("NOSIZE", comp::TFieldType::ftString).Size(), 20);
  cds.SetData(
      wire::DataPacket{{{"SQUENCIAL", wire::FieldType::Float, 0}, {"NOSIZE", wire::FieldType::String, 0}},
                       {{50001.0, std::string("x")}, {0.25, std::string("y")}},
                       {}});
  // 50001.0 is expected as "50001" and 0.25 as "0.25", with no fixed number of decimals.
  EXPECT_EQ(cds.FieldByName("SQUENCIAL").AsString(), "50001");
  cds.Next();
  EXPECT_EQ(cds.FieldByName("SQUENCIAL").AsString(), "0.25");
}

}  // namespace
