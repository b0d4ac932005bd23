/*
 * Encodes and decodes the JSON bodies of the RPC calls: requests, replies, errors and server info.
 * Writers append text to a string, and WriteValue recurses through arrays and, for a data packet,
 * chooses between plain rows (a JSON array of cells per row) and packed rows (TAB-separated lines
 * deflated into one block, with their count). Readers parse with nlohmann::json and walk the tree
 * through Member, Text and Number, which turn any mismatch into a ProtocolError. RowPacker and
 * PackRowsAhead build the packed form before a reply is written, so writing it only copies the
 * block; UnpackRows turns a block back into rows, both when decoding and when a packed packet must
 * go out plain.
 */
#include "lib/wire/rpc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "lib/text/json_string.h"
#include "lib/text/utf8.h"
#include "lib/wire/block_codec.h"
#include "lib/wire/latin1.h"

namespace wire {
namespace {

using json = nlohmann::json;

// Every decoding failure goes through here, so a bad body surfaces only as ProtocolError.
[[noreturn]] void Bad(const std::string& what) { throw ProtocolError(what); }

// Fails for a non-object as well as for an absent member, so nested calls like Member(Member(j,
// "error"), "kind") need no checks between them.
const json& Member(const json& object, const char* name) {
  if (!object.is_object()) Bad(std::string("expected an object holding '") + name + "'");
  const auto it = object.find(name);
  if (it == object.end()) Bad(std::string("missing member '") + name + "'");
  return *it;
}

std::string Text(const json& value, const char* what) {
  if (!value.is_string()) Bad(std::string(what) + " must be a string");
  return value.get<std::string>();
}

// Integers and fractions alike come back as double; a non-finite value is refused so nothing
// downstream has to handle NaN or infinity.
double Number(const json& value, const char* what) {
  if (!value.is_number()) Bad(std::string(what) + " must be a number");
  const double d = value.get<double>();
  if (!std::isfinite(d)) Bad(std::string(what) + " must be finite");
  return d;
}

// Bytes that are no UTF-8: a reply must not carry them (the client could
// not read it); a message shows them as \xHH.
void WriteString(std::string& out, const std::string& text, ::text::NonUtf8 bytes = ::text::NonUtf8::Refuse) {
  ::text::AppendJsonString(out, text, bytes);
}

// to_chars writes the shortest text that reads back to the same double (0.1 gives "0.1"). A
// non-finite value throws runtime_error, not ProtocolError, because it is the local message that
// cannot be built.
void WriteNumber(std::string& out, double value) {
  if (!std::isfinite(value)) throw std::runtime_error("cannot encode the message: a number is not finite");
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

// A Bytes field holds Latin-1 text and goes out as UTF-8; other texts go as they are, and
// WriteString's default refuses them if they are not UTF-8. A monostate cell is written as null.
void WriteCell(std::string& out, const Cell& cell, FieldType type) {
  if (const auto* text = std::get_if<std::string>(&cell)) {
    WriteString(out, type == FieldType::Bytes ? Latin1ToUtf8(*text) : *text);
  } else if (const auto* number = std::get_if<double>(&cell)) {
    WriteNumber(out, *number);
  } else {
    out += "null";
  }
}

// Cells of these types are written and read as numbers; cells of every other field type as texts.
bool NumericField(FieldType type) {
  return type == FieldType::Float || type == FieldType::Integer || type == FieldType::Date;
}

// Whether a text cell can travel packed: it holds no TAB and no LF. Two
// scans of the whole text, each a vector search, cost a page of register
// lines less than one test per character.
bool TextPacks(std::string_view text) {
  return !std::memchr(text.data(), '\t', text.size()) && !std::memchr(text.data(), '\n', text.size());
}

// The rows of a packet as one deflated block: a row a line, its cells
// separated by TAB, texts as their bytes, numbers as in JSON. Only a packet
// that this says the same as plain rows is packed: no NULL, no TAB or LF in
// a text, a number in every numeric field and a text in every other.
bool Packable(const DataPacket& packet) {
  // An empty packet is never packed, so it always goes out as "rows":[].
  if (packet.rows.empty()) return false;
  for (const auto& row : packet.rows) {
    // A row of the wrong width is left to the plain path, which throws logic_error for it.
    if (row.size() != packet.fields.size()) return false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (NumericField(packet.fields[i].type)) {
        if (!std::holds_alternative<double>(row[i])) return false;
      } else {
        const auto* text = std::get_if<std::string>(&row[i]);
        if (!text) return false;
        if (!TextPacks(*text)) return false;
      }
    }
  }
  return true;
}

// A number of a packed row as it is written: the shortest text that reads
// back to the same double, into `buffer` of 64 bytes.
std::size_t NumberText(double number, char* buffer) {
  return static_cast<std::size_t>(std::to_chars(buffer, buffer + 64, number).ptr - buffer);
}

// Appends the packed rows of a packet to `out`: their text is measured
// first, then made and packed a slice at a time.
void AppendPackedRows(std::string& out, const DataPacket& packet) {
  // The first pass sums the exact bytes of the joined text before anything is deflated, e.g. a row
  // {12.5, "ab"} counts 4 + 2 + 2 = 8 for "12.5\tab\n". It also throws on a non-finite number
  // before any of the block is written, since Packable does not check for one.
  std::uint64_t length = 0;
  char buffer[64];
  for (const auto& row : packet.rows) {
    for (const auto& cell : row) {
      if (const auto* number = std::get_if<double>(&cell)) {
        if (!std::isfinite(*number))
          throw std::runtime_error("cannot encode the message: a number is not finite");
        length += NumberText(*number, buffer);
      } else {
        length += std::get<std::string>(cell).size();
      }
    }
    // A row of n cells has n - 1 TABs and one LF, so n in all.
    length += row.size();  // the TABs between the cells and the LF
  }
  // Room for the block at once: deflated, lines like these take about an
  // eighth of their text, and base64 four thirds of that.
  out.reserve(out.size() + length / 5 + 64);
  JoinedLinesPacker packer(out, length);
  std::string slice;
  // Rows are gathered into slices of 64 KiB before each Add; a slice can pass kSlice by up to one
  // row, which the extra 4096 reserved usually covers.
  constexpr std::size_t kSlice = 1 << 16;
  slice.reserve(kSlice + 4096);
  for (const auto& row : packet.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) slice += '\t';
      if (const auto* number = std::get_if<double>(&row[i])) {
        slice.append(buffer, NumberText(*number, buffer));
      } else {
        const std::string& cell = std::get<std::string>(row[i]);
        // Bytes cells skip the UTF-8 check because they hold Latin-1 text.
        if (packet.fields[i].type != FieldType::Bytes && !::text::utf8::IsValid(cell))
          throw std::runtime_error("cannot encode the message: a text is not valid UTF-8");
        slice += cell;
      }
    }
    slice += '\n';
    if (slice.size() >= kSlice) {
      packer.Add(slice);
      slice.clear();
    }
  }
  // The last slice, usually shorter than kSlice, is added before Finish closes the block.
  packer.Add(slice);
  packer.Finish();
}

