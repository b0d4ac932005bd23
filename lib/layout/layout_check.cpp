/*
 * Checks a fixed-width fiscal file of 126-position register lines and renders the findings as
 * Portuguese or English text, or as JSON. CheckStream splits the input into lines itself, noting
 * how each one ended, and feeds them in order to one Checker. For each line, Checker::Line checks
 * the ending and the width, then the register type, the order across and within types, each
 * field's format and each register's content. Facts that span lines accumulate in Checker members:
 * register 10's period and CNPJ, the documents of the 50 lines, the products cited and their 75
 * lines, the counts per type and the 90 lines. Finish then checks what only the whole file shows,
 * including the 90 totals, and returns the Report sorted by line. Add folds repeated findings into
 * one Problem that keeps a count and its lines.
 */
#include "lib/layout/layout_check.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "lib/layout/document_numbers.h"
#include "lib/layout/document_rules.h"
#include "lib/layout/field_labels.h"
#include "lib/layout/register_fields.h"
#include "lib/layout/state_registration.h"
#include "lib/text/json_string.h"
#include "lib/text/thousands.h"
#include "lib/text/utf8.h"

namespace layout {
namespace {

// Line and field positions assume exactly this width, CR LF excluded. A line of any other width
// still gets its type and order checks, but no field or content checks.
constexpr std::size_t kWidth = 126;

// These are the two-character codes at positions 1-2. All are two digits, so comparing them as
// strings follows their numeric order, and Order relies on that.
const std::set<std::string> kKnownTypes = {"10", "11", "50", "51", "53", "54", "55", "56", "57", "60", "61",
                                           "70", "71", "74", "75", "76", "77", "85", "86", "88", "90"};

// Document models per register (01/1-A, 03 old entry note, 04 producer's
// note, 06 energy, 21 and 22 communication and telecommunication, 55 NF-e):
// the validators take no energy or telecommunication bill in 51, 53 and 54.
const std::set<std::string> kModels50 = {"01", "03", "04", "06", "21", "22", "55"};
const std::set<std::string> kModels53 = {"01", "03", "04", "21", "55"};
const std::set<std::string> kModels54 = {"01", "55"};
// A 61 line or a 70 line whose model is outside its set is reported through NotTaken, exactly like
// 50, 53 and 54 against their own sets.
const std::set<std::string> kModels61 = {"02", "13", "14", "15", "16", "65"};
const std::set<std::string> kModels70 = {"07", "08", "09", "10", "11", "26", "27", "57", "67"};

// An empty string also counts as blank, because find_first_not_of returns npos on it.
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Only trailing spaces are dropped, so "AB  " becomes "AB" and an all-space string becomes empty.
// Leading spaces stay.
std::string TrimRight(const std::string& s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// The month must be 1-12, which ValidDate checks before calling. The Gregorian rule makes 2024 and
// 2000 leap years and 1900 not, so DaysIn(2024, 2) is 29 and DaysIn(1900, 2) is 28.
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Expects AAAAMMDD. Because the digit and size tests come first, stoi only ever sees digits. For
// example, "20230229" fails because 2023 is not a leap year, and "20240229" passes.
bool ValidDate(const std::string& d) {
  if (!AllDigits(d) || d.size() != 8) return false;
  const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(4, 2)), day = std::stoi(d.substr(6, 2));
  return y >= 1 && m >= 1 && m <= 12 && day >= 1 && day <= DaysIn(y, m);
}

// "AAAAMM" of a month field's "MMAAAA", the order months sort in.
std::string YearFirst(const std::string& month) { return month.substr(2, 4) + month.substr(0, 2); }

// Whether `key` may follow `last` in the 75 block: in byte order, or, when
// both codes are digits only, in the order of their numbers (the order a
// shop's system keeps numeric codes in, which the validators take).
bool ProductInOrder(const std::string& last, const std::string& key) {
  // Any key that is not below the last one is in order by bytes, including an equal key.
  if (!(key < last)) return true;
  // Only trailing padding is trimmed. Codes that differ in leading spaces or other characters fall
  // back to byte order, which already failed here.
  const std::string a = TrimRight(last), b = TrimRight(key);
  if (!AllDigits(a) || !AllDigits(b)) return false;
  // Stripping leading zeros lets "007" and "7" compare as the same number. An all-zero code
  // becomes empty and so is the smallest.
  const auto number = [](const std::string& s) {
    const auto first = s.find_first_not_of('0');
    return first == std::string::npos ? std::string() : s.substr(first);
  };
  const std::string na = number(a), nb = number(b);
  // A shorter digit string is the smaller number, and equal lengths compare by bytes, which
  // matches numeric order. For example, after "9    " the key "10   " is below it by bytes ('1' <
  // '9'), but here "9" is shorter than "10", so it is in order.
  return na.size() != nb.size() ? na.size() < nb.size() : na <= nb;
}

// What a finding says: in Portuguese, for the fiscal user, and in English.
struct Words {
  // Add folds findings by the English text alone. The Portuguese text is shown to the user and is
  // written to JSON as "mensagem".
  std::string pt, en;
};

// Only the Portuguese messages use thousand separators; the English ones format counts with
// std::to_string.
std::string N(long long n) { return ::text::Thousands(n); }

// Holds all the state of one file's check. Line must be called with line numbers 1, 2, 3 in file
// order, because the order checks, the period checks and the informant checks read what earlier
// lines left behind. Finish is then called once.
class Checker {
 public:
  // type_ and document_ are cleared first, so findings raised before the type is known name no
  // register and no document.
  void Line(long number, const std::string& raw, bool had_cr, bool had_lf) {
    line_ = number;
    type_.clear();
    document_.clear();
    if (!had_lf)
      Here("line-ending", "", {"a linha não termina com CR LF", "the line does not end with CR LF"});
    else if (!had_cr)
      Here("line-ending", "",
           {"a linha termina só com LF, não com CR LF", "the line ends with LF alone, not CR LF"});
    // A wrong width is reported, but the line keeps going to the type and order checks, so it
    // still counts toward the 90 totals.
    if (raw.size() != kWidth) {
      Here("line-width", "",
           {"a linha tem " + N(static_cast<long long>(raw.size())) + " posições, não 126",
            "the line has " + std::to_string(raw.size()) + " positions, not 126"});
      // With fewer than two positions there is no type to read, so the line is neither counted nor
      // ordered.
      if (raw.size() < 2) return;
    }
    const std::string type = raw.substr(0, 2);
    // An unknown type stops the line before Order runs. It is never counted in counts_, but it
    // still counts in the line total that the grand total is compared with.
    if (!kKnownTypes.count(type)) {
      Here("register-type", "",
           {"tipo de registro desconhecido '" + type + "'", "unknown register type '" + type + "'"});
      return;
    }
    type_ = type;
    const RegisterLine r(raw);
    Order(number, type, r);
    if (raw.size() != kWidth) return;
    // document_ is set only after Order has run, so order findings carry no document, while every
    // field and content finding of a 50, 51, 53 or 54 line shows which document it belongs to.
    document_ = Document(type, r);
    Fields(type, raw);
    Content(type, r);
  }

