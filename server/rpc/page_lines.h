#pragma once
// A page of an exported file as GetRegistro answers it: the packet of its
// lines, one row per line (the request, the line's number as text, the line,
// the line's number).
#include <cstdint>

#include "lib/wire/data_packet.h"
#include "server/store/request_store.h"

namespace server {

// The packet of a page without lines (a refusal, a status).
wire::DataPacket LinePacket();

// The lines first..last of a stored request, as far as they are stored.
// Packed as they are read, as a reply would pack them; a page that cannot
// travel packed (a line holding a TAB) comes as rows.
wire::DataPacket PageLines(RequestStore& store, const StoredRequest& stored, std::int64_t first,
                           std::int64_t last);

}  // namespace server