// Declared here because WriteValue unpacks a packed packet when plain rows are asked for.
void UnpackRows(const std::string& packed, double count, DataPacket& packet);

void WriteValue(std::string& out, const Variant& v, RowEncoding rows) {
  switch (v.kind()) {
    case Variant::Kind::Null: out += R"({"kind":"null"})"; return;
    case Variant::Kind::String:
      out += R"({"kind":"string","value":)";
      WriteString(out, v.AsString());
      out += '}';
      return;
    case Variant::Kind::Double:
    case Variant::Kind::Date:
      out += v.kind() == Variant::Kind::Date ? R"({"kind":"date","value":)" : R"({"kind":"double","value":)";
      WriteNumber(out, v.AsDouble());
      out += '}';
      return;
    case Variant::Kind::Array: {
      out += R"({"kind":"array","items":[)";
      bool first = true;
      for (const Variant& item : v.AsArray()) {
        if (!first) out += ',';
        first = false;
        WriteValue(out, item, rows);
      }
      out += "]}";
      return;
    }
    case Variant::Kind::Packet: {
      const DataPacket& packet = v.AsPacket();
      // The copy keeps the fields but has no packed block, so the recursive call writes its
      // unpacked rows plainly.
      if (packet.packed && rows == RowEncoding::Plain) {
        DataPacket plain{packet.fields, {}, nullptr};
        UnpackRows(packet.packed->text, static_cast<double>(packet.packed->count), plain);
        WriteValue(out, Variant(std::move(plain)), rows);
        return;
      }
      out += R"({"kind":"packet","fields":[)";
      for (std::size_t i = 0; i < packet.fields.size(); ++i) {
        if (i) out += ',';
        out += R"({"name":)";
        WriteString(out, packet.fields[i].name);
        out += R"(,"type":")";
        out += FieldTypeName(packet.fields[i].type);
        out += R"(","size":)";
        out += std::to_string(packet.fields[i].size);
        out += '}';
      }
      // A packet packed beforehand copies its stored block as it is, with no second deflate.
      if (packet.packed && rows == RowEncoding::Packed) {
        out += R"(],"count":)";
        out += std::to_string(packet.packed->count);
        out += R"(,"packed":")";
        out += packet.packed->text;
        out += "\"}";
        return;
      }
      // Under Packed encoding a packable packet is packed while written; one that is not packable
      // still goes out as plain rows.
      if (rows == RowEncoding::Packed && Packable(packet)) {
        out += R"(],"count":)";
        out += std::to_string(packet.rows.size());
        out += R"(,"packed":")";
        AppendPackedRows(out, packet);
        out += "\"}";
        return;
      }
      out += R"(],"rows":[)";
      for (std::size_t r = 0; r < packet.rows.size(); ++r) {
        const auto& row = packet.rows[r];
        if (row.size() != packet.fields.size())
          throw std::logic_error("packet row does not match its fields");
        if (r) out += ',';
        out += '[';
        for (std::size_t i = 0; i < row.size(); ++i) {
          if (i) out += ',';
          WriteCell(out, row[i], packet.fields[i].type);
        }
        out += ']';
      }
      out += "]}";
      return;
    }
  }
}

