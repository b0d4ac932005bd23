// A corrected value of a document's party, as typed: written as the file
// writes it and judged by the party's rules, in the user's words.
#include <gtest/gtest.h>

#include "lib/layout/document_rules.h"
#include "lib/layout/party_fields.h"

namespace {

using layout::PartyField;

// Each case types a value for one field of the other party, with uf as the state it is judged
// against, and expects the exact problem text, or an empty one when it passes. A problem quotes
// the value as the file writes it: '062.307.904/0082' appears as '0623079040082'.
TEST(PartyFields, ATypedValueIsWrittenAsTheFileWritesItAndJudgedByThePartysRules) {
  const struct {
    PartyField field;
    const char* typed;
    const char* uf;
    const char* problem;  // empty: it passes
  } cases[] = {
      {PartyField::Registration, "062.307.904/0081", "MG", ""},
      {PartyField::Registration, "isento", "MG", ""},
      {PartyField::Registration, "062.307.904/0082", "MG",
       "a inscrição estadual da outra parte, '0623079040082', não é válida em MG (tamanho ou dígitos "
       "verificadores)"},
      {PartyField::Registration, "", "MG", "a inscrição corrigida está vazia (ISENTO para nenhuma)"},
      {PartyField::Number, "55.666.777/0001-81", "SP", ""},
      {PartyField::Number, "55.666.777/0001-82", "SP",
       "o CNPJ/CPF da outra parte, '55666777000182', não é válido (tamanho ou dígitos verificadores)"},
      {PartyField::Number, "55A", "SP", "o CNPJ/CPF corrigido, '55A', não é só dígitos"},
      {PartyField::State, "mg", "SP", ""},
      {PartyField::State, "XX", "SP", "a UF da outra parte, 'XX', não é um estado nem EX"},
      {PartyField::State, "MGS", "SP", "a UF corrigida, 'MGS', não tem 2 letras"},
  };
  for (const auto& c : cases) {
    // The typed text is printed so a failure shows which case it was.
    EXPECT_EQ(layout::CorrectedValueProblem(c.field, c.typed, c.uf), c.problem) << c.typed;
    // A party's refusal is told from the others by its words.
    if (*c.problem && std::string(c.problem).find("corrigid") == std::string::npos) {
      // Only problems about the party's own rules are checked here. Problems about the typed
      // text's form (empty, not only digits, not two letters) all say 'corrigid' and are skipped.
      EXPECT_TRUE(layout::SaysPartyRefusal(c.problem)) << c.problem;
    }
  }
  // Breaches built directly from a party's registration or number also read as a refusal, and so
  // does an empty registration in SP.
  for (const auto& breach : {layout::PartyIeBreach("123", "EX"), layout::PartyNumberBreach("1", "EX"),
                             layout::PartyIeBreach("", "SP")})
    EXPECT_TRUE(layout::SaysPartyRefusal(breach->words)) << breach->words;
  EXPECT_FALSE(layout::SaysPartyRefusal(layout::CfopBreach("5102", "MG", "SP", false)->words));
  // A written registration loses its dots and slash, and the exemption word and the state are
  // written upper-case.
  EXPECT_EQ(layout::WrittenPartyValue(PartyField::Registration, "062.307.904/0081"), "0623079040081");
  EXPECT_EQ(layout::WrittenPartyValue(PartyField::Registration, "Isento"), "ISENTO");
  EXPECT_EQ(layout::WrittenPartyValue(PartyField::State, "mg"), "MG");
}

}  // namespace