  // line_ goes to 0, which the reports print as the file rather than a line, and the last line's
  // document is cleared so it cannot attach to file-wide findings.
  Report Finish(long lines) {
    line_ = 0;
    document_.clear();
    // An empty file gets only this finding, because the 10 and 90 checks need at least one line
    // and Totals returns early without 90 lines.
    if (lines == 0) At(0, "file-order", "", "", {"o arquivo está vazio", "the file is empty"});
    if (lines > 0 && !seen_10_)
      At(0, "file-order", "10", "", {"o arquivo não tem o registro 10", "the file has no register 10"});
    if (lines > 0 && ninety_.empty())
      At(0, "file-order", "90", "", {"o arquivo não tem o registro 90", "the file has no register 90"});
    // entry_line_ and exit_line_ hold the first line of each side, as Side recorded it. A
    // declaration of no movement is reported against that first line.
    if (without_entries_ && entry_line_)
      At(entry_line_, "without-movement", "88", "",
         {"uma entrada num arquivo que diz não ter nenhuma (88SME)",
          "an entry in a file that says it has none (88SME)"});
    if (without_exits_ && exit_line_)
      At(exit_line_, "without-movement", "88", "",
         {"uma saída num arquivo que diz não ter nenhuma (88SMS)",
          "an exit in a file that says it has none (88SMS)"});
    // products_used_ is ordered by line, so these findings are raised in line order. Citations of
    // the same missing code from the same register type and document fold into one problem with
    // several lines.
    for (const auto& [line, use] : products_used_) {
      if (!products_75_.count(use.code)) {
        Add(line, "product-75", use.type, "product", use.document,
            {"o produto '" + TrimRight(use.code) + "' do registro " + use.type + " não tem registro 75",
             "product '" + TrimRight(use.code) + "' of register " + use.type + " has no register 75"});
      }
    }
    // Codes are compared raw, trailing spaces included, so a 75 counts as used only when some
    // citing line carries exactly the same bytes.
    for (const auto& [code, line] : products_75_) {
      if (!products_cited_.count(code)) {
        Add(line, "unused-75", "75", "product", "",
            {"o produto '" + TrimRight(code) + "' do registro 75 não é citado por nenhum outro registro",
             "product '" + TrimRight(code) + "' of register 75 is cited by no other register"});
      }
    }
    Totals(lines);
    std::stable_sort(report_.problems.begin(), report_.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    report_.lines = lines;
    return report_;
  }

 private:
  // A finding; the same finding on another line (same rule, field, words
  // and document) is counted on the first one's lines.
  void Add(long line, std::string_view rule, const std::string& type, const std::string& field,
           const std::string& document, Words words) {
    const std::string key =
        std::string(rule) + '\n' + type + '\n' + field + '\n' + document + '\n' + words.en;
    // folded_ stores indexes into report_.problems. Those indexes stay valid because the vector
    // only grows until Finish sorts it, and that sort comes after the last Add.
    const auto [it, added] = folded_.emplace(key, report_.problems.size());
    if (!added) {
      Problem& p = report_.problems[it->second];
      ++p.count;
      p.lines.push_back(line);
      return;
    }
    Problem p;
    p.line = line;
    p.lines = {line};
    p.rule = std::string(rule);
    // The severity comes from the rule book by the rule's name, not from the caller.
    p.severity = RuleNamed(rule).severity;
    p.words = std::move(words.pt);
    p.message = std::move(words.en);
    p.register_type = type;
    p.field = field;
    p.document = document;
    report_.problems.push_back(std::move(p));
  }
  // A finding of another line than the one being read, or of the file.
  void At(long line, std::string_view rule, const std::string& type, const std::string& field, Words words) {
    Add(line, rule, type, field, "", std::move(words));
  }
  // A finding about the line being read, with its document.
  void Here(std::string_view rule, const std::string& field, Words words) {
    // Uses the current line's number, type and document, so it is only meaningful while Line is
    // running.
    Add(line_, rule, type_, field, document_, std::move(words));
  }
  // A breach of a document's rules, in the words the export and the import use.
  void Here(const std::optional<Breach>& breach) {
    // An empty optional means the document rule passed, and then nothing is added.
    if (breach) Here(breach->rule, breach->field, {breach->words, breach->finding});
  }

  // The registers of a document's lines (50, 51, 53, 54) name it.
  static bool OfDocument(const std::string& type) {
    return type == "50" || type == "51" || type == "53" || type == "54";
  }
  // For example, this gives "CNPJ 11222333000181 modelo 01 série 1 número 000123". A 51 has no
  // model field, so its text omits "modelo", and trailing spaces of the series are trimmed for
  // display.
  static std::string Document(const std::string& type, const RegisterLine& r) {
    if (!OfDocument(type)) return {};
    return "CNPJ " + r.Raw("CNPJ") + (r.Has("model") ? " modelo " + r.Raw("model") : std::string()) +
           " série " + TrimRight(r.Raw("series")) + " número " + r.Raw("number");
  }
  // The key that ties a 51, 53 or 54 to its 50: CNPJ, series, number, and
  // the model where the register has one.
  static std::string Key(const RegisterLine& r, bool with_model) {
    // The series keeps its padding, so two lines tie only when their raw fields match byte for
    // byte. The 51 uses the form without a model because its layout has none, so Register50
    // records both forms.
    return r.Raw("CNPJ") + "|" + (with_model ? r.Raw("model") : std::string()) + "|" + r.Raw("series") + "|" +
           r.Raw("number");
  }

  void Order(long number, const std::string& type, const RegisterLine& r) {
    // A line shorter than the width still arrives here, so every sort key below is built only for
    // whole lines.
    const std::string& raw = r.line();
    if (number == 1 && type != "10")
      Here("file-order", "",
           {"a primeira linha deve ser o registro 10, não o " + type,
            "the first line must be register 10, not " + type});
    if (type == "10" && number != 1)
      Here("file-order", "",
           {"o registro 10 deve ser só a primeira linha", "register 10 must be the first line only"});
    const bool undo = first_line_.size() == kWidth && RegisterLine(first_line_).Raw("purpose") == "5";
    if (number == 2 && type != "11" && !undo)
      Here("file-order", "",
           {"a segunda linha deve ser o registro 11, não o " + type,
            "the second line must be register 11, not " + type});
    if (type == "11" && number != 2)
      Here("file-order", "",
           {"o registro 11 deve ser só a segunda linha", "register 11 must be the second line only"});
    // Once any 90 has been seen, every later line that is not a 90 is reported.
    if (!ninety_.empty() && type != "90")
      Here("file-order", "",
           {"registro " + type + " depois do registro 90", "register " + type + " after register 90"});
    // last_type_ is the highest type seen so far, 90 excluded. So after a 54, one stray 50 is
    // reported, and so is every later 50.
    if (type < last_type_)
      Here("file-order", "",
           {"registro " + type + " fora de ordem depois do " + last_type_,
            "register " + type + " out of order after " + last_type_});
    if (type == "10") {
      seen_10_ = true;
      first_line_ = raw;
    }
    // 90 lines are kept whole for Totals instead of being counted, so counts_ never holds "90".
    if (type != "90") {
      ++counts_[type];
      last_type_ = std::max(last_type_, type);
    } else {
      ninety_.push_back({number, raw});
    }
    // Sort keys inside a type: the bytes the layout orders each group by.
    std::string key;
    if (raw.size() == kWidth) {
      // These registers are ordered by date within their type.
      if (type == "50" || type == "51" || type == "53") key = r.Raw("date");
      if (type == "54") key = r.Raw("CNPJ") + r.Raw("series") + r.Raw("number") + r.Raw("item");
      if (type == "75") key = r.Raw("product");
      if (type == "55" || type == "70") key = r.Raw("date");
      // A 61R key starts with "R", which sorts after the leading space of the other 61 keys, so
      // 61R lines must come after them. Key60 uses the same scheme for 60R.
      if (type == "61") key = raw[2] == 'R' ? "R" + r.Raw("product") : " " + r.Raw("date");
      if (type == "60") key = Key60(r);
    }
    // An empty key skips the check and leaves the stored key alone. That happens for types without
    // a sort key, for short lines and for an unknown 60 subtype.
    if (!key.empty()) {
      auto& last = last_key_[type];
      // The stored key starts empty for each type, so the first line of a type is always in order.
      const bool in_order = type == "75" ? ProductInOrder(last, key) : !(key < last);
      if (!in_order)
        Here("group-order", "",
             {"registro " + type + " fora de ordem dentro do seu tipo",
              "register " + type + " out of order within its type"});
      // The key is stored even when it is out of order, so only the break point is reported. For
      // example, dates 01, 05, 03, 04 report the 03 only.
      last = key;
    }
  }

  // The 60 lines: each printer's day (date, serial) is a 60M and then its
  // 60A, 60D and 60I lines in that order; the 60R lines come after them all,
  // by month and product.
  std::string Key60(const RegisterLine& r) {
    // The subtype is position 3 of the line.
    const char subtype = r.line()[2];
    // The month is put year first, so the keys of 60R lines sort chronologically, then by product.
    if (subtype == 'R') return "R" + YearFirst(r.Raw("month")) + r.Raw("product");
    static const std::string kRanks = "MADI";
    // The rank is M = 0, A = 1, D = 2 and I = 3, which is the order the lines of a printer's day
    // must keep.
    const auto rank = kRanks.find(subtype);
    // An unknown subtype gets an empty key, so Order skips its sort check.
    if (rank == std::string::npos) {
      Here("printer-day", "subtype",
           {std::string("subtipo '") + subtype + "' desconhecido do registro 60",
            std::string("unknown register 60 subtype '") + subtype + "'"});
      return {};
    }
    const std::string day = r.Raw("date") + r.Raw("ECF serial");
    // A 60M opens a printer's day and resets its rank, so the next day may start again with A.
    if (subtype == 'M') {
      ecf_day_ = day;
      ecf_rank_ = 0;
    } else if (day != ecf_day_) {
      Here("printer-day", "date",
           {std::string("o registro 60") + subtype + " não tem antes dele o 60M do seu dia e ECF",
            std::string("register 60") + subtype + " has no register 60M of its day and printer before it"});
    } else if (rank < ecf_rank_) {
      Here("printer-day", "subtype",
           {std::string("registro 60") + subtype + " fora de ordem no dia do seu ECF",
            std::string("register 60") + subtype + " out of order in its printer's day"});
    }
    ecf_rank_ = std::max(ecf_rank_, rank);
    // The leading space sorts these keys before the "R" keys. Within them, days order by date and
    // then by serial, because the date comes first in the key.
    return " " + day;
  }

  void Fields(const std::string& type, const std::string& raw) {
    // A line whose layout has no field table gets no field checks, though Content still runs on
    // it.
    const auto it = RegisterLayouts().find(LayoutOf(raw));
    if (it == RegisterLayouts().end()) return;
    for (const RegisterField& f : it->second) {
      // Field starts are 1-based, so the substring begins at start - 1. For example, start 3 with
      // width 14 reads positions 3-16, shown as "3-16".
      const std::string value = raw.substr(f.start - 1, f.width);
      const std::string positions = std::to_string(f.start) + "-" + std::to_string(f.start + f.width - 1);
      const std::string label = FieldLabel(f.name);
      // Each field gets one kind of check, chosen by its format: numeric, date, blank positions or
      // text.
      if (f.format == Format::N && !AllDigits(value)) {
        Here("numeric-field", f.name,
             {"o campo '" + label + "' (" + positions + ") do registro " + LayoutOf(raw) +
                  " não é numérico: '" + value + "'",
              "register " + LayoutOf(raw) + " field '" + f.name + "' (" + positions + ") is not numeric: '" +
                  value + "'"});
      } else if (f.format == Format::Date && !ValidDate(value)) {
        Here("date-field", f.name,
             {"o campo '" + label + "' do registro " + type + " não tem uma data válida: '" + value + "'",
              "register " + type + " field '" + f.name + "' holds no valid date: '" + value + "'"});
      } else if (f.format == Format::X && std::string_view(f.name).starts_with("blank")) {
        if (!Blank(value)) {
          Here("blank-positions", f.name,
               {"as posições " + positions + " do registro " + LayoutOf(raw) + " não estão em branco",
                "register " + LayoutOf(raw) + " positions " + positions + " are not blank"});
        }
      } else if (f.format == Format::X) {
        for (unsigned char c : value) {
          // Only bytes below 0x20 and DEL (0x7F) count as control characters, so bytes from 0x80
          // up, such as Latin-1 letters, pass. The break limits this to one finding per field.
          if (c < 0x20 || c == 0x7F) {
            Here("text-field", f.name,
                 {"o campo '" + label + "' do registro " + type + " tem um caractere de controle",
                  "register " + type + " field '" + f.name + "' holds a control character"});
            break;
          }
        }
        // A field that is entirely blank counts as aligned. Only leading spaces followed by
        // content are reported.
        if (!value.empty() && value[0] == ' ' && !Blank(value))
          Here("text-field", f.name,
               {"o campo '" + label + "' do registro " + type + " não está alinhado à esquerda: '" + value +
                    "'",
                "register " + type + " field '" + f.name + "' is not left-aligned: '" + value + "'"});
      }
    }
  }

  // The informant's own state registration (10, and the favoured state's
  // in 55).
  void InformantIe(const std::string& value, const std::string& uf) {
    // Trailing padding is trimmed before the registration is judged.
    const auto breach = InformantIeBreach(TrimRight(value), uf);
    if (!breach) return;
    // A substitute files under the registration the other state gave it,
    // beside the informant's own state.
    if (type_ == "10" && TrimRight(value) != "ISENTO") {
      for (const std::string& other : StateAbbreviations()) {
        if (!InformantIeBreach(TrimRight(value), other)) return;
      }
    }
    Here(breach);
  }

  // A party's state registration, checked by the state of the same register.
  void PartyIe(const std::string& value, const std::string& uf) { Here(PartyIeBreach(TrimRight(value), uf)); }

  // A CFOP from the informant's point of view: 1/5 in its state, 2/6 with
  // another state, 3/7 abroad.
  void Cfop(const std::string& cfop, const std::string& uf) {
    // The first digit decides the side: 1-3 marks an entry and any other digit marks an exit.
    if (!AllDigits(cfop)) return;  // reported as not numeric
    Side(cfop[0] <= '3');
    const std::string home =
        first_line_.size() == kWidth ? RegisterLine(first_line_).Raw("UF") : std::string();
    Here(CfopBreach(cfop, uf, uf.empty() ? std::string() : home, cfop[0] <= '3'));
  }

  void State(const std::string& uf, bool abroad_too = true) {
    // abroad_too is passed false for registers 10 and 55, and true by default for the rest.
    if (!KnownState(uf, abroad_too))
      Here("state", "UF",
           {"'" + uf + "' não é a sigla de um estado", "'" + uf + "' is no state abbreviation"});
  }

  void Situation(char situation) {
    if (!ValidSituation(situation))
      Here("situation", "situation",
           {std::string("a situação '") + situation + "' não é N, S, E, X, 2 ou 4",
            std::string("situation '") + situation + "' is not N, S, E, X, 2 or 4"});
  }

  void InPeriod(const std::string& date) {
    // Nothing is checked until a whole, valid register 10 has set the period. Invalid dates are
    // skipped here because the date-field check already reports them.
    if (period_first_.empty() || !ValidDate(date)) return;
    // Dates in AAAAMMDD form compare chronologically as strings. For example, with the period
    // 20240101-20240131, the date 20240201 is reported.
    if (date < period_first_ || date > period_last_) {
      Here("date-in-period", "date",
           {"a data " + date + " do registro " + type_ + " está fora do período " + period_first_ + "-" +
                period_last_,
            "register " + type_ + " date " + date + " is outside the period " + period_first_ + "-" +
                period_last_});
    }
  }

  void Content(const std::string& type, const RegisterLine& r) {
    if (type == "10") return Register10(r);
    // Prefixing "0" gives stoi a digit to start on, so a blank number reads as 0 instead of
    // throwing.
    if (type == "11" && std::stoi("0" + r.Raw("number")) == 0 && Blank(r.Raw("complement")))
      return Here("address", "number",
                  {"o registro 11 não tem número do logradouro nem complemento",
                   "register 11 has neither a street number nor a complement"});
    // 50, 51 and 53 share the party checks here. Register70 runs them itself.
    if (type == "50" || type == "51" || type == "53") DocumentParty(r);
    if (type == "50") Register50(r);
    if (type == "51") {
      // A 51 is tied to its 50 without the model. The 50 has to come first, which the type order
      // already requires.
      if (!documents_51_.count(Key(r, false))) Here("document-tie", "number", NoFifty("51"));
    }
    if (type == "53") {
      const std::string model = r.Raw("model"), issuer = r.Raw("issuer"),
                        anticipation = r.Raw("anticipation");
      if (!kModels53.count(model)) Here("model", "model", NotTaken(model, "53"));
      if (!documents_.count(Key(r, true))) Here("document-tie", "number", NoFifty("53"));
      if (!ValidIssuer(issuer[0])) Here("issuer", "issuer", IssuerWords());
      // The anticipation field is one character, so string comparison accepts exactly "1" to "6",
      // as well as a blank.
      if (anticipation != " " && (anticipation < "1" || anticipation > "6"))
        Here("anticipation", "anticipation",
             {"o código de antecipação '" + anticipation + "' não é de 1 a 6 nem em branco",
              "anticipation code '" + anticipation + "' is not 1 to 6 or blank"});
    }
    if (type == "54") Register54(r);
    if (type == "55") Register55(r);
    if (type == "60") Register60(r);
    if (type == "61") Register61(r);
    if (type == "70") Register70(r);
    if (type == "74") Register74(r);
    if (type == "75") Register75(r);
    if (type == "88") Register88(r);
  }

  // The words of findings that several registers share.
  static Words NotTaken(const std::string& model, const std::string& type) {
    return {"o modelo " + model + " não é aceito no registro " + type,
            "model " + model + " is not taken in register " + type};
  }
  static Words NoFifty(const std::string& type) {
    return {"o registro " + type + " não tem o registro 50 do mesmo documento",
            "register " + type + " has no register 50 of the same document"};
  }
  static Words IssuerWords() { return {"o emitente deve ser P ou T", "issuer must be P or T"}; }
  static Words NotInformants(const std::string& type) {
    return {"o CNPJ do registro " + type + " não é o do informante",
            "register " + type + " CNPJ is not the informant's"};
  }

  // A product a register cites: it needs its 75.
  void Cites(const std::string& product) {
    // A blank code is reported and not recorded, so no product-75 finding follows from it.
    if (Blank(product))
      return Here(
          "product-code", "product",
          {"registro " + type_ + " sem código de produto", "register " + type_ + " without a product code"});
    products_used_.emplace(line_, Citation{product, type_, document_});
    products_cited_.insert(product);
  }

  // The informant's CNPJ, as register 10 gives it; empty without a whole 10.
  std::string InformantCnpj() const {
    return first_line_.size() == kWidth ? RegisterLine(first_line_).Raw("CNPJ") : std::string();
  }

  void Register55(const RegisterLine& r) {
    if (first_line_.size() == kWidth && r.Raw("CNPJ") != InformantCnpj())
      Here("informant-tie", "CNPJ", NotInformants("55"));
    for (const char* field : {"UF", "favoured UF"}) State(r.Raw(field), false);
    // The IE is judged by the favoured state, not by the line's own UF.
    InformantIe(r.Raw("IE"), r.Raw("favoured UF"));
    InPeriod(r.Raw("date"));
    const std::string reference = r.Raw("reference month"), month = reference.substr(0, 2);
    // Only the month part is checked. A month with non-digits is left to the numeric-field check.
    if (AllDigits(month) && (month < "01" || month > "12"))
      Here("month-field", "reference month",
           {"o mês de referência " + reference + " do registro 55 não é MMAAAA",
            "register 55 reference month " + reference + " is not MMAAAA"});
  }

  // A line of an entry or of an exit, for the "without movement" records.
  void Side(bool entry) {
    // Only the first line of each side is kept. A value of 0 means none seen yet, which works
    // because line numbers start at 1.
    long& first = entry ? entry_line_ : exit_line_;
    if (!first) first = line_;
  }

  // A month field, MMAAAA.
  void Month(const RegisterLine& r) {
    const std::string month = r.Raw("month"), mm = month.substr(0, 2);
    // The month is compared as a two-digit string, so "00" and "13" are reported and "01" to "12"
    // pass.
    if (AllDigits(mm) && (mm < "01" || mm > "12"))
      Here("month-field", "month",
           {"o mês " + month + " do registro " + LayoutOf(r.line()) + " não é MMAAAA",
            "register " + LayoutOf(r.line()) + " month " + month + " is not MMAAAA"});
  }

  void Totaliser(const RegisterLine& r) {
    if (!ValidTotaliser(r.Raw("totaliser")))
      Here("totaliser", "totaliser",
           {"'" + r.Raw("totaliser") + "' não é um totalizador parcial",
            "'" + r.Raw("totaliser") + "' is no totaliser"});
  }

  void Register60(const RegisterLine& r) {
    // Every 60 line counts as an exit for the checks on declared absence of movement.
    Side(false);
    const char subtype = r.line()[2];
    // A 60R has a month and no date, so it skips the period check.
    if (subtype == 'R') {
      Month(r);
      Totaliser(r);
      return Cites(r.Raw("product"));
    }
    InPeriod(r.Raw("date"));
    // Only 60M and 60I carry a model, and it must be a printer document model.
    if (subtype == 'M' || subtype == 'I') {
      const std::string model = r.Raw("model");
      if (model != "2B" && model != "2C" && model != "2D")
        Here("model", "model",
             {"o modelo '" + model + "' de um documento de ECF não é 2B, 2C nem 2D",
              "model '" + model + "' of a fiscal printer's document is not 2B, 2C or 2D"});
    }
    // 60A, 60D and 60I name a totaliser. Only 60D, 60I and 60R cite a product.
    if (subtype == 'A' || subtype == 'D' || subtype == 'I') Totaliser(r);
    if (subtype == 'D' || subtype == 'I') Cites(r.Raw("product"));
  }

  void Register61(const RegisterLine& r) {
    Side(false);
    if (r.line()[2] == 'R') {
      // seen_61r_ stays set for the rest of the file.
      seen_61r_ = true;
      Month(r);
      return Cites(r.Raw("product"));
    }
    // This is reported in addition to the sort-key finding that Order raises for the same line.
    // The words differ, so the two findings do not fold.
    if (seen_61r_)
      Here("group-order", "date", {"registro 61 depois das linhas 61R", "register 61 after the 61R lines"});
    if (!kModels61.count(r.Raw("model"))) Here("model", "model", NotTaken(r.Raw("model"), "61"));
    InPeriod(r.Raw("date"));
    // Both numbers are fixed-width fields, so comparing them as strings orders them numerically
    // when they are digits.
    if (r.Raw("first number") > r.Raw("last number"))
      Here("number-range", "last number",
           {"o registro 61 termina antes de começar", "register 61 ends before it starts"});
  }

  // What a document's line says of its party, situation, CFOP and date.
  void DocumentParty(const RegisterLine& r) {
    const std::string uf = r.Raw("UF");
    State(uf);
    Situation(r.Raw("situation")[0]);
    // The party's CNPJ is judged together with its UF.
    Here(PartyNumberBreach(r.Raw("CNPJ"), uf));
    PartyIe(r.Raw("IE"), uf);
    Cfop(r.Raw("CFOP"), uf);
    InPeriod(r.Raw("date"));
  }

  void Register70(const RegisterLine& r) {
    // A 70 runs the same party, CFOP and period checks as a 50.
    DocumentParty(r);
    if (!kModels70.count(r.Raw("model"))) Here("model", "model", NotTaken(r.Raw("model"), "70"));
    const std::string freight = r.Raw("freight");
    if (!ValidFreight(freight))
      Here("freight", "freight",
           {"a modalidade do frete '" + freight + "' não é 1 (CIF), 2 (FOB) nem 0",
            "freight '" + freight + "' is not 1 (CIF), 2 (FOB) or 0"});
  }

  void Register74(const RegisterLine& r) {
    const char possession = r.Raw("possession")[0];
    const std::string uf = r.Raw("UF");
    State(uf);
    // Possession 1 means the informant holds the goods itself, so the CNPJ must be fourteen zeros
    // and the IE blank. Possessions 2 and 3 are checked as a third party by the line's UF.
    if (possession == '1') {
      if (r.Raw("CNPJ") != std::string(14, '0') || !Blank(r.Raw("IE")))
        Here("possession", "possession",
             {"mercadorias do informante em seu poder não nomeiam possuidor (CNPJ em zeros, inscrição "
              "estadual em branco)",
              "goods the informant holds itself name no holder (CNPJ zeros, IE blank)"});
    } else if (possession == '2' || possession == '3') {
      Here(PartyNumberBreach(r.Raw("CNPJ"), uf));
      PartyIe(r.Raw("IE"), uf);
    } else {
      Here("possession", "possession",
           {std::string("o código de posse '") + possession + "' não é 1, 2 nem 3",
            std::string("possession '") + possession + "' is not 1, 2 or 3"});
    }
    // Every 74 cites its product, whatever its possession code.
    Cites(r.Raw("product"));
  }

  void Register88(const RegisterLine& r) {
    // The subtype is positions 3-5, while "STES" is read from positions 3-6.
    const std::string subtype = r.line().substr(2, 3);
    if (r.line().substr(2, 4) == "STES" && first_line_.size() == kWidth && r.Raw("CNPJ") != InformantCnpj())
      Here("informant-tie", "CNPJ", NotInformants("88STES"));
    if (subtype != "SME" && subtype != "SMS") return;
    (subtype == "SME" ? without_entries_ : without_exits_) = true;
    if (first_line_.size() == kWidth && r.Raw("CNPJ") != InformantCnpj())
      Here("informant-tie", "CNPJ", NotInformants("88" + subtype));
  }

  void Register10(const RegisterLine& r) {
    Here(InformantNumberBreach(r.Raw("CNPJ")));
    const std::string uf = r.Raw("UF");
    State(uf, false);
    InformantIe(r.Raw("IE"), uf);
    const std::string first = r.Raw("first day"), last = r.Raw("last day");
    // The period is only judged, and only stored, when both days are valid dates.
    if (ValidDate(first) && ValidDate(last)) {
      if (first.substr(6) != "01")
        Here("period", "first day",
             {"o período deve começar no primeiro dia de um mês",
              "the period must start on the first day of a month"});
      // For example, a last day of 20240229 passes because DaysIn(2024, 2) is 29, while 20230229
      // never gets here because ValidDate rejects it.
      const int y = std::stoi(last.substr(0, 4)), m = std::stoi(last.substr(4, 2));
      if (std::stoi(last.substr(6)) != DaysIn(y, m))
        Here("period", "last day",
             {"o período deve terminar no último dia de um mês",
              "the period must end on the last day of a month"});
      if (first > last)
        Here("period", "last day",
             {"o período termina antes de começar", "the period ends before it starts"});
      if (first.substr(0, 6) != last.substr(0, 6))
        Here("period-months", "last day",
             {"o período passa de um mês do calendário", "the period spans more than one calendar month"});
      // The period is stored even when the findings above were raised, so InPeriod and the 75
      // validity check use it as given.
      period_first_ = first;
      period_last_ = last;
    }
    const char version = r.Raw("version")[0];
    if (std::string("123").find(version) == std::string::npos) {
      Here("structure", "version",
           {"o código da estrutura do registro 10 deve ser 1, 2 ou 3",
            "register 10 structure code must be 1, 2 or 3"});
    } else if (version != '3' && ValidDate(first) && first >= "20040101") {
      Here("structure", "version",
           {std::string("a estrutura ") + version + " não é aceita para um período desde 2004: a atual é a 3",
            std::string("structure ") + version +
                " is not taken for a period since 2004: 3 is the current one"});
    }
    if (std::string("123").find(r.Raw("nature")[0]) == std::string::npos)
      Here("header-codes", "nature",
           {"a natureza das operações do registro 10 deve ser 1, 2 ou 3",
            "register 10 nature must be 1, 2 or 3"});
    if (std::string("1235").find(r.Raw("purpose")[0]) == std::string::npos)
      Here("header-codes", "purpose",
           {"a finalidade do registro 10 deve ser 1, 2, 3 ou 5", "register 10 purpose must be 1, 2, 3 or 5"});
  }

  void Register50(const RegisterLine& r) {
    if (!kModels50.count(r.Raw("model"))) Here("model", "model", NotTaken(r.Raw("model"), "50"));
    if (!ValidIssuer(r.Raw("issuer")[0])) Here("issuer", "issuer", IssuerWords());
    const std::string key = Key(r, true);
    // set::insert returns false for a key already present, so a second 50 with the same document,
    // CFOP and rate is reported.
    if (!lines_50_.insert(key + "|" + r.Raw("CFOP") + "|" + r.Raw("rate")).second)
      Here("duplicate-50", "CFOP",
           {"um segundo registro 50 do mesmo documento, CFOP e alíquota",
            "a second register 50 for the same document, CFOP and rate"});
    // The 50's UF is kept so that its 54 lines can be judged by the document's party state.
    documents_[key] = r.Raw("UF");
    documents_51_.insert(Key(r, false));
  }

  void Register54(const RegisterLine& r) {
    const std::string model = r.Raw("model"), item = r.Raw("item");
    if (!kModels54.count(model)) Here("model", "model", NotTaken(model, "54"));
    // Without its 50, a 54 skips the party and CFOP checks, since there is no UF to judge them by.
    const auto document = documents_.find(Key(r, true));
    if (document == documents_.end()) {
      Here("document-tie", "number", NoFifty("54"));
    } else {
      Here(PartyNumberBreach(r.Raw("CNPJ"), document->second));
      Cfop(r.Raw("CFOP"), document->second);
    }
    // A non-numeric item stops here, and the numeric-field check reports it.
    if (!AllDigits(item)) return;
    const int n = std::stoi(item);
    const std::string cst = r.Raw("CST"), product = r.Raw("product");
    if (n == 0) Here("item-number", "item", {"item número 000", "item number 000"});
    // Items 1-990 are goods and must have a product. Item 0 is reported above and is still treated
    // as goods.
    if (n < 991) {
      Here(CstBreach(cst));
      if (Blank(product))
        Here("product-code", "product",
             {"item do registro 54 sem código de produto", "register 54 item without a product code"});
      // The citation is recorded directly rather than through Cites, and this happens even when
      // the code is blank.
      products_used_.emplace(line_, Citation{product, type_, document_});
      products_cited_.insert(product);
      return;
    }
    // Freight, insurance, PIS/COFINS and other charges: an amount, no goods.
    if (!Blank(product))
      Here(
          "charge-line", "product",
          {"o item " + item + " é uma despesa (991 a 999) e não nomeia produto, não '" + TrimRight(product) +
               "'",
           "item " + item + " is a charge (991-999) and names no product, not '" + TrimRight(product) + "'"});
    // A quantity that is not numeric is left to the numeric-field check. Only a numeric quantity
    // that is not zero is reported.
    if (AllDigits(r.Raw("quantity")) && std::stoll(r.Raw("quantity")) != 0)
      Here("charge-line", "quantity",
           {"o item " + item + " é uma despesa (991 a 999) e não tem quantidade",
            "item " + item + " is a charge (991-999) and has no quantity"});
    if (!Blank(cst) && !AllDigits(cst))
      Here("charge-line", "CST",
           {"o CST '" + cst + "' não tem três dígitos nem está em branco",
            "CST '" + cst + "' is neither three digits nor blank"});
  }

  void Register75(const RegisterLine& r) {
    const std::string code = r.Raw("product");
    // The first 75 of a code keeps its line in products_75_. Each later one is reported and leaves
    // the stored line alone.
    if (!products_75_.emplace(code, line_).second)
      Here("product-75", "product",
           {"o produto '" + TrimRight(code) + "' tem um segundo registro 75",
            "product '" + TrimRight(code) + "' has a second register 75"});
    const std::string first = r.Raw("first day"), last = r.Raw("last day");
    // The validity must begin on or before the period's first day and end on or after its last
    // day. For example, validity 20240105-20240131 against the period 20240101-20240131 is
    // reported.
    if (!period_first_.empty() && ValidDate(first) && ValidDate(last) &&
        (first > period_first_ || last < period_last_)) {
      Here("product-75", "first day",
           {"a validade " + first + "-" + last + " do registro 75 não cobre o período " + period_first_ +
                "-" + period_last_,
            "register 75 validity " + first + "-" + last + " does not cover the period " + period_first_ +
                "-" + period_last_});
    }
  }

  void Totals(long lines) {
    // With no 90 lines, Finish has already reported the missing 90, so there is nothing to total.
    if (ninety_.empty()) return;
    // Pairs from every whole 90 line are gathered in file order, so the grand total has to be the
    // last pair of the last 90 that holds pairs.
    std::vector<std::pair<std::string, long>> pairs;
    for (std::size_t k = 0; k < ninety_.size(); ++k) {
      const auto& [number, raw] = ninety_[k];
      // Short or long 90 lines are skipped here. They were already reported for their width.
      if (raw.size() != kWidth) continue;
      const RegisterLine r(raw);
      // The CNPJ and IE are compared together, as one string against the same fields of register
      // 10.
      if (first_line_.size() == kWidth &&
          r.Raw("CNPJ") + r.Raw("IE") != InformantCnpj() + RegisterLine(first_line_).Raw("IE")) {
        At(number, "totals-90", "90", "CNPJ",
           {"o CNPJ e a inscrição estadual do registro 90 diferem dos do registro 10",
            "register 90 CNPJ and IE differ from register 10"});
      }
      const std::string count = r.Raw("number of 90 lines");
      if (count[0] - '0' != static_cast<int>(ninety_.size())) {
        At(number, "totals-90", "90", "number of 90 lines",
           {"o registro 90 diz " + count + " linhas do tipo 90, o arquivo tem " +
                N(static_cast<long long>(ninety_.size())),
            "register 90 says " + count + " lines of type 90, the file has " +
                std::to_string(ninety_.size())});
      }
      // The pairs of type and count follow the IE, up to the last position.
      std::size_t at = 30;
      for (; at + 10 <= 125 && raw.substr(at, 2) != "  "; at += 10) {
        const std::string t = raw.substr(at, 2), n = raw.substr(at + 2, 8);
        if (!AllDigits(t) || !AllDigits(n)) {
          At(number, "totals-90", "90", "totals",
             {"o registro 90 tem um par malformado na posição " + std::to_string(at + 1),
              "register 90 holds a malformed pair at position " + std::to_string(at + 1)});
          // After a malformed pair the scan stops, and the rest of the line is then judged by the
          // blank check below.
          break;
        }
        pairs.emplace_back(t, std::stol(n));
      }
      // Everything from the first position without a pair up to position 125 must be blank.
      if (raw.substr(at, 125 - at).find_first_not_of(' ') != std::string::npos) {
        At(number, "totals-90", "90", "totals",
           {"o registro 90 tem algo depois do seu último par",
            "register 90 holds something after its last pair"});
      }
    }
    const long last90 = ninety_.back().first;
    // lines counts every line CheckStream passed in, including lines of unknown types and the 90
    // lines themselves.
    if (pairs.empty() || pairs.back().first != "99") {
      At(last90, "totals-90", "90", "totals",
         {"o último registro 90 deve terminar com o total geral (tipo 99)",
          "the last register 90 must end with the grand total (type 99)"});
    } else if (pairs.back().second != lines) {
      At(last90, "totals-90", "90", "totals",
         {"o total geral do registro 90 é " + N(pairs.back().second) + ", o arquivo tem " + N(lines) +
              " linhas",
          "register 90 grand total is " + std::to_string(pairs.back().second) + ", the file has " +
              std::to_string(lines) + " lines"});
    }
    // A type totalled twice is reported, and its later count replaces the earlier one.
    std::map<std::string, long> totals;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      // A 99 pair is left out of the per-type totals. Any 99 that is not the last pair is
      // reported.
      if (pairs[i].first == "99") {
        if (i + 1 != pairs.size())
          At(last90, "totals-90", "90", "totals",
             {"o total geral (tipo 99) deve ser o último par",
              "the grand total (type 99) must be the last pair"});
        continue;
      }
      if (totals.count(pairs[i].first))
        At(last90, "totals-90", "90", "totals",
           {"o registro 90 totaliza o tipo " + pairs[i].first + " duas vezes",
            "register 90 totals type " + pairs[i].first + " twice"});
      totals[pairs[i].first] = pairs[i].second;
    }
    for (const auto& [type, count] : counts_) {
      // Registers 10 and 11 need no total. Because counts_ holds them, a total given for them is
      // also skipped by the loop below.
      if (type == "10" || type == "11") continue;
      const auto it = totals.find(type);
      if (it == totals.end()) {
        At(last90, "totals-90", "90", "totals",
           {"o registro 90 não tem total do tipo " + type + " (" + N(count) +
                (count == 1 ? " linha)" : " linhas)"),
            "register 90 has no total for type " + type + " (" + std::to_string(count) + " lines)"});
      } else if (it->second != count) {
        At(last90, "totals-90", "90", "totals",
           {"o total do tipo " + type + " no registro 90 é " + N(it->second) + ", o arquivo tem " + N(count),
            "register 90 total for type " + type + " is " + std::to_string(it->second) + ", the file has " +
                std::to_string(count)});
      }
    }
    // Types in the totals that the file never counted are reported either as a zero total (its own
    // rule) or as a type not held.
    for (const auto& [type, count] : totals) {
      if (counts_.count(type)) continue;
      // A zero count for a type the file lacks states nothing false.
      if (count == 0) {
        At(last90, "zero-total-90", "90", "totals",
           {"o registro 90 totaliza o tipo " + type +
                " com 0 linhas: um tipo que o arquivo não tem fica de fora",
            "register 90 totals type " + type + " with 0 lines: a type the file does not hold is left out"});
      } else {
        At(last90, "totals-90", "90", "totals",
           {"o registro 90 totaliza o tipo " + type + ", que o arquivo não tem",
            "register 90 totals type " + type + ", which the file does not hold"});
      }
    }
  }