// The field type only decides how a string is read; a null or a number is taken in any field. A
// Bytes field's text is turned back into Latin-1, which fails for a character above U+00FF.
Cell DecodeCell(const json& value, FieldType type) {
  if (value.is_null()) return std::monostate{};
  if (value.is_number()) return Number(value, "a cell");
  if (value.is_string()) {
    if (type != FieldType::Bytes) return value.get<std::string>();
    try {
      return Utf8ToLatin1(value.get<std::string>());
    } catch (const std::invalid_argument&) {
      Bad("a bytes cell holds a character above U+00FF");
    }
  }
  Bad("a cell must be null, a number or a string");
}

// Inflates the block and splits it at LF into rows and each row at TAB into one cell per field.
// Example with fields (Integer, String): "7\tab" gives {7.0, "ab"}; "7" fails because the first
// field finds no TAB, and "7\ta\tb" fails because the last field finds one.
void UnpackRows(const std::string& packed, double count, DataPacket& packet) {
  std::string text;
  try {
    text = UnpackJoinedLines(packed);
  } catch (const std::invalid_argument& e) {
    Bad(std::string("packed rows: ") + e.what());
  }
  const std::string_view all(text);
  // Reserves one row per LF in the text.
  packet.rows.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')));
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end_of_line = all.find('\n', start);
    const std::string_view line = all.substr(start, end_of_line - start);
    start = end_of_line + 1;
    // Checked before each row is parsed, so a count lower than the rows fails at the first extra
    // row; the check after the loop catches a count that is higher.
    if (static_cast<double>(packet.rows.size()) >= count)
      Bad("packed rows: the count does not match the rows");
    std::vector<Cell> cells;
    cells.reserve(packet.fields.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
      const std::size_t tab = line.find('\t', from);
      const bool last = i + 1 == packet.fields.size();
      if (last != (tab == std::string_view::npos)) Bad("packed rows: every row must hold one cell per field");
      const std::size_t end = last ? line.size() : tab;
      const std::string_view cell = line.substr(from, end - from);
      if (NumericField(packet.fields[i].type)) {
        double d = 0;
        const auto [p, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), d);
        // from_chars must consume the whole cell and give a finite value: an empty cell, "12x" and
        // "inf" all fail.
        if (ec != std::errc() || p != cell.data() + cell.size() || !std::isfinite(d))
          Bad("packed rows: a numeric cell is not a number");
        cells.emplace_back(d);
      } else {
        std::string cell_text(cell);
        if (packet.fields[i].type != FieldType::Bytes && !::text::utf8::IsValid(cell_text))
          Bad("packed rows: a text is not valid UTF-8");
        cells.emplace_back(std::move(cell_text));
      }
      // Steps past the TAB; after the last field this lands one past the line's end and is not
      // read again.
      from = end + 1;
    }
    packet.rows.push_back(std::move(cells));
  }
  if (static_cast<double>(packet.rows.size()) != count) Bad("packed rows: the count does not match the rows");
}

