/*
 * Writes one parsed magnetic file into the fiscal tables of one establishment. Write runs the
 * steps in a fixed order: it first deletes rows that an earlier merge of the file's period left
 * (IDARQUIVO 'S'), then adds products, printer days with their totals and items, consumer-note
 * days, their monthly items and finally notes with their items. ConsumerDays must run before
 * ConsumerMonthItems, which looks up the notes it recorded in month_rate_note_. Sequences continue
 * from LastSequenceQuery, and rows are added through tables_ and flushed per unit. Any
 * inconsistency throws ImportRefused naming the file line and register.
 */
#include "server/import/merge_writer.h"

#include <algorithm>
#include <map>

#include "server/builder/document_rows.h"
#include "server/builder/register_models.h"
#include "server/store/document_tables.h"
#include "server/store/fiscal_tables.h"

namespace server::import {
namespace {

std::string Num(std::int64_t v) { return std::to_string(v); }

// Leading and trailing spaces plus the trailing AND let callers append the next condition. Every
// query using it must bind EMP and IE.
const char* const kPeriod = " CDEMPRESA = :EMP AND CDINSCESTA = :IE AND ";

// What the items of a note take of its 50 lines beyond what 54 gives them.
struct Rest {
  // The values an item takes from its 50 line and from 51. They stay zero for items that are not
  // first in their CFOP and rate.
  std::int64_t icms = 0, exempt = 0, other = 0, st = 0, ipi_exempt = 0, ipi_other = 0;
};

// Holds the session, establishment and file by reference, so they must outlive it. Write is meant
// to run once per file.
class MergeWriter {
 public:
  MergeWriter(sql::Session& s, const Establishment& who, const RegisterFile& file)
      : s_(s), who_(who), file_(file), tables_(s) {}

  // The summary counts every row written. The first ImportRefused ends the write with nothing
  // returned.
  MergeSummary Write() {
    ForgetEarlierMerge();
    Products();
    PrinterDays();
    ConsumerDays();
    ConsumerMonthItems();
    for (const MergedNote& n : file_.notes) Note(n);
    return summary_;
  }

 private:
  // What an earlier merge of the period brought goes first.
  void ForgetEarlierMerge() {
    const std::vector<sql::Param> period{
        {"EMP", who_.company}, {"IE", who_.registration}, {"INI", file_.first_day}, {"FIM", file_.last_day}};
    // Only rows marked as merged (IDARQUIVO 'S') whose date in that kind's table falls between
    // first_day and last_day inclusive are forgotten. Rows entered another way ('N') remain, and
    // the checks below look for them.
    for (DocumentKind kind : {DocumentKind::PrinterDay, DocumentKind::ConsumerNote, DocumentKind::Note}) {
      const std::string merged =
          std::string(kPeriod) + TableOf(kind).date + " BETWEEN :INI AND :FIM AND IDARQUIVO = 'S'";
      for (const std::string& text : ForgetStatements(kind, merged)) s_.Execute(text, period);
    }
  }

  bool KnownProduct(const std::string& code) {
    return !s_.Query("SELECT 1 FROM PRODUTO WHERE CDPRODUTO = :P", {{"P", code}}).rows.empty();
  }

  // Products: the company's own register of a code is kept.
  void Products() {
    // Every product line counts in products, but only unknown codes are added and counted in
    // new_products. An existing code keeps its register untouched.
    for (const ProductLine& p : file_.products) {
      ++summary_.products;
      if (KnownProduct(p.code)) continue;
      // An empty NCM is stored as null.
      tables_.Add(ProductRow{.code = p.code,
                             .ncm = p.ncm.empty() ? std::nullopt : std::optional(p.ncm),
                             .name = p.description,
                             .unit = p.unit,
                             .ipi_rate = p.ipi_rate,
                             .icms_rate = p.icms_rate,
                             .base_reduction = p.reduction,
                             .st_base = p.st_base});
      tables_.Flush();
      ++summary_.new_products;
    }
  }