  // The report is built up by Add and returned by value from Finish.
  Report report_;
  std::map<std::string, std::size_t> folded_;  // a finding's words -> its place in the report
  long line_ = 0;
  // These belong to the line being read. Both are empty until its type is known, and document_ is
  // empty for registers that name no document.
  std::string type_, document_;
  // Set by a register 10 on any line, even one that was also reported for its place.
  bool seen_10_ = false;
  // first_line_ is the raw register 10, and checks that need it test for the full width first.
  // last_type_ is the highest type seen, 90 excluded. The period bounds are AAAAMMDD and stay
  // empty until a whole 10 has two valid days.
  std::string first_line_, last_type_, period_first_, period_last_;
  // The number of lines per known type, 90 excluded, as Totals compares them with the 90 pairs.
  std::map<std::string, long> counts_;
  // The last sort key seen per type. Absent entries start as empty strings, which every key
  // follows.
  std::map<std::string, std::string> last_key_;
  // Each 90 line with its line number, kept whole for Totals.
  std::vector<std::pair<long, std::string>> ninety_;
  std::map<std::string, std::string> documents_;  // document key (with model) -> UF of its 50
  std::set<std::string> documents_51_;            // document keys without the model
  // The keys of document, CFOP and rate already given by a 50.
  std::set<std::string> lines_50_;
  struct Citation {
    std::string code, type, document;
  };
  std::multimap<long, Citation> products_used_;  // by line
  std::string ecf_day_;                          // date and serial of the last 60M
  std::string::size_type ecf_rank_ = 0;          // M, A, D, I: how far its day has gone
  // Set by the first 61R. After it, a plain 61 is out of place.
  bool seen_61r_ = false;
  bool without_entries_ = false, without_exits_ = false;
  long entry_line_ = 0, exit_line_ = 0;  // the first line of each side
  // Raw codes cited by 54, 60, 61 and 74 lines, blank ones from 54 included.
  std::set<std::string> products_cited_;
  // Holds the line of the first 75 for each code.
  std::map<std::string, long> products_75_;  // code -> line
};

// The checker's own words (and a field written in UTF-8) pass as they are;
// any other byte of a file is ISO-8859-1: the character of its code.
void JsonString(std::string& out, const std::string& text) {
  ::text::AppendJsonString(out, text, ::text::NonUtf8::ReadAsLatin1);
}

}  // namespace

// Problems of any severity other than Error are counted by Warnings as the rest.
long Report::Errors() const {
  return std::count_if(problems.begin(), problems.end(),
                       [](const Problem& p) { return p.severity == Severity::Error; });
}

long Report::Warnings() const { return static_cast<long>(problems.size()) - Errors(); }

// Reading byte by byte lets the checker tell CR LF from a bare LF and catch a last line without a
// newline. A CR is stripped only right before the LF or at end of input; a CR anywhere else stays
// in the line and changes its width.
Report CheckStream(std::istream& in) {
  Checker checker;
  long number = 0;
  std::string line;
  char c;
  bool pending = false;
  // get fails at end of input or on a read error, and either one ends the loop.
  while (in.get(c)) {
    pending = true;
    if (c != '\n') {
      line += c;
      continue;
    }
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    checker.Line(++number, line, cr, true);
    line.clear();
    pending = false;
  }
  // pending is cleared at each LF, so a file that ends with a newline gets no extra empty line. A
  // final line without one is passed with had_lf false and reported.
  if (pending) {
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    checker.Line(++number, line, cr, false);
  }
  // number is the count of lines passed to Line, which is what the grand total of register 90 is
  // compared with.
  return checker.Finish(number);
}

Report CheckFile(const std::string& path) {
  // Binary mode keeps CR bytes from being translated, so CheckStream sees them.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("não foi possível ler o arquivo " + path);
  return CheckStream(in);
}

namespace {

// The report's words in each language.
struct ReportWords {
  // Index 0 is the singular and index 1 the plural, as Plural picks them.
  const char* error[2];    // one, many
  const char* warning[2];  // one, many
  const char* finding[2];
  const char* line[2];
  const char* on;       // "finding(s) on line(s)"
  const char* at_line;  // "line 3: "
  const char* file;     // the file as a whole
  const char* reg;      // "register 50"
  const char* field;    // ", field CFOP"
  const char* more;     // "… 3 more (…)"
  const char* more_hint;
  const char* clean;
};

// The tables are built once. Any language other than Portuguese gets English.
const ReportWords& WordsOf(Language language) {
  static const ReportWords portuguese = {{"erro", "erros"},
                                         {"aviso", "avisos"},
                                         {"achado", "achados"},
                                         {"linha", "linhas"},
                                         "em",
                                         "linha ",
                                         "arquivo",
                                         "registro ",
                                         ", campo ",
                                         "mais ",
                                         " (--todos lista todos os achados)",
                                         "sem erros nem avisos em "};
  static const ReportWords english = {{"error", "errors"},
                                      {"warning", "warnings"},
                                      {"finding", "findings"},
                                      {"line", "lines"},
                                      "on",
                                      "line ",
                                      "file",
                                      "register ",
                                      ", field ",
                                      "",
                                      " more (--all lists every finding)",
                                      "ok: "};
  return language == Language::Portuguese ? portuguese : english;
}

// A count as the language writes it: "1.096" in Portuguese, "1096" in English.
std::string Count(long long n, Language language) {
  return language == Language::Portuguese ? ::text::Thousands(n) : std::to_string(n);
}

// Only exactly 1 takes the singular, so 0 gives "0 erros" or "0 errors".
std::string Plural(long long n, const char* const (&word)[2], Language language) {
  return Count(n, language) + " " + word[n == 1 ? 0 : 1];
}

// "1, 2, 3, 4, 5 …": the first lines of a finding or of a rule.
std::string FirstLines(const std::vector<long>& lines, Language language) {
  constexpr std::size_t kShown = 5;
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kShown; ++i)
    text +=
        (i ? ", " : "") + (lines[i] > 0 ? Count(lines[i], language) : std::string(WordsOf(language).file));
  if (lines.size() > kShown) text += " …";
  return text;
}

void DescribeProblem(std::ostringstream& out, const Problem& p, Language language) {
  const ReportWords& w = WordsOf(language);
  const bool pt = language == Language::Portuguese;
  out << "  " << (p.line > 0 ? w.at_line + Count(p.line, language) : std::string(w.file)) << ": ";
  if (!p.register_type.empty()) out << w.reg << p.register_type;
  // Only Portuguese output swaps the field identifier for its label.
  if (!p.field.empty()) out << w.field << (pt ? FieldLabel(p.field) : p.field);
  if (!p.register_type.empty()) out << ": ";
  out << (pt ? p.words : p.message);
  if (!p.document.empty()) out << " [" << p.document << "]";
  // The line list is only printed when the finding was folded from more than one line.
  if (p.count > 1)
    out << " (" << w.on << " " << Plural(p.count, w.line, language) << ": " << FirstLines(p.lines, language)
        << ")";
  out << "\n";
}

}  // namespace

