#include "server/rpc/page_lines.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "lib/wire/rpc.h"

namespace server {

wire::DataPacket LinePacket() {
  return {{{"NRSEQARQMAG", wire::FieldType::String, 10},
           {"NRORDREGARQ", wire::FieldType::String, 10},
           {"DSREGARQMAG", wire::FieldType::Bytes, 4000},
           {"SQUENCIAL", wire::FieldType::Float, 0}},
          {},
          nullptr};
}

wire::DataPacket PageLines(RequestStore& store, const StoredRequest& stored, std::int64_t first,
                           std::int64_t last) {
  wire::DataPacket lines = LinePacket();
  const std::string sequence = std::to_string(stored.sequence);
  // A row of cells made for each line, only to be packed, cost about 3% of
  // a 1,000,000-line export's processor time: the lines go straight into
  // the packed text instead, with room for those stored of the ones asked
  // (a register line and its three cells of numbers take under 160 bytes).
  const std::int64_t held =
      std::max<std::int64_t>(0, std::min(last, stored.lines) - std::max<std::int64_t>(first, 1) + 1);
  wire::RowPacker packer(lines.fields, static_cast<std::size_t>(held) * 160);
  bool packable = true;
  store.Page(stored, first, last, [&](std::int64_t number, std::string_view line) {
    if (!packable) return;
    char digits[24];
    const std::string_view number_text(digits,
                                       std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    packable = packer.Add({sequence, number_text, line, static_cast<double>(number)});
  });
  if (packable) {
    lines.packed = packer.Finish();
    return lines;
  }
  // Read again as rows, which travel as they are.
  store.Page(stored, first, last, [&](std::int64_t number, std::string_view line) {
    lines.rows.push_back({sequence, std::to_string(number), std::string(line), static_cast<double>(number)});
  });
  return lines;
}

}  // namespace server
