/*
 * Reads a magnetic register file into a RegisterFile. Each line's layout is looked up in a table
 * of member-function readers: the register table always, and the note table only when notes are
 * asked for. The printer's 60A and 60I lines attach to the 60M just before them. The 51, 53 and 54
 * lines attach to a 50 found by the document key, so a 50 must come first. Lines whose table entry
 * is marked rebuilt are kept verbatim with their line number, and Finish refuses a file whose 10
 * header gave no CNPJ.
 */
#include "server/import/register_file.h"

#include <fstream>
#include <vector>

#include "lib/layout/register_fields.h"
#include "lib/text/utf8.h"
#include "lib/wire/latin1.h"
#include "server/import/imported_document.h"

namespace server::import {
namespace {

using layout::RegisterLine;

// Text of the file as the tables keep it (UTF-8): a byte that does not
// start valid UTF-8 is read as ISO-8859-1, as other systems write accents.
std::string Text(const std::string& bytes) {
  // Valid UTF-8 is kept as it is; otherwise every byte of the string goes through the ISO-8859-1
  // conversion, not just the bytes that failed.
  return ::text::utf8::IsValid(bytes) ? bytes : wire::Latin1ToUtf8(bytes);
}

// A document is its party, model, series and number as written.
std::string DocumentOf(const RegisterLine& r) {
  // The raw fields keep their fixed widths, so NoteIpi can find parts of a key by position: party
  // at 0–13, series from 16 (3 characters) and number from 19 (6 characters), with the model
  // between them.
  return r.Raw("CNPJ") + r.Raw("model") + r.Raw("series") + r.Raw("number");
}

// Reads a file line by line into a RegisterFile, one reader per register
// layout; the layouts without a reader are counted as left out.
class Reader {
 public:
  explicit Reader(bool with_notes) : with_notes_(with_notes) {}

  // Records the line number first, so that At() and the rows built by the readers carry the
  // current line.
  void Line(long number, const std::string& line) {
    number_ = number;
    const RegisterLine r(line);
    const std::string layout = layout::LayoutOf(line);
    const Entry* entry = Find(Registers(), layout);
    if (!entry && with_notes_) entry = Find(Notes(), layout);
    // A layout with no reader is tallied in left_out, except types 11 and 90; an 88 line is
    // tallied under its first five characters, so its subtypes count apart.
    if (!entry) {
      const std::string type = line.substr(0, 2);
      if (type != "11" && type != "90") ++file_.left_out[type == "88" ? line.substr(0, 5) : type];
      return;
    }
    (this->*entry->read)(r);
    // The lines the company's own file will write again, to be compared
    // with what the rows give.
    if (entry->rebuilt) file_.rebuilt.emplace_back(number, line);
  }

  RegisterFile Finish() {
    // An empty CNPJ means no 10 line was read. file_ is moved out, so the Reader is spent after
    // this call.
    if (file_.cnpj.empty()) throw ImportRefused("o arquivo não tem o registro 10");
    return std::move(file_);
  }

 private:
  struct Entry {
    std::string_view layout;
    void (Reader::*read)(const RegisterLine&);
    bool rebuilt;
  };
  // The layouts read, and those read only when the notes are merged too.
  static const std::vector<Entry>& Registers();
  static const std::vector<Entry>& Notes();
  // A linear search with exact equality, so "61" never matches a "61R" line and table order does
  // not matter.
  static const Entry* Find(const std::vector<Entry>& table, const std::string& layout) {
    for (const Entry& entry : table) {
      if (entry.layout == layout) return &entry;
    }
    return nullptr;
  }

  // The prefix for error messages, using number_ as Line set it.
  std::string At() const { return "linha " + std::to_string(number_) + ": "; }

  void Header(const RegisterLine& r) {
    file_.cnpj = r.Raw("CNPJ");
    file_.ie = r.Text("IE");
    file_.first_day = r.Date("first day");
    file_.last_day = r.Date("last day");
  }

  void Nothing(const RegisterLine&) {}

  void PrinterDayOpens(const RegisterLine& r) {
    PrinterDay d;
    d.line = number_;
    d.date = r.Date("date");
    d.serial = r.Text("ECF serial");
    d.order = r.Number("ECF order");
    d.model = r.Text("model");
    d.first_coo = r.Number("first COO");
    d.last_coo = r.Number("last COO");
    d.crz = r.Number("CRZ");
    d.cro = r.Number("CRO");
    d.gross = r.Number("gross sales");
    d.grand_total = r.Number("grand total");
    file_.days.push_back(d);
  }

