/*
 * Names the correctable fields of a document's party, both ways, through one table. It turns a
 * typed correction into the form the file writes and judges it by the party rules.
 * WrittenPartyValue strips the punctuation, normalises the value and throws on a value that cannot
 * be one. CorrectedValueProblem turns that throw, or the breach found by PartyIeBreach,
 * PartyNumberBreach or KnownState, into the words shown to the user.
 */
#include "lib/layout/party_fields.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "lib/layout/document_rules.h"

namespace layout {
namespace {

struct FieldName {
  PartyField field;
  const char* name;
};
// Both lookups read this table, but the list in PartyFieldNames is written separately and must be
// kept in step with it.
constexpr FieldName kFields[] = {{PartyField::Registration, "inscricao-parte"},
                                 {PartyField::Number, "cnpj-parte"},
                                 {PartyField::State, "uf-parte"}};

}  // namespace

std::optional<PartyField> PartyFieldNamed(std::string_view name) {
  for (const FieldName& f : kFields) {
    if (name == f.name) return f.field;
  }
  return std::nullopt;
}

const char* NameOf(PartyField field) {
  for (const FieldName& f : kFields) {
    if (field == f.field) return f.name;
  }
  // Reached only for a PartyField value not in kFields.
  return "";
}

const char* PartyFieldNames() { return "inscricao-parte, cnpj-parte ou uf-parte"; }

std::optional<PartyField> PartyFieldOfBreach(std::string_view breach_field) {
  if (breach_field == "CNPJ") return PartyField::Number;
  if (breach_field == "IE") return PartyField::Registration;
  if (breach_field == "UF") return PartyField::State;
  return std::nullopt;
}

bool SaysPartyRefusal(std::string_view text) {
  return text.find("outra parte") != std::string_view::npos ||
         text.find("uma parte do exterior") != std::string_view::npos;
}

std::string WrittenPartyValue(PartyField field, const std::string& typed) {
  std::string value;
  for (char c : typed) {
    // "123.456-7" becomes "1234567". A CNPJ typed as "12.345.678/0001-95" becomes its 14 digits.
    if (c != '.' && c != '-' && c != '/' && c != ' ') value += c;
  }
  switch (field) {
    case PartyField::Registration:
      // Checked before WrittenStateRegistration, so an all-punctuation entry is refused here.
      if (value.empty())
        throw std::invalid_argument("a inscrição corrigida está vazia (ISENTO para nenhuma)");
      value = WrittenStateRegistration(value);
      break;
    case PartyField::Number:
      if (value.empty() ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw std::invalid_argument("o CNPJ/CPF corrigido, '" + typed + "', não é só dígitos");
      break;
    case PartyField::State:
      for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (value.size() != 2) throw std::invalid_argument("a UF corrigida, '" + typed + "', não tem 2 letras");
      break;
  }
  // Applied after stripping, so an 18-character formatted CNPJ passes as 14 digits.
  if (value.size() > 14)
    throw std::invalid_argument("o valor corrigido, '" + typed + "', passa de 14 caracteres");
  return value;
}

std::string CorrectedValueProblem(PartyField field, const std::string& typed, const std::string& uf) {
  std::string value;
  try {
    value = WrittenPartyValue(field, typed);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  std::optional<Breach> breach;
  switch (field) {
    case PartyField::Registration: breach = PartyIeBreach(value, uf); break;
    case PartyField::Number: breach = PartyNumberBreach(value, uf); break;
    case PartyField::State:
      // A UF is judged without `uf`; the document's state matters only to the other two fields.
      if (!KnownState(value, true)) return "a UF da outra parte, '" + value + "', não é um estado nem EX";
      break;
  }
  return breach ? breach->words : std::string();
}

}  // namespace layout
