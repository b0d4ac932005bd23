/*
 * Holds the field checks for a document's other party and for the informant. Each check returns a
 * Breach made by Of, with the rule book's name and severity, a Portuguese message and an English
 * finding. DocumentBreaches runs the party checks in a fixed order, keeps those that fired and
 * stable-sorts them by severity; FirstError picks the first error. The party's state registration
 * is first put in its written form by WrittenStateRegistration.
 */
#include "lib/layout/document_rules.h"

#include <algorithm>
#include <cctype>

#include "lib/layout/document_numbers.h"
#include "lib/layout/state_registration.h"

namespace layout {
namespace {

std::string Trimmed(std::string_view s) {
  // Only spaces are trimmed; a field of spaces alone becomes empty.
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

Breach Of(std::string_view rule, std::string field, std::string words, std::string finding) {
  // Name and severity come from the rule book entry, so a rule's severity is set there for every
  // breach of it.
  return Breach{RuleNamed(rule).name, RuleNamed(rule).severity, std::move(field), std::move(words),
                std::move(finding)};
}

}  // namespace

std::string WrittenStateRegistration(std::string_view stored) {
  std::string written;
  for (char c : stored) {
    // Punctuation and spaces are dropped, so "12.345-6" is written "123456".
    if (c != '.' && c != '-' && c != '/' && c != ' ') written += c;
  }
  std::string upper = written;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An empty result and "isento" in any letter case both give ISENTO, so a blank field and
  // "Isento" read the same.
  return written.empty() || upper == "ISENTO" ? "ISENTO" : written;
}

const std::vector<std::string>& StateAbbreviations() {
  // The 26 state codes and DF. EX, for abroad, is not listed; KnownState accepts it only when
  // abroad_too is set.
  static const std::vector<std::string> states = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                                  "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                                  "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
  return states;
}

bool KnownState(std::string_view uf, bool abroad_too) {
  const auto& states = StateAbbreviations();
  return (abroad_too && uf == "EX") || std::find(states.begin(), states.end(), uf) != states.end();
}

std::optional<Breach> PartyNumberBreach(std::string_view number, std::string_view uf) {
  const std::string digits = Digits(number);
  // An empty digit string also counts as zeros, so a number with no digits at all is treated as
  // absent.
  const bool zeros = digits.find_first_not_of('0') == std::string::npos;
  const std::string shown(number);
  if (uf == "EX") {
    if (zeros) return std::nullopt;
    return Of("party-number", "CNPJ", "uma parte do exterior (UF EX) leva CNPJ em zeros, não " + shown,
              "a foreign party's CNPJ is zeros, not " + shown);
  }
  // Outside EX, zeros mean no number and get their own finding; any other number passes as a CNPJ,
  // a CPF or a CPF zero-filled to 14.
  if (!zeros && ValidCnpjOrCpf(digits)) return std::nullopt;
  return Of("party-number", "CNPJ",
            "o CNPJ/CPF da outra parte, '" + shown + "', não é válido (tamanho ou dígitos verificadores)",
            zeros ? "a party in " + std::string(uf) + " without CNPJ or CPF"
                  : "CNPJ/CPF " + shown + " has wrong check digits");
}

std::optional<Breach> PartyIeBreach(std::string_view written_ie, std::string_view uf) {
  const std::string ie = Trimmed(written_ie);
  // ISENTO passes in any state, and the blank test comes before the EX test, so a blank foreign
  // registration is reported as blank.
  if (ie == "ISENTO") return std::nullopt;
  if (ie.empty()) {
    return Of("party-ie-blank", "IE", "a outra parte está sem inscrição estadual (o arquivo leva ISENTO)",
              "the state registration is blank (ISENTO when there is none)");
  }
  if (uf == "EX") {
    return Of("party-ie", "IE", "uma parte do exterior (UF EX) leva a inscrição estadual ISENTO, não " + ie,
              "a foreign party's state registration is ISENTO, not '" + ie + "'");
  }
  // An SP registration may be P followed by at least one digit; ie[0] is read only after the empty
  // case has returned.
  const bool producer = uf == "SP" && ie[0] == 'P' && AllDigits(ie.substr(1));
  if (!AllDigits(ie) && !producer) {
    return Of("party-ie", "IE",
              "a inscrição estadual da outra parte, '" + ie + "', não é ISENTO nem só dígitos",
              "the state registration '" + ie + "' holds other than digits");
  }
  // A UF outside the list skips the check-digit test, so this check adds no finding for an unknown
  // state.
  if (!KnownState(uf, false) || ValidStateRegistration(std::string(uf), ie)) return std::nullopt;
  return Of("party-ie", "IE",
            "a inscrição estadual da outra parte, '" + ie + "', não é válida em " + std::string(uf) +
                " (tamanho ou dígitos verificadores)",
            "state registration " + ie + " has wrong check digits for " + std::string(uf));
}

std::optional<Breach> InformantNumberBreach(std::string_view stored) {
  const std::string digits = Digits(stored);
  // Punctuation is removed first, so a formatted CNPJ is judged by its 14 digits alone.
  if ((digits.size() == 11 || digits.size() == 14) && ValidCnpjOrCpf(digits)) return std::nullopt;
  const std::string shown(stored);
  return Of(
      "informant-number", "CNPJ",
      "o CNPJ ou CPF do estabelecimento, '" + shown +
          "', não é válido (um CNPJ de 14 dígitos ou um CPF de 11, com os verificadores)",
      "register 10 CNPJ " + shown + " is neither a CNPJ nor a CPF zero-filled to 14 with its check digits");
}

std::optional<Breach> InformantIeBreach(std::string_view written_ie, std::string_view uf) {
  const std::string ie = Trimmed(written_ie);
  // Unlike the party, the informant must have a registration: blank and ISENTO give the same
  // error, and an unknown UF skips the digit test.
  if (ie == "ISENTO" || ie.empty()) {
    return Of("informant-ie", "IE", "o estabelecimento não pode informar a inscrição estadual como ISENTO",
              "the informant's state registration cannot be ISENTO");
  }
  if (!KnownState(uf, false) || ValidStateRegistration(std::string(uf), ie)) return std::nullopt;
  return Of("informant-ie", "IE",
            "a inscrição estadual do estabelecimento, '" + ie + "', não é válida em " + std::string(uf) +
                " (tamanho ou dígitos verificadores)",
            "state registration " + ie + " has wrong check digits for " + std::string(uf));
}

std::optional<Breach> CfopBreach(std::string_view cfop_view, std::string_view uf, std::string_view home,
                                 bool entry) {
  const std::string cfop(cfop_view);
  // The first digit gives the direction: 1, 2 and 3 are entries, 5, 6 and 7 are exits. The size
  // test comes first, so cfop[0] exists.
  if (cfop.size() != 4 || !AllDigits(cfop) || std::string_view("123567").find(cfop[0]) == std::string::npos) {
    return Of("cfop", "CFOP",
              "o CFOP '" + cfop + "' não é um código de 4 dígitos de entrada (1, 2, 3) ou saída (5, 6, 7)",
              "CFOP " + cfop + " does not start with 1, 2, 3, 5, 6 or 7");
  }
  // Direction is judged only when the informant's state is known and the party's UF is a state or
  // EX.
  if (home.empty() || !KnownState(uf, true)) return std::nullopt;
  const bool abroad = uf == "EX", inside = uf == home;
  // An entry from SP for an informant in RJ expects 2, so CFOP 1102 is reported; EX expects 3 or
  // 7, and the informant's own state 1 or 5.
  const char expected = abroad ? (entry ? '3' : '7') : inside ? (entry ? '1' : '5') : (entry ? '2' : '6');
  if (cfop[0] == expected) return std::nullopt;
  const std::string where = abroad   ? "do exterior"
                            : inside ? "dentro do estado"
                                     : "com outro estado (" + std::string(uf) + ")";
  return Of("cfop-direction", "CFOP",
            "o CFOP " + cfop + " não condiz com " + (entry ? "uma entrada " : "uma saída ") + where +
                ": deve começar por " + expected,
            "CFOP " + cfop + " does not agree with a party in " + std::string(uf) + " (informant in " +
                std::string(home) + "): it starts with " + expected);
}

bool ValidSituation(char situation) {
  return std::string_view("NSEX24").find(situation) != std::string_view::npos;
}

bool ValidIssuer(char issuer) { return issuer == 'P' || issuer == 'T'; }

bool ValidTotaliser(std::string_view field) {
  const std::string code = Trimmed(field);
  // After trimming spaces, any four digits pass, as do the listed codes: "0001" and " CANC" pass,
  // "12" does not.
  if (code.size() == 4 && AllDigits(code)) return true;
  return code == "F" || code == "I" || code == "N" || code == "CANC" || code == "DESC" || code == "ISS";
}

bool ValidFreight(std::string_view code) { return code == "0" || code == "1" || code == "2"; }

std::optional<Breach> ItemNumberBreach(std::string_view item) {
  const std::string digits = Digits(item);
  // Digits are checked before stoi, so stoi sees one to three digits and cannot throw; "000" reads
  // as 0 and fails, and "991" fails as well.
  if (!item.empty() && digits.size() == item.size() && digits.size() <= 3 && std::stoi(digits) >= 1 &&
      std::stoi(digits) <= 990)
    return std::nullopt;
  const std::string shown = item.empty() ? std::string("(sem número)") : std::string(item);
  return Of("item-number", "item",
            "o item número " + shown +
                " está fora de 001 a 990 (991 a 999 são as linhas de frete, seguro e outras despesas)",
            "item number " + shown + " is not 001 to 990");
}

std::optional<Breach> CstBreach(std::string_view cst) {
  if (cst.size() == 3 && AllDigits(cst)) return std::nullopt;
  const std::string shown(cst);
  return Of("item-number", "CST",
            "o CST '" + shown + "' não tem 3 dígitos (a origem da mercadoria e a tributação do ICMS)",
            "CST '" + shown + "' is not three digits");
}

std::vector<Breach> DocumentBreaches(const DocumentParty& party) {
  std::vector<Breach> breaches;
  const auto add = [&](std::optional<Breach> breach) {
    if (breach) breaches.push_back(std::move(*breach));
  };
  // An unknown UF is reported, and the later checks still run with it.
  if (!KnownState(party.uf, true)) {
    const std::string uf(party.uf);
    add(Of("state", "UF", "a UF da outra parte, '" + uf + "', não é um estado nem EX",
           "'" + uf + "' is no state abbreviation"));
  }
  if (!ValidSituation(party.situation)) {
    const std::string code(1, party.situation);
    add(Of("situation", "situation", "a situação '" + code + "' não é N, S, E, X, 2 ou 4",
           "situation '" + code + "' is not N, S, E, X, 2 or 4"));
  }
  if (!ValidIssuer(party.issuer)) {
    const std::string code(1, party.issuer);
    add(Of("issuer", "issuer", "o emitente '" + code + "' não é P (o próprio informante) nem T (terceiros)",
           "issuer must be P or T, not '" + code + "'"));
  }
  add(PartyNumberBreach(party.number, party.uf));
  // The registration goes to its written form first, so a blank field or a lower-case isento
  // passes as ISENTO.
  add(PartyIeBreach(WrittenStateRegistration(party.ie), party.uf));
  if (party.cfop) add(CfopBreach(*party.cfop, party.uf, party.home, party.entry));
  // The stable sort orders breaches by severity and keeps the order of the checks above within
  // each severity.
  std::stable_sort(breaches.begin(), breaches.end(),
                   [](const Breach& a, const Breach& b) { return a.severity < b.severity; });
  return breaches;
}

std::optional<Breach> FirstError(const std::vector<Breach>& breaches) {
  for (const Breach& breach : breaches) {
    // Returns the first error in the vector's order and skips warnings.
    if (breach.severity == Severity::Error) return breach;
  }
  return std::nullopt;
}

}  // namespace layout