  // The day a 60A or 60I belongs to: the 60M of its date and printer, just before.
  PrinterDay& DayOf(const RegisterLine& r, const char* what) {
    // Only the last opened day is checked: a 60A or 60I whose 60M is earlier than the last one is
    // refused, so the file must keep each day's lines together.
    if (file_.days.empty() || file_.days.back().date != r.Date("date") ||
        file_.days.back().serial != r.Text("ECF serial"))
      throw ImportRefused(At() + "o " + what + " não segue o 60M do seu dia e ECF");
    return file_.days.back();
  }

  void PrinterTotal(const RegisterLine& r) {
    DayOf(r, "60A").totals.emplace_back(r.Text("totaliser"), r.Number("amount"));
  }

  void PrinterItemLine(const RegisterLine& r) {
    PrinterItem i;
    i.coo = r.Number("COO");
    i.item = r.Number("item");
    i.product = Text(r.Text("product"));
    i.quantity = r.Number("quantity");
    i.value = r.Number("amount");
    i.icms_base = r.Number("ICMS base");
    i.totaliser = r.Text("totaliser");
    i.icms = r.Number("ICMS");
    DayOf(r, "60I").items.push_back(i);
  }

  void ConsumerMonth(const RegisterLine& r) {
    ConsumerMonthItem i;
    i.line = number_;
    const std::string month = r.Raw("month");  // MMAAAA
    // Turns the raw MMAAAA into AAAA-MM by moving the last four characters to the front.
    i.month = month.substr(2, 4) + "-" + month.substr(0, 2);
    i.product = Text(r.Text("product"));
    i.quantity = r.Number("quantity");
    i.value = r.Number("amount");
    i.icms_base = r.Number("ICMS base");
    i.rate = r.Number("rate");
    file_.consumer_items.push_back(i);
  }

  void ConsumerDocuments(const RegisterLine& r) {
    ConsumerDay d;
    d.line = number_;
    d.date = r.Date("date");
    d.model = r.Raw("model");
    d.series = r.Text("series");
    d.subseries = r.Text("subseries");
    d.first = r.Number("first number");
    d.last = r.Number("last number");
    d.total = r.Number("total");
    d.icms_base = r.Number("ICMS base");
    d.icms = r.Number("ICMS");
    d.exempt = r.Number("exempt");
    d.other = r.Number("other");
    d.rate = r.Number("rate");
    file_.consumer_days.push_back(d);
  }

  void Product(const RegisterLine& r) {
    ProductLine p;
    p.code = Text(r.Text("product"));
    p.ncm = r.Text("NCM");
    p.description = Text(r.Text("description"));
    p.unit = Text(r.Text("unit"));
    p.ipi_rate = r.Number("IPI rate");
    p.icms_rate = r.Number("ICMS rate");
    p.reduction = r.Number("base reduction");
    p.st_base = r.Number("ST base");
    file_.products.push_back(p);
  }

  void Note(const RegisterLine& r) {
    const std::string key = DocumentOf(r);
    // emplace records the new note's index (the size before push_back) and fails for a key already
    // seen. Several 50 lines of one document, one per CFOP or rate, therefore become lines of one
    // note, whose header fields come from the first of them.
    if (note_of_.emplace(key, file_.notes.size()).second) {
      MergedNote n;
      n.line = number_;
      n.cnpj = r.Raw("CNPJ");
      n.ie = r.Text("IE");
      n.date = r.Date("date");
      n.uf = r.Raw("UF");
      n.model = r.Raw("model");
      n.series = r.Text("series");
      n.number = std::to_string(r.Number("number"));
      n.issuer = r.Raw("issuer")[0];
      n.situation = r.Raw("situation")[0];
      file_.notes.push_back(n);
    }
    // The key is present here in both cases, so operator[] never inserts.
    file_.notes[note_of_[key]].lines.push_back({number_, r.Raw("CFOP"), r.Number("total"),
                                                r.Number("ICMS base"), r.Number("ICMS"), r.Number("exempt"),
                                                r.Number("other"), r.Number("rate")});
  }