  // A day's printer is registered as the file gives it, or already so.
  void RequirePrinter(const PrinterDay& d, const std::string& at) {
    const auto printer = s_.Query(
        std::string("SELECT NRORDEMECF, CDMODELODOC FROM ECF WHERE") + kPeriod + "NRSERIEECF = :SERIE",
        {{"EMP", who_.company}, {"IE", who_.registration}, {"SERIE", d.serial}});
    // An unknown serial is registered with the file's order and model and flushed at once. A later
    // day of the same serial then finds it instead of adding it again.
    if (printer.rows.empty()) {
      tables_.Add(PrinterRow{who_.company, who_.registration, d.serial, d.order, d.model});
      tables_.Flush();
    } else if (sql::Int(printer.rows[0][0]) != d.order || sql::Str(printer.rows[0][1]) != d.model) {
      throw ImportRefused(at + "o ECF " + d.serial + " está cadastrado com o número de ordem " +
                          sql::Str(printer.rows[0][0]) + " e o modelo " + sql::Str(printer.rows[0][1]) +
                          "; o arquivo traz " + Num(d.order) + " e " + d.model);
    }
  }

  void PrinterDays() {
    // Reduction sequences continue from the last one in the table. If that returns 40, the file's
    // first day gets 41, the next 42.
    std::int64_t reduction = sql::Int(s_.Query(LastSequenceQuery(DocumentKind::PrinterDay), {}).rows[0][0]);
    for (const PrinterDay& d : file_.days) {
      const std::string at = "linha " + std::to_string(d.line) + " (60M): ";
      RequirePrinter(d, at);
      // Any row with the same serial and CRZ refuses, whatever marked it. The period's earlier
      // merged rows are already gone by now.
      if (!s_.Query(
                 std::string("SELECT 1 FROM ECFREDUCAOZ WHERE") + kPeriod +
                     "NRSERIEECF = :SERIE AND NRCRZ = :CRZ",
                 {{"EMP", who_.company}, {"IE", who_.registration}, {"SERIE", d.serial}, {"CRZ", Num(d.crz)}})
               .rows.empty())
        throw ImportRefused(at + "a redução Z " + Num(d.crz) + " do ECF " + d.serial +
                            " já está no banco, lançada por outra via");
      // z keys both the day and its totals and items below.
      const std::int64_t z = ++reduction;
      tables_.Add(PrinterDayRow{.sequence = z,
                                .company = who_.company,
                                .registration = who_.registration,
                                .serial = d.serial,
                                .date = d.date,
                                .first_coo = d.first_coo,
                                .last_coo = d.last_coo,
                                .crz = d.crz,
                                .cro = d.cro,
                                .gross = d.gross,
                                .grand_total = d.grand_total,
                                .from_file = "S"});
      ++summary_.reductions;
      for (const auto& [totaliser, amount] : d.totals) {
        tables_.Add(PrinterTotalRow{z, totaliser, amount});
        ++summary_.totals;
      }
      for (const PrinterItem& i : d.items) {
        tables_.Add(PrinterItemRow{.day = z,
                                   .coo = i.coo,
                                   .item = i.item,
                                   .product = i.product,
                                   .quantity = i.quantity,
                                   .value = i.value,
                                   .icms_base = i.icms_base,
                                   .totaliser = i.totaliser,
                                   .icms = i.icms});
        ++summary_.printer_items;
      }
      // Each day is flushed with its totals and items.
      tables_.Flush();
    }
  }