// Depth grows with each nested array; more than 16 levels are refused so the recursion over the
// body stays bounded.
Variant DecodeValue(const json& j, int depth = 0) {
  if (depth > 16) Bad("values nest too deeply");
  const std::string kind = Text(Member(j, "kind"), "kind");
  if (kind == "null") return {};
  if (kind == "string") return Text(Member(j, "value"), "a string value");
  if (kind == "double") return Number(Member(j, "value"), "a double value");
  if (kind == "date") return DateTime{Number(Member(j, "value"), "a date value")};
  if (kind == "array") {
    const json& items = Member(j, "items");
    if (!items.is_array()) Bad("items must be an array");
    VariantArray values;
    for (const json& item : items) values.push_back(DecodeValue(item, depth + 1));
    return values;
  }
  if (kind == "packet") {
    DataPacket packet;
    const json& fields = Member(j, "fields");
    if (!fields.is_array()) Bad("fields must be an array");
    for (const json& f : fields) {
      FieldDef def;
      def.name = Text(Member(f, "name"), "a field name");
      try {
        def.type = FieldTypeFromName(Text(Member(f, "type"), "a field type"));
      } catch (const std::invalid_argument& e) {
        Bad(e.what());
      }
      // The size is truncated toward zero: 10.7 gives 10.
      def.size = static_cast<int>(Number(Member(f, "size"), "a field size"));
      packet.fields.push_back(std::move(def));
    }
    // A packet holding "packed" is read from that block alone, with its "count" required; only
    // without it is "rows" required.
    if (j.contains("packed")) {
      UnpackRows(Text(j["packed"], "packed rows"), Number(Member(j, "count"), "the count of packed rows"),
                 packet);
      return packet;
    }
    const json& rows = Member(j, "rows");
    if (!rows.is_array()) Bad("rows must be an array");
    for (const json& r : rows) {
      if (!r.is_array() || r.size() != packet.fields.size()) Bad("every row must hold one cell per field");
      std::vector<Cell> cells;
      cells.reserve(r.size());
      for (std::size_t i = 0; i < r.size(); ++i) cells.push_back(DecodeCell(r[i], packet.fields[i].type));
      packet.rows.push_back(std::move(cells));
    }
    return packet;
  }
  Bad("unknown value kind '" + kind + "'");
}

// Any parse failure becomes a ProtocolError carrying the library's message.
json Parse(const std::string& body) {
  try {
    return json::parse(body);
  } catch (const json::exception& e) {
    // Malformed text, bytes that are no UTF-8 and numbers out of range alike.
    Bad(std::string("the body is not JSON: ") + e.what());
  }
}

// The kinds DecodeReply matches names against; a name not among them reads as ServerFailure.
const ErrorKind kKinds[] = {ErrorKind::BadRequest,   ErrorKind::UnknownServer,    ErrorKind::UnknownMethod,
                            ErrorKind::BadArguments, ErrorKind::TooLarge,         ErrorKind::ServerFailure,
                            ErrorKind::NotFound,     ErrorKind::MethodNotAllowed, ErrorKind::Timeout,
                            ErrorKind::Unavailable,  ErrorKind::Unauthenticated,  ErrorKind::Forbidden};

}  // namespace

// The names written into error bodies; the final return covers a value outside the enum.
const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::BadRequest: return "bad-request";
    case ErrorKind::UnknownServer: return "unknown-server";
    case ErrorKind::UnknownMethod: return "unknown-method";
    case ErrorKind::BadArguments: return "bad-arguments";
    case ErrorKind::TooLarge: return "too-large";
    case ErrorKind::ServerFailure: return "server-failure";
    case ErrorKind::NotFound: return "not-found";
    case ErrorKind::MethodNotAllowed: return "method-not-allowed";
    case ErrorKind::Timeout: return "timeout";
    case ErrorKind::Unavailable: return "unavailable";
    case ErrorKind::Unauthenticated: return "unauthenticated";
    case ErrorKind::Forbidden: return "forbidden";
  }
  return "server-failure";
}