  // The note of a 53 or 54: the 50 of its document, read before.
  MergedNote& NoteOf(const RegisterLine& r, const char* type) {
    const auto found = note_of_.find(DocumentOf(r));
    if (found == note_of_.end()) throw ImportRefused(At() + "o " + type + " não tem o 50 do seu documento");
    return file_.notes[found->second];
  }

  void NoteIpi(const RegisterLine& r) {
    // 51 carries no model: its document is the one of 50 with its party,
    // series and number.
    const std::string party = r.Raw("CNPJ"), series = r.Raw("series"), doc = r.Raw("number");
    MergedNote* found = nullptr;
    // Each note is scanned. When several share party, series and number under different models,
    // the one last in the map's key order wins.
    for (const auto& [key, index] : note_of_) {
      if (key.compare(0, 14, party) == 0 && key.compare(16, 3, series) == 0 && key.compare(19, 6, doc) == 0)
        found = &file_.notes[index];
    }
    if (!found) throw ImportRefused(At() + "o 51 não tem o 50 do seu documento");
    // Keyed by CFOP: a second 51 with the same CFOP for the note replaces the first.
    found->ipi_split[r.Raw("CFOP")] = {r.Number("IPI exempt"), r.Number("IPI other")};
  }

  void NoteAnticipation(const RegisterLine& r) { NoteOf(r, "53").anticipation = r.Text("anticipation"); }

  void NoteItemLine(const RegisterLine& r) {
    MergedNote& n = NoteOf(r, "54");
    const std::string item = r.Raw("item");
    const std::int64_t charge = r.Number("discount");  // the charge's value on lines 991-999
    // Items 991, 992 and 999 carry the note's freight, insurance and other charges in the discount
    // field. A repeated one overwrites, and any other item number is a goods item.
    if (item == "991") {
      n.freight = charge;
    } else if (item == "992") {
      n.insurance = charge;
    } else if (item == "999") {
      n.other_charges = charge;
    } else {
      NoteItem i;
      i.line = number_;
      i.cfop = r.Raw("CFOP");
      i.cst = r.Text("CST");
      i.item = r.Number("item");
      i.product = Text(r.Text("product"));
      i.quantity = r.Number("quantity");
      i.value = r.Number("amount");
      i.discount = charge;
      i.icms_base = r.Number("ICMS base");
      i.st_base = r.Number("ST base");
      i.ipi = r.Number("IPI");
      i.rate = r.Number("rate");
      n.items.push_back(i);
    }
  }

  // Decides whether the note table is consulted at all in Line.
  const bool with_notes_;
  long number_ = 0;
  RegisterFile file_;
  // Indices stay valid because notes are only ever appended to file_.notes.
  std::map<std::string, std::size_t> note_of_;  // a document's key -> its note
};

const std::vector<Reader::Entry>& Reader::Registers() {
  // A function-local static, so each table is built once, on first use.
  static const std::vector<Entry> registers = {
      {"10", &Reader::Header, false},        {"60M", &Reader::PrinterDayOpens, true},
      {"60A", &Reader::PrinterTotal, true},  {"60I", &Reader::PrinterItemLine, true},
      {"60D", &Reader::Nothing, true},       {"60R", &Reader::Nothing, true},
      {"61R", &Reader::ConsumerMonth, true}, {"61", &Reader::ConsumerDocuments, true},
      {"75", &Reader::Product, false},
  };
  return registers;
}

const std::vector<Reader::Entry>& Reader::Notes() {
  static const std::vector<Entry> notes = {
      {"50", &Reader::Note, true},
      {"51", &Reader::NoteIpi, true},
      {"53", &Reader::NoteAnticipation, true},
      {"54", &Reader::NoteItemLine, true},
  };
  return notes;
}

}  // namespace

RegisterFile ReadRegisterFile(const std::string& path, bool with_notes) {
  // Opened in binary mode, so a CRLF ending leaves a '\r' that the loop strips itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImportRefused("o arquivo não pode ser lido");
  Reader reader(with_notes);
  long number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A short line is skipped but still counted, so line numbers in errors and in rebuilt match
    // the file. An empty file reaches Finish with no 10 and is refused there.
    if (line.size() < 126) continue;  // the checker has refused such a file
    reader.Line(number, line);
  }
  return reader.Finish();
}

}  // namespace server::import
