#pragma once
// The fields of a document's party that a user may correct (its CNPJ or
// CPF, state registration, UF), as the corrections name them, and a typed
// value as the file will write it, judged by the party's rules. The
// desktop checks a value as it is typed by these; the server judges the
// whole document again when it takes the correction.
#include <optional>
#include <string>
#include <string_view>

namespace layout {

enum class PartyField { Registration, Number, State };

// The field's name in files and commands: "inscricao-parte", "cnpj-parte",
// "uf-parte"; nothing for another name.
std::optional<PartyField> PartyFieldNamed(std::string_view name);
const char* NameOf(PartyField field);
// "inscricao-parte, cnpj-parte ou uf-parte", for the words of a refusal.
const char* PartyFieldNames();
// The field of a party's rule by the field its breach names ("CNPJ", "IE",
// "UF"); nothing for another (a CFOP, a situation).
std::optional<PartyField> PartyFieldOfBreach(std::string_view breach_field);

// A value typed for a field as the file writes it: a registration without
// its punctuation (ISENTO for a party without one), a CNPJ or CPF's digits,
// a UF in capitals. Throws std::invalid_argument, in the user's words, for a
// value that cannot be one.
std::string WrittenPartyValue(PartyField field, const std::string& typed);

// Whether a refusal's words are those of a party's rule (the export's
// status names the document and the rule's words): the words of
// PartyNumberBreach, PartyIeBreach and the UF's rule all name the party so.
bool SaysPartyRefusal(std::string_view text);

// What the party's rules say of a typed value for a party in `uf` (the
// document's): empty when it passes. A UF is judged on its own.
std::string CorrectedValueProblem(PartyField field, const std::string& typed, const std::string& uf);

}  // namespace layout