  // A 61 line sums a day's notes of a series and rate, from the first
  // number to the last: it becomes the note of its first number, with the
  // day's values, and when the range is longer the note of its last number
  // with none, so that the line is given again exactly.
  void ConsumerDays() {
    std::int64_t note = sql::Int(s_.Query(LastSequenceQuery(DocumentKind::ConsumerNote), {}).rows[0][0]);
    for (const ConsumerDay& d : file_.consumer_days) {
      // Only notes entered another way (IDARQUIVO 'N') on the same date, model, series and
      // subseries refuse the line.
      if (!s_.Query(std::string("SELECT 1 FROM NOTACONSUMIDOR WHERE") + kPeriod +
                        "DTEMISSAO = :DT AND CDMODELO = :MOD AND CDSERIE = :SER AND CDSUBSERIE = :SUB AND "
                        "IDARQUIVO = 'N'",
                    {{"EMP", who_.company},
                     {"IE", who_.registration},
                     {"DT", d.date},
                     {"MOD", d.model},
                     {"SER", d.series},
                     {"SUB", d.subseries}})
               .rows.empty())
        throw ImportRefused("linha " + std::to_string(d.line) + " (61): as notas modelo " + d.model +
                            " série " + d.series + " de " + d.date +
                            " já estão no banco, lançadas por outra via");
      // Each call takes the next note sequence. The last value of `note` is the sequence of the
      // note just added.
      const auto insert = [&](std::int64_t number, bool values) {
        tables_.Add(ConsumerNoteRow{.sequence = ++note,
                                    .company = who_.company,
                                    .registration = who_.registration,
                                    .date = d.date,
                                    .model = d.model,
                                    .series = d.series,
                                    .subseries = d.subseries,
                                    .number = Num(number),
                                    .rate = d.rate,
                                    .total = values ? d.total : 0,
                                    .icms_base = values ? d.icms_base : 0,
                                    .icms = values ? d.icms : 0,
                                    .exempt = values ? d.exempt : 0,
                                    .other = values ? d.other : 0,
                                    .from_file = "S"});
      };
      // A line from number 100 to 150 becomes note 100 with the day's values and note 150 with
      // zeros. A line with first equal to last gives one note.
      insert(d.first, true);
      // This runs between the two inserts, so `note` is the first-number note. Its key is the
      // month (first 7 characters, AAAA-MM) and rate. emplace keeps the first day found for that
      // month and rate; later days do not replace it.
      if (d.model == "02") month_rate_note_.emplace(std::make_pair(d.date.substr(0, 7), d.rate), note);
      if (d.last != d.first) insert(d.last, false);
      tables_.Flush();
      ++summary_.consumer_days;
    }
  }

  // A 61R line is the month's sales of a product at a rate, in the notes of
  // model 02: its item goes on the month's first such note of that rate.
  void ConsumerMonthItems() {
    // Item numbers restart at 1 for each note they land on.
    std::map<std::int64_t, std::int64_t> items_of_note;
    for (const ConsumerMonthItem& i : file_.consumer_items) {
      // A 61R whose month and rate no model-02 61 line gave refuses the file.
      const auto found = month_rate_note_.find({i.month, i.rate});
      if (found == month_rate_note_.end())
        throw ImportRefused("linha " + std::to_string(i.line) +
                            " (61R): o arquivo não tem 61 de modelo 02 com a " + "alíquota " + Num(i.rate) +
                            " em " + i.month + ", de cujas notas o resumo seja");
      tables_.Add(ConsumerNoteItemRow{.sequence = found->second,
                                      .item = ++items_of_note[found->second],
                                      .product = i.product,
                                      .quantity = i.quantity,
                                      .value = i.value,
                                      .icms_base = i.icms_base});
      ++summary_.consumer_items;
    }
    // A single flush covers all 61R items.
    tables_.Flush();
  }