// The HTTP status for each kind; the final return covers a value outside the enum.
int ErrorStatus(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::BadRequest:
    case ErrorKind::BadArguments: return 400;
    case ErrorKind::UnknownServer:
    case ErrorKind::UnknownMethod:
    case ErrorKind::NotFound: return 404;
    case ErrorKind::MethodNotAllowed: return 405;
    case ErrorKind::Timeout: return 408;
    case ErrorKind::TooLarge: return 413;
    case ErrorKind::ServerFailure: return 500;
    case ErrorKind::Unavailable: return 503;
    case ErrorKind::Unauthenticated: return 401;
    case ErrorKind::Forbidden: return 403;
  }
  return 500;
}

// Arguments always go out with plain rows, so a packed packet in a request is unpacked. WriteValue
// ends every value with '}', so popping it and appending the flag puts byref inside the value's
// own object, e.g. {"kind":"double","value":3,"byref":true}.
std::string EncodeRequest(const CallRequest& request) {
  std::string out = R"({"server":)";
  WriteString(out, request.server);
  out += R"(,"method":)";
  WriteString(out, request.method);
  out += R"(,"args":[)";
  for (std::size_t i = 0; i < request.arguments.size(); ++i) {
    if (i) out += ',';
    WriteValue(out, request.arguments[i].value, RowEncoding::Plain);
    if (request.arguments[i].by_reference) {
      out.pop_back();
      out += R"(,"byref":true})";
    }
  }
  out += "]}";
  return out;
}

// DecodeValue ignores members it does not know, so "byref" can sit beside "kind"; when it is
// absent the argument is by value.
CallRequest DecodeRequest(const std::string& body) {
  const json j = Parse(body);
  CallRequest request;
  request.server = Text(Member(j, "server"), "server");
  request.method = Text(Member(j, "method"), "method");
  const json& args = Member(j, "args");
  if (!args.is_array()) Bad("args must be an array");
  for (const json& a : args) {
    Argument argument{DecodeValue(a), false};
    if (const auto it = a.find("byref"); it != a.end()) {
      if (!it->is_boolean()) Bad("byref must be true or false");
      argument.by_reference = it->get<bool>();
    }
    request.arguments.push_back(std::move(argument));
  }
  return request;
}

// Packs a packet's rows into its own block and drops the plain rows, so later writes under Packed
// only copy the block. A packet already packed or not packable is left as it is.
void PackRowsAhead(DataPacket& packet) {
  if (packet.packed || !Packable(packet)) return;
  auto packed = std::make_shared<PackedRows>();
  packed->count = packet.rows.size();
  AppendPackedRows(packed->text, packet);
  packet.rows = {};
  packet.packed = std::move(packed);
}

namespace {
// Rows gathered before they are deflated: a slice large enough that
// deflating it is not called for every row.
constexpr std::size_t kRowSlice = 1 << 16;
}  // namespace

// The deflated block is guessed at a quarter of the hinted size.
RowPacker::RowPacker(const std::vector<FieldDef>& fields, std::size_t size_hint) : fields_(fields) {
  text_.reserve(kRowSlice + 4096);
  packed_.reserve(size_hint / 4);
}

RowPacker::~RowPacker() = default;

// Appends one row to the current slice, checking each cell against its field: a number only in a
// numeric field and only finite, a text only in another field, without TAB or LF, and valid UTF-8
// unless the field is Bytes. A wrong cell count is refused before anything is written; a refused
// cell cuts the slice back to row_start, so earlier rows and count_ stay as they were.
bool RowPacker::Add(std::initializer_list<CellView> cells) {
  if (cells.size() != fields_.size()) return false;
  const std::size_t row_start = text_.size();
  const auto refuse = [&] {
    text_.resize(row_start);
    return false;
  };
  std::size_t i = 0;
  for (const CellView& cell : cells) {
    if (i) text_ += '\t';
    const FieldType type = fields_[i++].type;
    if (const auto* number = std::get_if<double>(&cell)) {
      if (!NumericField(type) || !std::isfinite(*number)) return refuse();
      char buffer[64];
      text_.append(buffer, NumberText(*number, buffer));
    } else {
      const std::string_view text = std::get<std::string_view>(cell);
      if (NumericField(type) || !TextPacks(text) ||
          (type != FieldType::Bytes && !::text::utf8::IsValid(text)))
        return refuse();
      text_ += text;
    }
  }
  text_ += '\n';
  ++count_;
  // Once the slice reaches 64 KiB it is deflated into packed_ and cleared.
  if (text_.size() >= kRowSlice) Deflate();
  return true;
}