std::string Summary(const Report& report, Language language) {
  const ReportWords& w = WordsOf(language);
  // A clean report prints, for example, as "ok: 120 lines". Otherwise it prints as "2 errors, 1
  // warning in 120 lines".
  if (report.ok()) return w.clean + Plural(report.lines, w.line, language);
  return Plural(report.Errors(), w.error, language) + ", " + Plural(report.Warnings(), w.warning, language) +
         (language == Language::Portuguese ? " em " : " in ") + Plural(report.lines, w.line, language);
}

std::string Describe(const Report& report, bool all, Language language) {
  std::ostringstream out;
  if (report.ok()) {
    out << Summary(report, language) << "\n";
    return out.str();
  }
  const ReportWords& w = WordsOf(language);
  const bool pt = language == Language::Portuguese;
  // Errors before warnings, each in the rule book's order.
  std::vector<const Rule*> rules;
  for (const Rule& rule : RuleBook()) rules.push_back(&rule);
  // stable_sort keeps the rule book's order among rules of the same severity.
  std::stable_sort(rules.begin(), rules.end(),
                   [](const Rule* a, const Rule* b) { return a->severity < b->severity; });
  for (const Rule* rule : rules) {
    std::vector<const Problem*> found;
    std::vector<long> lines;
    // A rule's problems are gathered in report order, which is line order after Finish.
    for (const Problem& p : report.problems) {
      if (p.rule != rule->name) continue;
      found.push_back(&p);
      lines.insert(lines.end(), p.lines.begin(), p.lines.end());
    }
    if (found.empty()) continue;
    // Lines are merged across the rule's problems and deduplicated, so the heading counts distinct
    // lines.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    // The heading reads, for example, "error date-field: 3 findings on 5 lines: 4, 7, 9, 12, 20
    // (…)".
    out << (rule->severity == Severity::Error ? w.error[0] : w.warning[0]) << " " << rule->name << ": "
        << Plural(static_cast<long long>(found.size()), w.finding, language) << " " << w.on << " "
        << Plural(static_cast<long long>(lines.size()), w.line, language) << ": "
        << FirstLines(lines, language) << " (" << (pt ? rule->words : rule->says) << ")\n";
    // Without all, only the rule's first problem, the one with the earliest line, is printed,
    // followed by a count of the rest.
    const std::size_t shown = all ? found.size() : 1;
    for (std::size_t i = 0; i < shown; ++i) DescribeProblem(out, *found[i], language);
    if (found.size() > shown)
      out << "  … " << w.more << Count(static_cast<long long>(found.size() - shown), language) << w.more_hint
          << "\n";
  }
  out << Summary(report, language) << "\n";
  return out.str();
}