  // The file's 50 lines hold a document's values by CFOP and rate, its 54
  // lines the items: the items keep what 54 gives, and the first item of
  // each CFOP and rate takes the rest of its 50 line (ICMS, exempt, other,
  // and the ST the total holds beyond the items and the charges), so that
  // 50, 51, 53 and 54 are given again. 51 adds the IPI book's split, 53 the
  // anticipation.
  void Note(const MergedNote& n) {
    const std::string at = "linha " + std::to_string(n.line) + " (50): ";
    RefuseIfEnteredElsewhere(n, at);
    // A situation of S, X, 2 or 4 counts as a document without values.
    const bool without_values = std::string("SX24").find(n.situation) != std::string::npos;
    const bool itemised = std::find(kModels54.begin(), kModels54.end(), n.model) != kModels54.end();
    // An itemised model with values but no 54 lines cannot be rebuilt and is refused. A model
    // without values may be written with no items.
    if (n.items.empty() && itemised && !without_values)
      throw ImportRefused(at + "o documento não tem itens (54), de que a empresa refaça as suas linhas");
    // The last note sequence is read once, on the first note, and then advanced in memory for each
    // note.
    if (!last_note_) last_note_ = sql::Int(s_.Query(LastSequenceQuery(DocumentKind::Note), {}).rows[0][0]);
    const std::int64_t seq = ++*last_note_;
    NoteHead(n, seq);
    std::vector<NoteItem> items = n.items;
    // Only models outside kModels54 that arrive without items get one item per 50 line.
    if (!itemised && items.empty()) items = ItemsOfLines(n);
    // RestOfLines also overwrites the items' rates when the document has no values, so it must run
    // before the rows are built from `items`.
    const std::vector<Rest> rest = RestOfLines(n, items, without_values);
    for (std::size_t k = 0; k < items.size(); ++k) {
      const NoteItem& i = items[k];
      tables_.Add(NoteItemRow{.sequence = seq,
                              .item = i.item,
                              .product = i.product,
                              .cfop = i.cfop,
                              .cst = i.cst,
                              .quantity = i.quantity,
                              .value = i.value,
                              .discount = i.discount,
                              .icms_base = i.icms_base,
                              .icms_rate = i.rate,
                              .icms = rest[k].icms,
                              .exempt = rest[k].exempt,
                              .other = rest[k].other,
                              .st_base = i.st_base,
                              .st_icms = rest[k].st,
                              .ipi = i.ipi,
                              .ipi_exempt = rest[k].ipi_exempt,
                              .ipi_other = rest[k].ipi_other});
      ++summary_.note_items;
    }
    tables_.Flush();
  }

  void RefuseIfEnteredElsewhere(const MergedNote& n, const std::string& at) {
    // Number matches compare the stored number cast to bigint modulo 1000000. A stored 1000123
    // therefore matches a file number of 123. The issuer must match too, and only rows entered
    // another way count.
    if (!s_.Query(std::string(
                      "SELECT 1 FROM NOTAFISCAL n WHERE n.CDEMPRESA = :EMP AND n.CDINSCESTA = :IE AND ") +
                      kPartyKey +
                      " = :CNPJ AND n.CDMODELO = :MOD AND n.CDSERIE = :SER AND CAST(n.NRNOTA AS BIGINT) % "
                      "1000000 = :NR AND n.IDEMITENTE = :EMI AND n.IDARQUIVO = 'N'",
                  {{"EMP", who_.company},
                   {"IE", who_.registration},
                   {"CNPJ", n.cnpj},
                   {"MOD", n.model},
                   {"SER", n.series},
                   {"NR", n.number},
                   {"EMI", std::string(1, n.issuer)}})
             .rows.empty())
      throw ImportRefused(at + "o documento modelo " + n.model + " série " + n.series + " número " +
                          n.number + " de " + n.cnpj + " já está no banco, lançado por outra via");
  }

  void NoteHead(const MergedNote& n, std::int64_t seq) {
    // The direction comes from the first 50 line's CFOP. A first digit up to '3' gives E, as in
    // 1102, while 5102 gives S. An empty book or anticipation is stored as null.
    tables_.Add(NoteRow{.sequence = seq,
                        .company = who_.company,
                        .registration = who_.registration,
                        .book = who_.book.empty() ? std::nullopt : std::optional(who_.book),
                        .direction = n.lines.front().cfop[0] <= '3' ? "E" : "S",
                        .party_cnpj = n.cnpj,
                        .party_ie = n.ie,
                        .party_uf = n.uf,
                        .date = n.date,
                        .model = n.model,
                        .series = n.series,
                        .number = n.number,
                        .issuer = std::string(1, n.issuer),
                        .situation = std::string(1, n.situation),
                        .anticipation = n.anticipation.empty() ? std::nullopt : std::optional(n.anticipation),
                        .freight = n.freight,
                        .insurance = n.insurance,
                        .expenses = n.other_charges,
                        .from_file = "S"});
    ++summary_.notes;
  }

