/*
 * Translates the layout's English field identifiers into the Portuguese labels a fiscal user
 * reads. Both lookups use one sorted table built on first use. FieldLabel returns the name itself
 * when the table has no entry for it, and HasFieldLabel reports whether an entry exists.
 */
#include "lib/layout/field_labels.h"

#include <map>

namespace layout {
namespace {

// The function-local static is built once, on the first call, and C++11 makes that initialisation
// thread-safe. Keys and values are views of string literals, which live as long as the program, so
// no view in the map can dangle. Acronyms such as "CFOP" map to themselves, so they count as
// labelled, and "blank" and "blanks" share one label.
const std::map<std::string_view, std::string_view>& Labels() {
  static const std::map<std::string_view, std::string_view> labels = {
      {"CEP", "CEP"},
      {"CFOP", "CFOP"},
      {"CNPJ", "CNPJ"},
      {"COO", "COO"},
      {"CRO", "CRO"},
      {"CRZ", "CRZ"},
      {"CST", "CST"},
      {"ECF order", "número de ordem do ECF"},
      {"ECF serial", "número de série do ECF"},
      {"GNRE number", "número da GNRE"},
      {"ICMS", "ICMS"},
      {"ICMS ST", "ICMS ST"},
      {"ICMS base", "base de cálculo do ICMS"},
      {"ICMS rate", "alíquota do ICMS"},
      {"ICMS retained", "ICMS retido"},
      {"IE", "inscrição estadual"},
      {"IPI", "IPI"},
      {"IPI exempt", "IPI isento ou não tributado"},
      {"IPI other", "outras do IPI"},
      {"IPI rate", "alíquota do IPI"},
      {"NCM", "NCM"},
      {"ST base", "base de cálculo do ICMS ST"},
      {"UF", "UF"},
      {"agency", "agência"},
      {"agreement", "convênio ou protocolo"},
      {"amount", "valor"},
      {"anticipation", "antecipação"},
      {"bank", "banco"},
      {"base reduction", "redução da base de cálculo"},
      {"blank", "brancos"},
      {"blanks", "brancos"},
      {"city", "município"},
      {"complement", "complemento"},
      {"contact", "contato"},
      {"date", "data"},
      {"description", "descrição"},
      {"discount", "desconto"},
      {"district", "bairro"},
      {"due date", "data de vencimento"},
      {"exempt", "isenta ou não tributada"},
      {"expenses", "despesas acessórias"},
      {"favoured UF", "UF favorecida"},
      {"fax", "fax"},
      {"first COO", "COO inicial"},
      {"first day", "data inicial"},
      {"first number", "número inicial"},
      {"freight", "modalidade do frete"},
      {"grand total", "grande total"},
      {"gross sales", "venda bruta"},
      {"issuer", "emitente"},
      {"item", "número do item"},
      {"last COO", "COO final"},
      {"last day", "data final"},
      {"last number", "número final"},
      {"message", "mensagem"},
      {"model", "modelo"},
      {"month", "mês e ano"},
      {"name", "razão social"},
      {"nature", "natureza das operações"},
      {"number", "número"},
      {"number of 90 lines", "número de registros 90"},
      {"other", "outras"},
      {"own ICMS", "ICMS próprio"},
      {"phone", "telefone"},
      {"possession", "código de posse"},
      {"product", "código do produto"},
      {"purpose", "finalidade"},
      {"quantity", "quantidade"},
      {"rate", "alíquota"},
      {"reference month", "mês de referência"},
      {"series", "série"},
      {"situation", "situação"},
      {"street", "logradouro"},
      {"subseries", "subsérie"},
      {"subtype", "subtipo"},
      {"total", "valor total"},
      {"totaliser", "totalizador parcial"},
      {"totals", "totais"},
      {"unit", "unidade"},
      {"version", "código da estrutura"},
  };
  return labels;
}

}  // namespace

// The match is exact and case-sensitive. For example, "first day" gives "data inicial", "UF" gives
// "UF", and an unlisted "Date" comes back as "Date". The result is copied into a std::string, so
// the caller never holds a view into the table or into its own argument.
std::string FieldLabel(std::string_view name) {
  const auto found = Labels().find(name);
  return std::string(found == Labels().end() ? name : found->second);
}

// A std::map holds each key at most once, so count is 0 or 1 here.
bool HasFieldLabel(std::string_view name) { return Labels().count(name) > 0; }

}  // namespace layout
