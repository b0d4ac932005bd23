/*
 * Writes authorised NF-e, NFC-e and CT-e documents, and their cancellations, into the fiscal
 * tables for one informant's company and registration. DfeStore prepares its queries and batches
 * once, in its constructor. For each file the caller runs BeginFile, then Store for each document
 * and Cancel for each cancellation; corrections must be given before Store for them to apply.
 * Store judges the party with its corrections, compares a digest of the document's values with the
 * one kept in DFEDOCUMENTO, checks the fiscal-map months, removes earlier rows of the same key,
 * checks that no other route entered the number, adds missing products and inserts the rows. Store
 * and Cancel share DFECANCELAMENTO, so a cancellation recorded before its document still leaves
 * that document cancelled.
 */
#include "server/import/dfe_store.h"

#include "server/import/dfe_rules.h"

#include <cstdio>
#include <map>

#include "lib/layout/document_numbers.h"
#include "server/builder/document_rows.h"
#include "server/store/document_tables.h"

namespace server::import {
namespace {

// Numbers go into the digest as their decimal text.
std::string Num(std::int64_t v) { return std::to_string(v); }

// What a document gave, in 16 hexadecimal digits (FNV-1a): the same file, or
// another file with the same values, gives the same digest.
class Digest {
 public:
  // Every value is followed by the 0x1F separator, so "ab" then "c" hashes differently from "a"
  // then "bc". An empty string still changes the hash.
  Digest& operator<<(const std::string& text) {
    for (char c : text) Mix(static_cast<unsigned char>(c));
    Mix(0x1F);
    return *this;
  }
  // A number is hashed as its decimal text, so 42 and "42" give the same digest.
  Digest& operator<<(std::int64_t v) { return *this << Num(v); }
  // A char is hashed as a one-character string.
  Digest& operator<<(char c) { return *this << std::string(1, c); }
  std::string Hex() const {
    char text[17];
    // The format zero-pads to 16 digits, and the buffer's 17th byte holds the terminating NUL.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  // FNV-1a order: XOR the byte in first, then multiply by the 64-bit prime. The multiply wraps
  // modulo 2^64.
  void Mix(unsigned char c) {
    hash_ ^= c;
    hash_ *= 1099511628211ULL;
  }
  std::uint64_t hash_ = 14695981039346656037ULL;
};

// The digest covers the document's header values, the informant's book and every item in order.
// Reordering items or changing the book gives a new digest, so Store rewrites the document.
std::string DigestOf(const ImportedDocument& d, const std::string& book) {
  Digest h;
  h << static_cast<std::int64_t>(d.table) << d.key << d.model << d.series << d.number << d.date << d.situation
    << d.direction << d.issuer << d.party_cnpj << d.party_ie << d.party_uf << d.freight << d.insurance
    << d.other_charges << d.cfop << d.total << d.icms_base << d.icms << d.exempt << d.other << d.freight_code
    << book;
  for (const ImportedItem& i : d.items) {
    h << static_cast<std::int64_t>(i.number) << i.product << i.description << i.ncm << i.unit << i.cfop
      << i.cst << i.quantity << i.value << i.discount << i.charges << i.icms_base << i.icms_rate << i.icms
      << i.exempt << i.other << i.st_base << i.st << i.ipi << i.ipi_rate << i.reduction;
  }
  return h.Hex();
}

std::optional<std::string> Optional(const std::string& text) {
  // Empty text becomes an absent value, so the column is written as NULL rather than as an empty
  // string.
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::unique_ptr<sql::PreparedQuery> PrepareMonthLock(sql::Session& session) {
  // Each call to the free RequireOpenMonth prepares this query anew. DfeStore prepares it once and
  // reuses it.
  return session.Prepare(
      "SELECT IDBLOQUEADO FROM MAPAFISCAL WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE AND NRANOMES = :MES");
}

// The rule, over the statement prepared by PrepareMonthLock.
void RequireOpenMonthWith(sql::PreparedQuery& month_lock, const Establishment& informant,
                          const std::string& date) {
  // A month with no MAPAFISCAL row is open. Only a flag equal to "S" locks it, and if several rows
  // match, the last one read decides.
  bool locked = false;
  // An ISO date "YYYY-MM-DD" gives NRANOMES "YYYYMM", taking its first four characters and its
  // sixth and seventh.
  month_lock.Each({{"EMP", informant.company},
                   {"IE", informant.registration},
                   {"MES", date.substr(0, 4) + date.substr(5, 2)}},
                  [&](const sql::Row& row) { locked = sql::Str(row[0]) == "S"; });
  if (locked)
    throw ImportRefused("o mês " + date.substr(5, 2) + "/" + date.substr(0, 4) +
                        " está bloqueado no mapa fiscal da inscrição " + informant.registration +
                        ": desbloqueie-o para importar documentos dele");
}

}  // namespace

Establishment LoadEstablishment(sql::Session& session, const std::string& company,
                                const std::string& registration) {
  // Only the first matching row is used. No row at all refuses the import.
  const auto rows = session.Query(
      "SELECT NRINSJURIEST, SGESTADO FROM INSCRESTAD WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE",
      {{"EMP", company}, {"IE", registration}});
  if (rows.rows.empty())
    throw ImportRefused("a empresa " + company + " não tem a inscrição estadual " + registration);
  // A person registered by CPF is known by its 11 digits, however stored.
  return Establishment{company,
                       registration,
                       layout::CanonicalNumber(layout::Digits(sql::Str(rows.rows[0][0]))),
                       sql::Str(rows.rows[0][1]),
                       {}};
}

// Every statement is prepared once per store and reused for each document of the run.
struct DfeStore::Statements {
  std::unique_ptr<sql::PreparedQuery> known, cancelled, product, note_number, bill_number, consumer_number,
      consumer_day, month_lock, last_note, last_consumer_note, last_bill;
  std::unique_ptr<sql::Batch> remember, cancellation;
  // A document's rows (its children first) and its cancellation, by its key.
  std::vector<std::unique_ptr<sql::Batch>> forget, cancel;
};

DfeStore::DfeStore(sql::Session& session, Establishment informant)
    : session_(session),
      informant_(std::move(informant)),
      tables_(session),
      statements_(std::make_unique<Statements>()),
      corrections_(session) {
  // Read once, at construction. When it is false, RequireWritableCorrected skips the per-document
  // lookup of kept corrections.
  any_kept_ = HasCorrections(session_, informant_.company, informant_.registration);
  Statements& s = *statements_;
  // The informant's company and registration, plus the access key: the three values each key-bound
  // statement binds.
  const std::string own = " CDEMPRESA = :EMP AND CDINSCESTA = :IE AND DSCHAVEACESSO = :CHAVE";
  s.known = session_.Prepare("SELECT DSRESUMO, DTDOCUMENTO FROM DFEDOCUMENTO WHERE" + own);
  s.cancelled = session_.Prepare("SELECT 1 FROM DFECANCELAMENTO WHERE" + own);
  s.product = session_.Prepare("SELECT 1 FROM PRODUTO WHERE CDPRODUTO = :PROD");
  s.month_lock = PrepareMonthLock(session_);
  // Prepared once: parsed for every document, these cost a 10,000-document
  // import 4% of its time.
  s.last_note = session_.Prepare(LastSequenceQuery(DocumentKind::Note));
  s.last_consumer_note = session_.Prepare(LastSequenceQuery(DocumentKind::ConsumerNote));
  s.last_bill = session_.Prepare(LastSequenceQuery(DocumentKind::TransportBill));
  // The same document typed in, or brought by another system's file, would
  // be reported twice: it is looked for by its number (the indexes keep the
  // number without its leading zeros).
  const std::string number =
      " n WHERE n.CDEMPRESA = :EMP AND n.CDINSCESTA = :IE AND n.CDMODELO = :MOD AND n.CDSERIE = :SER AND ";
  const std::string other_key = " AND (n.DSCHAVEACESSO IS NULL OR n.DSCHAVEACESSO <> :CHAVE)";
  // A note is its issuer's (the informant's or the party's), and a
  // transport bill the informant issued is an exit.
  s.note_number = session_.Prepare("SELECT 1 FROM NOTAFISCAL" + number + "LTRIM(n.NRNOTA, '0') = :NR" +
                                   other_key + " AND " + kPartyKey + " = :CNPJ AND n.IDEMITENTE = :EMI");
  // A bill row whose IDENTSAI is 'S' matches an issuer of 'P'. Any other row matches 'T'.
  s.bill_number = session_.Prepare("SELECT 1 FROM CONHECIMENTO" + number + "LTRIM(n.NRCONHEC, '0') = :NR" +
                                   other_key + " AND " + kPartyKey +
                                   " = :CNPJ AND (CASE WHEN n.IDENTSAI = 'S' THEN 'P' ELSE 'T' END) = :EMI");
  // Consumer notes are matched by model, series and number alone. They have no party, and the
  // number is compared as stored.
  s.consumer_number =
      session_.Prepare("SELECT 1 FROM NOTACONSUMIDOR" + number + "n.NRNOTA = :NR" + other_key);
  // A day that came in another system's file holds its range of numbers.
  s.consumer_day = session_.Prepare(
      "SELECT 1 FROM NOTACONSUMIDOR n WHERE n.CDEMPRESA = :EMP AND n.CDINSCESTA = :IE AND n.DTEMISSAO = :DT"
      " AND n.CDMODELO = :MOD AND n.CDSERIE = :SER AND n.IDARQUIVO = 'S'");
  // The batches hold up to 1000 rows, but Store and Cancel flush after each row they add.
  const auto batch = [&](const std::string& text) { return session_.PrepareBatch(text, 1000); };
  s.remember = batch(
      "INSERT INTO DFEDOCUMENTO (CDEMPRESA, CDINSCESTA, DSCHAVEACESSO, CDMODELO, DTDOCUMENTO, DSRESUMO)"
      " VALUES (:EMP, :IE, :CHAVE, :MOD, :DT, :RESUMO)");
  // The forget and cancel lists are built in this order of kinds, with the forget statements of
  // each kind in the order ForgetStatements gives.
  for (DocumentKind kind : {DocumentKind::Note, DocumentKind::ConsumerNote, DocumentKind::TransportBill}) {
    for (const std::string& text : ForgetStatements(kind, own)) s.forget.push_back(batch(text));
    s.cancel.push_back(batch(CancelStatement(kind, own)));
  }
  s.cancellation = batch(
      "INSERT INTO DFECANCELAMENTO (CDEMPRESA, CDINSCESTA, DSCHAVEACESSO, DTEVENTO, NRPROTOCOLO)"
      " VALUES (:EMP, :IE, :CHAVE, :DT, :PROT)");
}

DfeStore::~DfeStore() = default;

void DfeStore::BeginFile() {
  // pg_advisory_xact_lock waits for any other holder and is released only when the file's
  // transaction commits or rolls back. On other backends nothing is taken.
  if (session_.backend() == sql::Backend::PostgreSql)
    session_.Query("SELECT pg_advisory_xact_lock(4204201)", {});
}

void RequireOpenMonth(sql::Session& session, const Establishment& informant, const std::string& date) {
  RequireOpenMonthWith(*PrepareMonthLock(session), informant, date);
}

void DfeStore::RequireOpenMonth(const std::string& date) {
  RequireOpenMonthWith(*statements_->month_lock, informant_, date);
}

std::int64_t DfeStore::Next(sql::PreparedQuery& largest) {
  std::int64_t next = 1;
  // An empty result leaves next at 1; a largest of 41 gives 42.
  largest.Each({}, [&](const sql::Row& row) { next = sql::Int(row[0]) + 1; });
  return next;
}

void DfeStore::GiveCorrections(std::vector<GivenCorrection> given, Corrector who) {
  // Replaces any corrections given earlier and marks all of them as not yet met.
  given_ = std::move(given);
  met_.assign(given_.size(), false);
  corrector_ = std::move(who);
}

// Returned in the order given.
std::vector<GivenCorrection> DfeStore::UnmetCorrections() const {
  std::vector<GivenCorrection> unmet;
  for (std::size_t i = 0; i < given_.size(); ++i) {
    if (!met_[i]) unmet.push_back(given_[i]);
  }
  return unmet;
}

void DfeStore::RequireWritableCorrected(const ImportedDocument& d) {
  std::vector<PartyCorrection> kept;
  // Corrections kept from earlier runs are looked up only when the informant had some when the run
  // began.
  if (any_kept_) kept = corrections_.Of(informant_.company, informant_.registration, d.key);
  std::vector<std::size_t> given;
  for (std::size_t i = 0; i < given_.size(); ++i) {
    if (given_[i].key == d.key) given.push_back(i);
  }
  // Without any correction, the document is judged exactly as received.
  if (kept.empty() && given.empty()) {
    RequireWritable(d, informant_);
    return;
  }
  PartyValues party{d.party_cnpj, d.party_ie, d.party_uf};
  // Kept corrections are applied first. Given ones then overwrite them, so a given value wins for
  // the same field.
  for (const PartyCorrection& c : kept) party.Apply(c);
  for (const std::size_t i : given) {
    // Marked as met before judging, so a correction whose document is refused is still not
    // reported as unmet.
    met_[i] = true;
    party[given_[i].field] = given_[i].value;
  }
  // Only the judged copy carries the corrected party. The rows are written from d.
  ImportedDocument judged = d;
  judged.party_cnpj = party.cnpj;
  judged.party_ie = party.ie;
  judged.party_uf = party.uf;
  try {
    RequireWritable(judged, informant_);
  } catch (const PartyRefused& e) {
    // Offered again as received: another correction may still let it in.
    throw PartyRefused(std::string("com a correção, ") + e.what(),
                       CorrectableOf(d, *PartyFieldNamed(e.party().field)));
  } catch (const ImportRefused& e) {
    throw ImportRefused(std::string("com a correção, ") + e.what());
  }
  // Each saved correction records, as its previous value, the field as the file gave it, not as a
  // kept correction had changed it.
  const PartyValues original{d.party_cnpj, d.party_ie, d.party_uf};
  for (const std::size_t i : given) {
    const GivenCorrection& c = given_[i];
    corrections_.Save({informant_.company,
                       informant_.registration,
                       d.key,
                       c.field,
                       c.value,
                       PartyValues(original)[c.field],
                       d.date,
                       {},
                       {},
                       c.reason},
                      corrector_);
  }
}

Outcome DfeStore::Store(const ImportedDocument& d) {
  // Runs before the digest comparison. Given corrections are therefore judged and saved even for a
  // document that turns out unchanged.
  RequireWritableCorrected(d);
  Statements& s = *statements_;
  const sql::Row key{informant_.company, informant_.registration, d.key};
  const std::vector<sql::Param> params{
      {"EMP", informant_.company}, {"IE", informant_.registration}, {"CHAVE", d.key}};
  const std::string digest = DigestOf(d, informant_.book);
  std::optional<sql::Row> known;
  s.known->Each(params, [&](const sql::Row& row) { known = row; });
  // Same values as last time: no month check and no rewrite.
  if (known && sql::Str((*known)[0]) == digest) return Outcome::Unchanged;
  // The document's new month must be open. When it was known before, the month of its earlier date
  // must be open too, since those rows are removed.
  RequireOpenMonth(d.date);
  if (known) {
    RequireOpenMonth(sql::Str((*known)[1]));
    // The statements of every kind run for the key, so rows of this key are removed whatever kind
    // they were stored as.
    for (const auto& forget : s.forget) {
      forget->Add(key);
      forget->Flush();
    }
    session_.Execute(
        "DELETE FROM DFEDOCUMENTO WHERE CDEMPRESA = :EMP AND CDINSCESTA = :IE AND DSCHAVEACESSO = :CHAVE",
        params);
  }
  // Runs after this key's earlier rows are removed. The queries also skip rows that carry this
  // key.
  RequireNotEnteredElsewhere(d);
  bool cancelled = false;
  // A cancellation registered earlier, even before the document came, makes it 'S' whatever its
  // protocol said.
  s.cancelled->Each(params, [&](const sql::Row&) { cancelled = true; });
  const char situation = cancelled ? 'S' : d.situation;
  // Products are inserted and flushed first, so the items written next can name them.
  EnsureProducts(d);
  switch (d.table) {
    case DocumentKind::Note: InsertNote(d, situation); break;
    case DocumentKind::ConsumerNote: InsertConsumerNote(d, situation); break;
    case DocumentKind::TransportBill: InsertTransportBill(d, situation); break;
    case DocumentKind::PrinterDay: throw std::logic_error("no authorised XML document is a printer's day");
  }
  // Keeps the digest and date for the next run's comparison and month check.
  s.remember->Add({informant_.company, informant_.registration, d.key, d.model, d.date, digest});
  s.remember->Flush();
  return known ? Outcome::Updated : Outcome::Imported;
}

void DfeStore::RequireNotEnteredElsewhere(const ImportedDocument& d) {
  Statements& s = *statements_;
  const std::vector<sql::Param> number{{"EMP", informant_.company},
                                       {"IE", informant_.registration},
                                       {"MOD", d.model},
                                       {"SER", d.series},
                                       {"NR", d.number},
                                       {"CHAVE", d.key}};
  std::vector<std::pair<sql::PreparedQuery*, std::vector<sql::Param>>> checks;
  // A consumer note is refused by its number, or when a day loaded from another system's file has
  // the same date, model and series.
  if (d.table == DocumentKind::ConsumerNote) {
    checks.emplace_back(s.consumer_number.get(), number);
    checks.emplace_back(s.consumer_day.get(), std::vector<sql::Param>{{"EMP", informant_.company},
                                                                      {"IE", informant_.registration},
                                                                      {"DT", d.date},
                                                                      {"MOD", d.model},
                                                                      {"SER", d.series}});
  } else {
    std::vector<sql::Param> party = number;
    // Left-padded with zeros to 14 digits: an 11-digit CPF gets three zeros. Longer text is left
    // as it is.
    party.push_back(
        {"CNPJ", std::string(14 - std::min<std::size_t>(14, d.party_cnpj.size()), '0') + d.party_cnpj});
    party.push_back({"EMI", std::string(1, d.issuer)});
    checks.emplace_back(d.table == DocumentKind::Note ? s.note_number.get() : s.bill_number.get(), party);
  }
  for (auto& [query, params] : checks) {
    bool found = false;
    query->Each(params, [&](const sql::Row&) { found = true; });
    if (found)
      throw ImportRefused("o documento modelo " + d.model + " série " + d.series + " número " + d.number +
                          " já está no banco, lançado por outra via (sem esta chave de acesso)");
  }
}

void DfeStore::EnsureProducts(const ImportedDocument& d) {
  Statements& s = *statements_;
  std::vector<std::string> added;
  for (const ImportedItem& i : d.items) {
    // A product repeated within the document is added only once. The rows are not flushed until
    // the loop ends, so the table query alone would miss them.
    bool exists = std::find(added.begin(), added.end(), i.product) != added.end();
    if (!exists) s.product->Each({{"PROD", i.product}}, [&](const sql::Row&) { exists = true; });
    if (exists) continue;
    added.push_back(i.product);
    tables_.Add(ProductRow{.code = i.product,
                           .ncm = Optional(i.ncm),
                           .name = i.description,
                           .unit = i.unit,
                           .ipi_rate = i.ipi_rate,
                           .icms_rate = i.icms_rate,
                           .base_reduction = i.reduction});
  }
  tables_.Flush();
}

void DfeStore::InsertNote(const ImportedDocument& d, char situation) {
  // All items share the note's sequence number.
  const std::int64_t seq = Next(*statements_->last_note);
  tables_.Add(NoteRow{.sequence = seq,
                      .company = informant_.company,
                      .registration = informant_.registration,
                      .book = Optional(informant_.book),
                      .direction = std::string(1, d.direction),
                      .party_cnpj = d.party_cnpj,
                      .party_ie = d.party_ie,
                      .party_uf = d.party_uf,
                      .date = d.date,
                      .model = d.model,
                      .series = d.series,
                      .number = d.number,
                      .issuer = std::string(1, d.issuer),
                      .situation = std::string(1, situation),
                      .freight = d.freight,
                      .insurance = d.insurance,
                      .expenses = d.other_charges,
                      .access_key = d.key});
  for (const ImportedItem& i : d.items) {
    tables_.Add(NoteItemRow{.sequence = seq,
                            .item = i.number,
                            .product = i.product,
                            .cfop = i.cfop,
                            .cst = i.cst,
                            .quantity = i.quantity,
                            .value = i.value,
                            .discount = i.discount,
                            .icms_base = i.icms_base,
                            .icms_rate = i.icms_rate,
                            .icms = i.icms,
                            .exempt = i.exempt,
                            .other = i.other,
                            .st_base = i.st_base,
                            .st_icms = i.st,
                            .ipi = i.ipi});
  }
  tables_.Flush();
}

void DfeStore::InsertConsumerNote(const ImportedDocument& d, char situation) {
  // The consumer register sums a day's notes by rate: a note with items of
  // several rates is one row per rate, all under its number.
  struct Sums {
    std::int64_t total = 0, base = 0, icms = 0, exempt = 0, other = 0;
    std::vector<const ImportedItem*> items;
  };
  // Ordered by rate, so rows are written in ascending rate order. A note without items writes no
  // consumer row.
  std::map<std::int64_t, Sums> by_rate;
  for (const ImportedItem& i : d.items) {
    Sums& sums = by_rate[i.icms_rate];
    // For example, a value of 1000, a discount of 100, charges of 50 and no IPI or ST add 950 to
    // the rate's total.
    sums.total += i.value - i.discount + i.charges + i.ipi + i.st;
    sums.base += i.icms_base;
    sums.icms += i.icms;
    sums.exempt += i.exempt;
    sums.other += i.other;
    sums.items.push_back(&i);
  }
  // Each rate takes its own sequence number in turn. With two rates the rows get n and n+1, both
  // under the document's number, and each item goes under its rate's sequence.
  std::int64_t seq = Next(*statements_->last_consumer_note);
  for (const auto& [rate, sums] : by_rate) {
    tables_.Add(ConsumerNoteRow{.sequence = seq,
                                .company = informant_.company,
                                .registration = informant_.registration,
                                .date = d.date,
                                .model = d.model,
                                .series = d.series,
                                .number = d.number,
                                .rate = rate,
                                .total = sums.total,
                                .icms_base = sums.base,
                                .icms = sums.icms,
                                .exempt = sums.exempt,
                                .other = sums.other,
                                .access_key = d.key,
                                .situation = std::string(1, situation)});
    for (const ImportedItem* i : sums.items) {
      tables_.Add(ConsumerNoteItemRow{.sequence = seq,
                                      .item = i->number,
                                      .product = i->product,
                                      .quantity = i->quantity,
                                      .value = i->value,
                                      .icms_base = i->icms_base});
    }
    ++seq;
  }
  tables_.Flush();
}

void DfeStore::InsertTransportBill(const ImportedDocument& d, char situation) {
  // A transport bill is a single row with the document's totals and no item rows.
  tables_.Add(TransportDocumentRow{.sequence = Next(*statements_->last_bill),
                                   .company = informant_.company,
                                   .registration = informant_.registration,
                                   .book = Optional(informant_.book),
                                   .direction = std::string(1, d.direction),
                                   .party_cnpj = d.party_cnpj,
                                   .party_ie = d.party_ie,
                                   .party_uf = d.party_uf,
                                   .date = d.date,
                                   .model = d.model,
                                   .series = d.series,
                                   .number = d.number,
                                   .cfop = d.cfop,
                                   .total = d.total,
                                   .icms_base = d.icms_base,
                                   .icms = d.icms,
                                   .exempt = d.exempt,
                                   .other = d.other,
                                   .freight = std::string(1, d.freight_code),
                                   .situation = std::string(1, situation),
                                   .access_key = d.key});
  tables_.Flush();
}

Outcome DfeStore::Cancel(const Cancellation& c) {
  Statements& s = *statements_;
  const std::vector<sql::Param> params{
      {"EMP", informant_.company}, {"IE", informant_.registration}, {"CHAVE", c.key}};
  bool recorded = false;
  s.cancelled->Each(params, [&](const sql::Row&) { recorded = true; });
  // A cancellation already registered is not applied again.
  if (recorded) return Outcome::Unchanged;
  std::optional<std::string> date;
  s.known->Each(params, [&](const sql::Row& row) { date = sql::Str(row[1]); });
  // Without a known document, only a cancellation whose author is the informant is accepted. Store
  // will later find it and write the document as cancelled.
  if (!date && c.author_cnpj != informant_.cnpj)
    throw ImportRefused("o cancelamento da chave " + c.key + " é de um documento de outro emitente (CNPJ " +
                        c.author_cnpj + ") que não foi importado para a empresa " + informant_.company +
                        ": importe o documento com ele");
  // The month checked is that of the document's own date, not that of the cancellation.
  if (date) RequireOpenMonth(*date);
  const sql::Row key{informant_.company, informant_.registration, c.key};
  // An empty protocol is stored as NULL.
  s.cancellation->Add({informant_.company, informant_.registration, c.key, c.date, Optional(c.protocol)});
  s.cancellation->Flush();
  // Each kind's cancel statement runs for the key, and only rows of this key are affected.
  for (const auto& cancel : s.cancel) {
    cancel->Add(key);
    cancel->Flush();
  }
  return Outcome::Imported;
}

}  // namespace server::import