  // A bill without items in the layout (energy, communication, producer's
  // note) keeps one item per 50 line, of a product named by its CFOP (as an
  // electronic note names an item without a code); no register cites it.
  std::vector<NoteItem> ItemsOfLines(const MergedNote& n) {
    std::vector<NoteItem> items;
    for (const NoteLine& l : n.lines) {
      NoteItem i;
      // Items are numbered 1, 2, ... in the order of the 50 lines.
      i.item = static_cast<std::int64_t>(items.size()) + 1;
      i.cfop = l.cfop;
      i.cst = "090";
      // A line with CFOP 5102 gives product "CFOP5102". A quantity of 1000 thousandths is one
      // unit.
      i.product = "CFOP" + l.cfop;
      i.quantity = 1000;
      i.value = l.total;  // such a document has no charges of its own (54 991, 992, 999)
      i.icms_base = l.icms_base;
      i.rate = l.rate;
      items.push_back(i);
      // The synthetic product is registered once, on first use, and reused by later notes.
      if (!KnownProduct(i.product)) {
        tables_.Add(
            ProductRow{.code = i.product, .name = "Documento sem itens, CFOP " + l.cfop, .unit = "un"});
        tables_.Flush();
      }
    }
    return items;
  }

  // What each item takes of its 50 line and of 51; a document without
  // values gives its items the rate of its 50 line, which 54 leaves out.
  static std::vector<Rest> RestOfLines(const MergedNote& n, std::vector<NoteItem>& items,
                                       bool without_values) {
    std::vector<Rest> rest(items.size());
    // The note's freight, insurance and other charges are counted once. They go to the first group
    // found, following the order of n.lines, and are then zeroed at 1068.
    std::int64_t charges = n.freight + n.insurance + n.other_charges;
    for (const NoteLine& l : n.lines) {
      bool first = true;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].cfop != l.cfop) continue;
        // Without values, the item takes the line's rate before the comparison below, so every
        // item of the CFOP joins that line's group.
        if (without_values) items[k].rate = l.rate;
        // Only the first item of each CFOP and rate receives the line's rest. The others keep
        // zeros.
        if (items[k].rate != l.rate || !first) continue;
        first = false;
        std::int64_t goods = 0, st_base = 0;
        for (const NoteItem& i : items) {
          if (i.cfop != l.cfop || i.rate != l.rate) continue;
          // Goods are value minus discount plus IPI, summed over the whole group and not just the
          // first item.
          goods += i.value - i.discount + i.ipi;
          st_base += i.st_base;
        }
        // What the total holds beyond the items and the charges is the ST
        // they carry: items without an ST base carry none.
        const std::int64_t st = without_values ? 0 : l.total - goods - charges;
        if (st < 0 || (st > 0 && st_base == 0))
          throw ImportRefused("linha " + std::to_string(l.line) + " (50): o total " + Num(l.total) +
                              " não é a soma dos itens (54) do CFOP " + l.cfop + " e alíquota " +
                              Num(l.rate) + ", das despesas e do ICMS ST (" + Num(goods + charges) +
                              " sem ST)");
        rest[k] = {l.icms, l.exempt, l.other, st, 0, 0};
        charges = 0;
      }
    }
    // Each CFOP's IPI split from 51 goes to the first item of that CFOP, whatever its rate.
    for (const auto& [cfop, split] : n.ipi_split) {
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].cfop != cfop) continue;
        rest[k].ipi_exempt = split.first;
        rest[k].ipi_other = split.second;
        break;
      }
    }
    return rest;
  }

  sql::Session& s_;
  const Establishment& who_;
  const RegisterFile& file_;
  FiscalTables tables_;
  MergeSummary summary_;
  // This is filled by ConsumerDays and read by ConsumerMonthItems.
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> month_rate_note_;  // (AAAA-MM, rate) → note
  // This stays empty until the first note reads the table's last sequence.
  std::optional<std::int64_t> last_note_;
};

}  // namespace

// A fresh writer is built per call, so month_rate_note_ and the sequence cache never carry over
// between files.
MergeSummary WriteMergedRows(sql::Session& session, const Establishment& who, const RegisterFile& file) {
  return MergeWriter(session, who, file).Write();
}

}  // namespace server::import
