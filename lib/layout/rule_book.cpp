/*
 * Holds the fixed table of rules that every finding names, through Problem::rule. Each rule has a
 * severity and states itself in Portuguese and in English. RuleBook builds the table once, on its
 * first call, and hands out the same vector for the rest of the program. RuleNamed finds a rule by
 * walking that vector in order. An unknown name throws rather than returning a default, so a
 * misspelt rule name fails at its first lookup.
 */
#include "lib/layout/rule_book.h"

#include <stdexcept>
#include <string>

namespace layout {

// The local static is built on the first call only; since C++11 that first initialisation is also
// safe when threads race to it. `using enum Severity` lets the entries write Error and Warning
// bare.
const std::vector<Rule>& RuleBook() {
  using enum Severity;
  // Each entry gives, in order, the rule's name, its severity, its statement in Portuguese, the
  // same in English, and a last string naming the grounds it rests on. The entries are grouped by
  // subject: the file and its lines, registers 10 and 11, the documents' parties, and through to
  // register 90. The names are all distinct, so a lookup by name never has two candidates.
  // Warnings are the rules whose breach is prescribed against but, by their own wording, not a
  // reason for refusal, such as LF-only endings or a zero total in 90.
  static const std::vector<Rule> rules = {
      // The file and its lines.
      {"line-width", Error, "toda linha tem 126 posições", "every line has 126 positions",
       "Manual, general rules; guide"},
      {"line-ending", Warning, "toda linha termina com CR LF", "every line ends with CR LF",
       "Manual and guide prescribe CR LF; files written with LF alone are accepted by the states"},
      {"register-type", Error, "todo tipo de registro é um dos do leiaute",
       "every register type is one of the layout's", "Manual"},
      {"file-order", Error,
       "o 10 primeiro, o 11 em segundo (salvo num arquivo de finalidade 5), o 90 por último, os tipos em "
       "ordem crescente, cada um uma só vez onde o leiaute o pede",
       "10 first, 11 second (but in a purpose-5 file), 90 last, the types in ascending order, each once "
       "where "
       "the layout says so",
       "guide (file order); Manual (purpose 5)"},
      {"group-order", Warning, "dentro de um tipo, as linhas seguem as chaves de ordenação do leiaute",
       "inside a type, the lines follow the layout's sort keys",
       "Manual's montagem table; guide (75): prescribed, not a reason the validators give to refuse"},
      {"printer-day", Error, "cada 60A, 60D e 60I segue o 60M do seu dia e ECF, na ordem M, A, D, I",
       "each 60A, 60D and 60I follows the 60M of its day and printer, in the order M, A, D, I",
       "guide (60 block)"},
      {"numeric-field", Error, "campos N só têm dígitos", "N fields hold digits only", "guide"},
      {"date-field", Error, "as datas são datas reais do calendário, AAAAMMDD",
       "dates are real calendar dates, AAAAMMDD", "guide"},
      {"text-field", Error, "campos X não têm caractere de controle e são alinhados à esquerda",
       "X fields hold no control character and are left-aligned", "guide"},
      {"state", Error, "toda UF é a sigla de um estado (ou EX para uma parte do exterior)",
       "every UF is a state's abbreviation (or EX for a foreign party)", "Manual; guide"},
      // Register 10 and 11.
      {"informant-number", Error,
       "o CNPJ do registro 10 tem os seus dígitos verificadores, ou é o CPF de um informante inscrito por "
       "CPF, com zeros à esquerda até 14 posições",
       "register 10's CNPJ has its check digits, or is the CPF of an informant registered by CPF, "
       "zero-filled "
       "to 14",
       "guide; Receita Federal CNPJ/CPF rules; the group manager's guide to Convênio 57/95, questions and "
       "answers (a CPF accepted since validator 2.3B); MG RICMS Annex VII ('CNPJ ou CPF do informante')"},
      {"informant-ie", Error,
       "a inscrição estadual do informante é válida na sua UF (ou, no arquivo de um substituto, em outro "
       "estado), nunca ISENTO",
       "the informant's state registration is valid for its UF (or, in a substitute's file, for another "
       "state), never ISENTO",
       "guide; states' IE rules"},
      {"period", Error, "o período vai do primeiro ao último dia de um mês",
       "the period runs from the first to the last day of a month", "guide"},
      {"period-months", Warning, "o período é um mês do calendário", "the period is one calendar month",
       "guide (one month per file; the screen allows a range)"},
      {"structure", Error,
       "o código da estrutura do registro 10 é 1, 2 ou 3, e 3 para qualquer período desde 2004",
       "register 10's structure code is 1, 2 or 3, and 3 for any period since 2004",
       "Manual, code list of register 10 (structure 3 since Convênio ICMS 76/03)"},
      {"header-codes", Error,
       "a natureza das operações do registro 10 é de 1 a 3 e a finalidade 1, 2, 3 ou 5",
       "register 10's nature is 1-3 and its purpose 1, 2, 3 or 5", "Manual, code lists of register 10"},
      {"address", Warning, "o registro 11 tem o número do logradouro ou um complemento",
       "register 11 has a street number or a complement", "guide"},
      // The documents' parties.
      {"party-number", Error,
       "o CNPJ de uma parte tem os seus dígitos verificadores, ou é um CPF com zeros à esquerda até 14 "
       "posições; zeros para uma parte do exterior (EX)",
       "a party's CNPJ has its check digits, or is a CPF zero-filled to 14; zeros for a foreign party (EX)",
       "guide; Receita Federal CNPJ/CPF rules"},
      {"party-ie", Error,
       "a inscrição estadual de uma parte tem os dígitos verificadores da UF do registro; ISENTO para uma "
       "parte sem inscrição, e sempre para EX",
       "a party's state registration has the check digits of the register's UF; ISENTO for a party without "
       "one, and always for EX",
       "guide; states' IE rules"},
      {"party-ie-blank", Warning, "uma parte sem inscrição estadual é escrita ISENTO, não em branco",
       "a party without a state registration is written ISENTO, not blank",
       "guide (ISENTO); the validators' reading of a blank one is not published"},
      {"cfop", Error, "um CFOP tem quatro dígitos e começa por 1, 2, 3, 5, 6 ou 7",
       "a CFOP has four digits and starts with 1, 2, 3, 5, 6 or 7", "guide"},
      {"cfop-direction", Error,
       "o CFOP condiz com o estado da parte: 1/5 no estado do informante, 2/6 em outro estado, 3/7 no "
       "exterior",
       "a CFOP agrees with the party's state: 1/5 in the informant's state, 2/6 another state, 3/7 abroad",
       "guide"},
      {"situation", Error, "a situação de um documento é N, S, E, X, 2 ou 4",
       "a document's situation is N, S, E, X, 2 or 4", "Manual; guide; public generators"},
      {"date-in-period", Error, "a data de um documento ou de um dia está dentro do período",
       "a document's or a day's date lies inside the period", "guide"},
      {"model", Error, "cada registro leva só os seus modelos de documento",
       "each register takes only its own document models", "guide; Manual"},
      {"issuer", Error, "o emitente é P ou T", "the issuer is P or T", "Manual"},
      {"duplicate-50", Error, "um só registro 50 por documento, CFOP e alíquota",
       "one register 50 per document, CFOP and rate", "guide"},
      {"document-tie", Error, "todo 51, 53 e 54 tem o 50 do seu documento",
       "every 51, 53 and 54 has the 50 of its document", "guide"},
      {"blank-positions", Error, "as posições que o leiaute deixa em branco estão em branco",
       "the positions the layout leaves blank are blank", "Manual"},
      {"anticipation", Error, "o código de antecipação do registro 53 é de 1 a 6 ou em branco",
       "register 53's anticipation code is 1-6 or blank", "Manual; public generators"},
      {"item-number", Error,
       "uma linha de mercadoria do 54 é numerada de 001 a 990 e leva um CST de três dígitos",
       "a goods line of 54 is numbered 001-990 and carries a CST of three digits", "guide; Manual"},
      {"charge-line", Error,
       "as linhas 991 a 999 do 54 (frete, seguro, PIS/COFINS, outras despesas) não levam produto nem "
       "quantidade",
       "the lines 991-999 of 54 (freight, insurance, PIS/COFINS, other charges) carry no product and no "
       "quantity",
       "Manual, register 54 fields 08 and 09"},
      {"product-code", Error, "uma linha que cita um produto dá o seu código",
       "a line that cites a product names its code", "MG RICMS Annex VII 21.1.3"},
      {"product-75", Error, "todo produto citado tem exatamente um 75, cuja validade cobre o período",
       "every product cited has exactly one 75, whose validity covers the period",
       "MG RICMS Annex VII 21.1.3 and 21.1.2"},
      {"unused-75", Warning, "todo 75 é citado por outro registro", "every 75 is cited by another register",
       "MG RICMS Annex VII 21.1.3"},
      {"totaliser", Error,
       "o totalizador parcial de um ECF é uma alíquota de quatro dígitos ou F, I, N, CANC, DESC, ISS",
       "a printer's totaliser is a rate of four digits or F, I, N, CANC, DESC, ISS", "Manual, register 60"},
      {"month-field", Error, "um campo de mês é MMAAAA", "a month field is MMAAAA", "Manual"},
      {"number-range", Error, "uma faixa de números de documento não termina antes de começar",
       "a range of document numbers does not end before it starts", "Manual, register 61"},
      {"freight", Error, "a modalidade do frete do registro 70 é 1 (CIF), 2 (FOB) ou 0",
       "register 70's freight code is 1 (CIF), 2 (FOB) or 0", "Manual, register 70"},
      {"possession", Error,
       "o código de posse do registro 74 é 1, 2 ou 3; mercadorias do informante em seu poder não nomeiam "
       "possuidor",
       "register 74's possession is 1, 2 or 3; own goods in own possession name no holder",
       "Manual, register 74"},
      {"informant-tie", Error, "os registros do informante (55, 88) levam o CNPJ do registro 10",
       "the registers of the informant (55, 88) carry register 10's CNPJ", "Manual"},
      {"without-movement", Error, "um arquivo que diz não ter entradas (88SME) ou saídas (88SMS) não as tem",
       "a file that says it has no entries (88SME) or exits (88SMS) has none", "Manual, register 88"},
      {"totals-90", Error,
       "o 90 repete o CNPJ e a inscrição estadual do registro 10, totaliza cada tipo presente (fora 10, 11 e "
       "90) com o total geral 99 por último, e diz na posição 126 quantas linhas 90 há",
       "90 repeats register 10's CNPJ and IE, totals each type present (10, 11 and 90 left out) with the "
       "grand total 99 last, and says in position 126 how many 90 lines there are",
       "MG RICMS Annex VII 26.1; guide"},
      {"zero-total-90", Warning, "o 90 deixa de fora os tipos que o arquivo não tem",
       "90 leaves out the types the file does not hold",
       "MG RICMS Annex VII 26.1 (types without lines are left out): prescribed; a zero total misstates no "
       "count"},
  };
  // The reference stays valid for the program's life, so callers may keep it or keep references to
  // single rules.
  return rules;
}

// Costs one pass over the table per call; callers that look up the same rule often can keep the
// reference it returns.
const Rule& RuleNamed(std::string_view name) {
  // Compares as strings, so "line-width" matches but "Line-Width" or "line-width " does not.
  for (const Rule& rule : RuleBook()) {
    if (rule.name == name) return rule;
  }
  // The message is English and names the missing rule, e.g. "no rule named 'line-widht'"; a caller
  // that lets it escape ends the check instead of reporting a finding.
  throw std::out_of_range("no rule named '" + std::string(name) + "'");
}

}  // namespace layout
