#pragma once
// The corrections of the parties of documents already in the tables
// (docs/protocol.md, "Correcting a document's party"), for an export the
// rules refused:
//   POST /v1/correcoes/pendentes?company=C&registration=R&from=D&to=D
//        the documents of the period the export would refuse for their
//        party, with what a correction needs;
//   POST /v1/correcoes?company=C&registration=R
//        the body a CSV chave;campo;valor;motivo, each judged by the
//        export's rules and kept, all or none, made by the caller.
#include <functional>
#include <string>

#include "server/db/session_pool.h"
#include "server/http/http_front.h"
#include "server/rpc/methods.h"

namespace server {

void ServePendingCorrections(SessionPool& sessions, const http::Request& request,
                             const http::Respond& respond,
                             const std::function<void(const std::string&)>& log);
void ServeStoredCorrections(SessionPool& sessions, const http::Request& request, const http::Respond& respond,
                            const CallerInfo& who, const std::function<void(const std::string&)>& log);

}  // namespace server
