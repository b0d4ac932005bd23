#pragma once
// GetRegistro, the server's busiest door: one call, in three parts.
//
// - The first page ("S"): the request is checked (a refusal is the status
//   word of the reply), the store's room is checked, and the file is built
//   into the store. The page can go before the build ends (EarlyReply),
//   once the rules that refuse a file for its documents have found nothing:
//   the build of register 50 says so as it ends, and where a processor is
//   free an audit beside the build may say so sooner. After that the build
//   goes on, and what it ends with is only logged or kept for the pages
//   still to be asked.
// - A next page ("N"): the request of the continuation key, once its lines
//   up to the page's end are stored (or taken over and built here when its
//   server died).
// - The page itself: made ahead while the client wrote the previous one, or
//   read now; the request is forgotten after its last page, and the page
//   after this one is made ahead.
// A failure is a reply's status word where the screen shows it (a refused
// file), a MethodError where it is the call's (a cancelled build, a
// database failure), and after an early first page a failure kept for the
// next pages.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "lib/wire/registro_call.h"
#include "server/builder/file_builder.h"
#include "server/rpc/methods.h"
#include "server/store/request_store.h"

namespace server {

class GetRegistroCall {
 public:
  // Checks the arguments; throws MethodError (BadArguments).
  GetRegistroCall(Mag04200& server, const std::vector<wire::Argument>& args, const CallerInfo& who,
                  const Mag04200::EarlyReply& early);
  // Throws MethodError.
  wire::CallReply Run();

 private:
  struct Build;
  wire::CallReply Answer(const std::string& status, wire::DataPacket lines, const std::string& more);
  // A reply when the first page ends the call before its page is read
  // (refused, answered early); otherwise the request, built.
  std::optional<wire::CallReply> FirstPage(sql::Session& session, RequestStore& store,
                                           std::optional<StoredRequest>& request);
  std::optional<wire::CallReply> BuildFile(RequestStore& store, const FileRequest& file,
                                           std::optional<StoredRequest>& request);
  // What a failed build answers, from inside the handler of its exception.
  wire::CallReply BuildFailed(Build& build, RequestStore& store, StoredRequest& request);
  StoredRequest NextPage(sql::Session& session, RequestStore& store);
  wire::CallReply Page(RequestStore& store, const StoredRequest& request);
  wire::DataPacket ReadPage(RequestStore& store, const StoredRequest& request) const;

  Mag04200& server_;
  const std::vector<wire::Argument>& args_;
  const CallerInfo& who_;
  const Mag04200::EarlyReply& early_;
  wire::RegistroRequest call_;
  double start_ = 0, end_ = 0;  // as the call gives them, and its reply echoes them
  std::string key_;
  wire::CallReply reply_;
};

}  // namespace server