std::string DescribeJson(const Report& report, const std::string& file) {
  std::string out = "{\"file\":";
  JsonString(out, file);
  out += ",\"lines\":" + std::to_string(report.lines) + ",\"errors\":" + std::to_string(report.Errors()) +
         ",\"warnings\":" + std::to_string(report.Warnings()) + ",\"problems\":[";
  for (std::size_t i = 0; i < report.problems.size(); ++i) {
    const Problem& p = report.problems[i];
    out += i ? ",{" : "{";
    out += "\"line\":" + std::to_string(p.line) + ",\"severity\":";
    out += p.severity == Severity::Error ? "\"error\"" : "\"warning\"";
    out += ",\"register\":";
    JsonString(out, p.register_type);
    out += ",\"field\":";
    JsonString(out, p.field);
    out += ",\"document\":";
    JsonString(out, p.document);
    out += ",\"message\":";
    JsonString(out, p.message);
    out += ",\"mensagem\":";
    JsonString(out, p.words);
    out += ",\"rule\":";
    JsonString(out, p.rule);
    out += ",\"count\":" + std::to_string(p.count) + ",\"lines\":[";
    for (std::size_t k = 0; k < p.lines.size(); ++k) out += (k ? "," : "") + std::to_string(p.lines[k]);
    out += "]}";
  }
  out += "]}";
  return out;
}

}  // namespace layout
