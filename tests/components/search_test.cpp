/*
 * Drives the search button and the list picker through a headless dialog recorder scripted with
 * the user's answer. The fixture wires a dataset of states to a data source and the button, hides
 * the code field and labels the name. The pick list therefore shows only names, under their
 * labels. A click runs OnBeforePesq, which may load the data, then the pick dialog, then
 * OnAfterPesq with the dataset on the chosen row, while a cancel skips the after event.
 */
#include <gtest/gtest.h>

#include "host/components/btn_pesquisa.h"
#include "host/components/client_dataset.h"
#include "host/components/consiste.h"
#include "host/components/net_connection.h"
#include "host/toolkit/application.h"
#include "host/toolkit/headless_dialogs.h"

namespace {

wire::DataPacket States() {
  return {{{"SGESTADO", wire::FieldType::String, 2}, {"NMESTADO", wire::FieldType::String, 30}},
          {{std::string("MG"), std::string("Minas Gerais")},
           {std::string("RJ"), std::string("Rio de Janeiro")},
           {std::string("SP"), std::string("São Paulo")}},
          {}};
}

struct SearchFixture : ::testing::Test {
  tk::HeadlessDialogs dialogs;
  tk::TComponent form{nullptr, "TForm", "frm"};
  comp::TClientDataSet& cds = form.Create<comp::TClientDataSet>("cdsEstado");
  comp::TDataSource& source = form.Create<comp::TDataSource>("dtsEstado");
  comp::TBtnPesquisa& button = form.Create<comp::TBtnPesquisa>("btpEstado");
  std::vector<std::string> events;

  void SetUp() override {
    tk::Application().SetDialogs(&dialogs);
    cds.AddField("SGESTADO", comp::TFieldType::ftString, 2).SetVisible(false);
    cds.AddField("NMESTADO", comp::TFieldType::ftString, 30).SetDisplayLabel("Nome");
    source.SetDataSet(&cds);
    button.SetDataSource(&source);
    button.SetTitle("Estado");
    button.SetEmptyError("Não há estado cadastrado.");
    // Records the code on the current row, which proves the pick moved the dataset's cursor and
    // not just the dialog's selection.
    button.OnAfterPesq = [this](tk::TComponent&) {
      events.push_back("after " + cds.FieldByName("SGESTADO").AsString());
    };
  }
  void TearDown() override { tk::Application().SetDialogs(nullptr); }
};

TEST_F(SearchFixture, TheListShowsVisibleFieldsUnderTheirLabelsAndThePickPositionsTheDataset) {
  button.OnBeforePesq = [this](tk::TComponent&, bool&) {
    events.push_back("before");
    cds.SetData(States());
  };
  // Row indexes start at zero, so row 2 of MG, RJ, SP is São Paulo.
  dialogs.ScriptPick(tk::PickAnswer::Row(2));
  EXPECT_TRUE(tk::Application().Perform([&] { button.Click(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after SP"}));
  ASSERT_EQ(dialogs.Transcript().size(), 1u);
  EXPECT_EQ(dialogs.Transcript()[0].text, "Estado");
  // Only the visible name column reaches the dialog's rows, and the dialog is titled with
  // SetTitle's text.
  EXPECT_EQ(dialogs.Transcript()[0].rows[2], (std::vector<std::string>{"São Paulo"}));

  dialogs.ScriptPick(tk::PickAnswer::Cancel());
  EXPECT_TRUE(tk::Application().Perform([&] { button.Click(); }));
  EXPECT_EQ(events.size(), 3u);  // before ran again, no after
}

TEST_F(SearchFixture, AnEmptyDatasetReportsTheEmptyErrorAndABeforeFailurePassesOn) {
  // With no rows and no before handler, the click shows the empty error and aborts. An exception
  // thrown from OnBeforePesq is shown with its own text and also aborts. Neither path reaches
  // OnAfterPesq.
  EXPECT_FALSE(tk::Application().Perform([&] { button.Click(); }));
  button.OnBeforePesq = [](tk::TComponent&, bool&) { throw comp::EServerError("Servidor indisponível"); };
  EXPECT_FALSE(tk::Application().Perform([&] { button.Click(); }));
  ASSERT_EQ(dialogs.Transcript().size(), 2u);
  EXPECT_EQ(dialogs.Transcript()[0].text, "Não há estado cadastrado.");
  EXPECT_EQ(dialogs.Transcript()[1].text, "Servidor indisponível");
  EXPECT_TRUE(events.empty());
}

TEST_F(SearchFixture, APlainOnClickReplacesTheSearch) {
  button.OnClick = [this](tk::TComponent&) { events.push_back("click"); };
  button.OnBeforePesq = [this](tk::TComponent&, bool&) { events.push_back("before"); };
  // An assigned OnClick runs instead of the search, so OnBeforePesq never fires.
  tk::Application().Perform([&] { button.Click(); });
  EXPECT_EQ(events, (std::vector<std::string>{"click"}));
}

TEST_F(SearchFixture, PesquisaListaWritesTheChosenValuesAndKeepsTheSelectionOnCancel) {
  cds.SetData(States());
  std::string selection = "SP";
  // Row 2 is picked before row 0, yet the result lists MG before SP, joined by a comma. The dialog
  // is the multiple-choice kind.
  dialogs.ScriptPick(tk::PickAnswer::Rows({2, 0}));
  EXPECT_TRUE(comp::PesquisaLista(&source, "SGESTADO", "Estado", false, selection));
  EXPECT_EQ(selection, "MG,SP");
  EXPECT_EQ(dialogs.Transcript()[0].kind, tk::DialogEvent::Kind::PickMany);

  dialogs.ScriptPick(tk::PickAnswer::Cancel());
  // Cancel returns false and leaves the selection untouched, while confirming with no rows picked
  // clears it to empty.
  EXPECT_FALSE(comp::PesquisaLista(&source, "SGESTADO", "Estado", false, selection));
  EXPECT_EQ(selection, "MG,SP");

  dialogs.ScriptPick(tk::PickAnswer::Rows({}));
  comp::PesquisaLista(&source, "SGESTADO", "Estado", false, selection);
  EXPECT_EQ(selection, "");
}

}  // namespace