void RowPacker::Deflate() {
  // The packer is made with the first slice, so that a packer finished and
  // left holds no deflate stream.
  if (!packer_) packer_ = std::make_unique<JoinedLinesPacker>(packed_);
  packer_->Add(text_);
  text_.clear();
}

// With no rows it returns nullptr and changes nothing. Otherwise the last slice is deflated, the
// block finished and every member reset, so the same RowPacker can start another packet.
std::shared_ptr<const PackedRows> RowPacker::Finish() {
  if (count_ == 0) return nullptr;
  Deflate();
  packer_->Finish();
  packer_.reset();
  auto packed = std::make_shared<PackedRows>();
  packed->count = count_;
  packed->text = std::move(packed_);
  text_ = {};
  packed_ = {};
  count_ = 0;
  return packed;
}

// The result and every by-reference value use the same row encoding; each by-reference entry
// carries the index of its argument.
std::string EncodeReply(const CallReply& reply, RowEncoding rows) {
  std::string out = R"({"result":)";
  WriteValue(out, reply.result, rows);
  out += R"(,"byref":[)";
  for (std::size_t i = 0; i < reply.by_reference.size(); ++i) {
    if (i) out += ',';
    out += R"({"index":)" + std::to_string(reply.by_reference[i].first) + R"(,"value":)";
    WriteValue(out, reply.by_reference[i].second, rows);
    out += '}';
  }
  out += "]}";
  return out;
}

// The message shows bytes that are not UTF-8 as \xHH instead of refusing them, so an error with
// such bytes can still be sent.
std::string EncodeError(const CallError& error) {
  std::string out = R"({"error":{"kind":")";
  out += ErrorKindName(error.kind);
  out += R"(","message":)";
  WriteString(out, error.message, ::text::NonUtf8::ShowAsHex);
  out += "}}";
  return out;
}

// An object holding "error" is read as an error whatever else it holds; otherwise "result" is
// required and "byref" is optional.
std::variant<CallReply, CallError> DecodeReply(const std::string& body) {
  const json j = Parse(body);
  if (j.is_object() && j.contains("error")) {
    const json& e = j["error"];
    CallError error;
    error.message = Text(Member(e, "message"), "an error message");
    const std::string kind = Text(Member(e, "kind"), "an error kind");
    error.kind = ErrorKind::ServerFailure;
    for (ErrorKind k : kKinds) {
      if (kind == ErrorKindName(k)) error.kind = k;
    }
    return error;
  }
  CallReply reply;
  reply.result = DecodeValue(Member(j, "result"));
  if (const auto it = j.find("byref"); it != j.end()) {
    if (!it->is_array()) Bad("byref must be an array");
    for (const json& b : *it) {
      const double index = Number(Member(b, "index"), "a byref index");
      // The index must be whole and not negative: 2.0 is taken as 2, while 1.5 and -1 are refused.
      if (index < 0 || index != std::floor(index)) Bad("a byref index must be a whole number");
      reply.by_reference.emplace_back(static_cast<std::size_t>(index), DecodeValue(Member(b, "value")));
    }
  }
  return reply;
}

// free_builds is written only when a value is given.
std::string EncodeServerInfo(const std::string& server, const std::vector<std::string>& methods,
                             std::optional<int> free_builds) {
  std::string out = R"({"server":)";
  WriteString(out, server, ::text::NonUtf8::ShowAsHex);
  out += R"(,"methods":[)";
  for (std::size_t i = 0; i < methods.size(); ++i) {
    if (i) out += ',';
    WriteString(out, methods[i], ::text::NonUtf8::ShowAsHex);
  }
  out += "]";
  if (free_builds) out += R"(,"free_builds":)" + std::to_string(*free_builds);
  out += "}";
  return out;
}

std::string DecodeServerInfo(const std::string& body) {
  return Text(Member(Parse(body), "server"), "server");
}

// A body that is not an object or lacks free_builds gives nullopt; a free_builds that is not a
// finite number throws, as does a body that is not JSON.
std::optional<int> DecodeFreeBuilds(const std::string& body) {
  const json info = Parse(body);
  if (!info.is_object() || !info.contains("free_builds")) return std::nullopt;
  return static_cast<int>(Number(info["free_builds"], "free_builds"));
}

}  // namespace wire
