/*
 * Answers GetRegistro, the paged export. The constructor checks the arguments and the page range.
 * Run then takes one of two paths. The first-page path checks the request, begins a stored request
 * and builds the whole file into the store. The next-page path finds the request by its key and
 * waits for the lines asked for. Both paths end in Page, which reads the range from the store or
 * from a page prepared ahead. During a build the first page may go early through early_ once the
 * documents pass; failures after that are stored for later pages to report.
 */
#include "server/rpc/get_registro.h"

#include <cmath>
#include <future>
#include <thread>

#include "server/builder/field_format.h"
#include "server/rpc/build_gate.h"
#include "server/rpc/call_checks.h"
#include "server/rpc/file_request_check.h"
#include "server/rpc/page_lines.h"

namespace server {

// A first page's build: where the log says it is, and what the documents'
// rules found so far.
struct GetRegistroCall::Build {
  const FileRequest& file;
  FileBuilder& builder;
  // This is the log's prefix, set to "GetRegistro: company C, registration R".
  std::string where;
  bool answered = false;
  // These two flags are atomic because the std::async audit writes them while the build's
  // callbacks read them.
  std::atomic<bool> documents_passed{false};
  std::atomic<bool> documents_refuse{false};
};

GetRegistroCall::GetRegistroCall(Mag04200& server, const std::vector<wire::Argument>& args,
                                 const CallerInfo& who, const Mag04200::EarlyReply& early)
    : server_(server), args_(args), who_(who), early_(early) {
  std::vector<Spec> specs;
  for (const auto& spec : wire::RegistroArguments())
    specs.push_back({spec.name, spec.kind, spec.by_reference});
  Check(wire::kGetRegistro, args, specs);
  call_ = wire::DecodeRegistro(args);
  if (call_.first_page != "S" && call_.first_page != "N")
    BadArguments("GetRegistro: the first-page flag is \"S\" or \"N\"");
  start_ = call_.start;
  end_ = call_.end;
  const double max_page = static_cast<double>(server_.config_.max_page);
  // The range arrives as doubles, so both ends must be finite and whole, and end minus start must
  // be at most max_page; with max_page 100000, start 0 and end 100000 pass, while end 100001
  // fails. The 1e15 bound keeps end well inside the whole numbers a double holds exactly, so the
  // int64 casts later are exact.
  if (!std::isfinite(start_) || !std::isfinite(end_) || start_ < 0 || end_ < start_ ||
      start_ != std::floor(start_) || end_ != std::floor(end_) || end_ - start_ > max_page || end_ > 1e15) {
    BadArguments("GetRegistro: the page range must be whole numbers 0 <= start <= end, at most " +
                 std::to_string(server_.config_.max_page) + " lines");
  }
  key_ = call_.key;
}

wire::CallReply GetRegistroCall::Answer(const std::string& status, wire::DataPacket lines,
                                        const std::string& more) {
  // The output directory is the caller's own when it has one, and otherwise the configured one.
  reply_.result =
      wire::VariantArray{status, std::move(lines),
                         who_.directory.empty() ? server_.config_.output_dir : who_.directory, more, key_};
  // The by-reference arguments go back as follows: mask and states as received, the key (which a
  // first page replaces with its new request's key), and the page bounds.
  reply_.by_reference = {{wire::kMaskArg, args_[wire::kMaskArg].value},
                         {wire::kStatesArg, args_[wire::kStatesArg].value},
                         {wire::kKeyArg, key_},
                         {wire::kPageStartArg, start_},
                         {wire::kPageEndArg, end_}};
  return reply_;
}

wire::CallReply GetRegistroCall::Run() {
  try {
    auto session = server_.sessions_.Acquire();
    RequestStore store(*session);
    std::optional<StoredRequest> request;
    // A first page that has already ended returns its reply here: a refusal, a full store, an
    // early answer, or a failure answered with a status. Otherwise request has been set, and Page
    // reads it.
    if (call_.first_page == "S") {
      if (auto ended = FirstPage(*session, store, request)) return *ended;
    } else {
      request = NextPage(*session, store);
    }
    return Page(store, *request);
  } catch (const sql::DatabaseError& e) {
    throw MethodError(wire::ErrorKind::ServerFailure, DatabaseFailure("GetRegistro", server_.log, e));
  } catch (const FieldOverflow& e) {
    throw MethodError(wire::ErrorKind::ServerFailure,
                      std::string("um valor não cabe no leiaute: ") + e.what());
  }
}

std::optional<wire::CallReply> GetRegistroCall::FirstPage(sql::Session& session, RequestStore& store,
                                                          std::optional<StoredRequest>& request) {
  const auto& log = server_.log;
  auto checked = CheckFileRequest(session, call_);
  if (const auto* refusal = std::get_if<Refusal>(&checked)) {
    if (log && !refusal->detail.empty()) log("GetRegistro: " + refusal->status + ": " + refusal->detail);
    return Answer(refusal->status, LinePacket(), "N");
  }
  const FileRequest& file = std::get<FileRequest>(checked);
  // Expire runs with the TTL before StoredLines, so the limit is checked against the store as it
  // stands after expiry.
  store.Expire(Now(), server_.config_.request_ttl);
  // The test is >=, so a store holding exactly max_stored_lines starts no new file.
  if (const std::int64_t stored = store.StoredLines(); stored >= server_.config_.max_stored_lines)
    return Answer(Mag04200::StoreFullStatus(stored, server_.config_.max_stored_lines), LinePacket(), "N");
  return BuildFile(store, file, request);
}

std::optional<wire::CallReply> GetRegistroCall::BuildFile(RequestStore& store, const FileRequest& file,
                                                          std::optional<StoredRequest>& request) {
  const auto& log = server_.log;
  const ServerConfig& config = server_.config_;
  // The build reads through a session of its own while the store writes
  // the blocks: the reads see one snapshot of the data and hold no lock
  // that other exports wait for.
  auto reader = server_.sessions_.Acquire();
  FileBuilder builder = server_.Builder(*reader);
  Build build{file, builder, "GetRegistro: company " + file.company + ", registration " + file.registration};
  // The audit beside the build reads every item again: on two processors
  // with two build threads it made a 1,000,000-line export a third slower,
  // so it runs only where the build leaves a processor free.
  std::future<void> audit;
  // The audit runs only when an early answer is possible and more processors are reported than
  // build_threads. With build_threads 0 any reported count qualifies, but a count of 0 (unknown)
  // never does.
  if (early_ && static_cast<int>(std::thread::hardware_concurrency()) > config.build_threads) {
    // The lambda captures build and file by reference. The future is declared after build and its
    // destructor waits for the std::async task, so the task ends before build goes away.
    audit = std::async(std::launch::async, [&] {
      try {
        auto own = server_.sessions_.Acquire();
        // No problems marks the documents passed. Any problem sets documents_refuse instead, and
        // that blocks an early answer even after the build sets documents_passed.
        if (FileBuilder(*own, config.encoding).Problems(file).empty()) {
          build.documents_passed = true;
        } else {
          build.documents_refuse = true;
        }
      } catch (const std::exception& e) {
        if (log) log(build.where + ": the documents could not be audited: " + e.what());
      }
    });
  }
  // The request is begun before the build so that an early answer already carries the key for the
  // next pages.
  request = store.Begin(Now(), who_.user,
                        wire::EncodeRequest({kServerName, wire::kGetRegistro, wire::EncodeRegistro(call_)}));
  key_ = request->key;
  // The first page goes as soon as its lines are in and the documents passed.
  const auto answer_early = [&](std::int64_t lines) {
    // An early answer is sent only once, and only when early_ is set and at least end_ lines are
    // stored. For example, with end_ 500, a block ending at 480 lines waits and one ending at 520
    // answers.
    if (build.answered || !early_ || lines < static_cast<std::int64_t>(end_)) return;
    if (!build.documents_passed || build.documents_refuse) return;
    // The copy's line count is set to the lines stored so far, so the page is read against what is
    // actually in the store.
    StoredRequest so_far = *request;
    so_far.lines = lines;
    early_(Answer("OK", ReadPage(store, so_far), "S"));
    build.answered = true;
  };
  // After every block stored. A server with a build gate (tests) holds the
  // build once the first page's lines are in, answering it there when the
  // documents pass, until the gate opens.
  bool held = false;
  const auto stored = [&](std::int64_t lines) {
    answer_early(lines);
    // The build is held at most once, on the first block that reaches end_; without a gate this
    // returns at once.
    if (held || config.build_gate.empty() || lines < static_cast<std::int64_t>(end_)) return;
    held = true;
    HoldAtBuildGate(
        config.build_gate, [&] { answer_early(lines); }, [&] { return store.Dropped(*request); });
  };
  try {
    store.Fill(
        *request, [&](LineSink& out) { builder.Build(file, out, [&] { build.documents_passed = true; }); },
        stored);
  } catch (...) {
    // BuildFailed rethrows the exception in flight so it can tell the kinds of failure apart.
    return BuildFailed(build, store, *request);
  }
  // Only a completed build is recorded in the audit.
  server_.Audit(who_, "exportacao",
                "empresa " + file.company + ", inscrição " + file.registration +
                    (file.substitute.empty() ? "" : ", substituto " + file.substitute) + ", período " +
                    file.first_day + " a " + file.last_day + ", arquivo " + call_.file_name + ", " +
                    std::to_string(request->lines) + " linhas");
  if (log) {
    for (const std::string& warning : builder.Warnings(file)) log(build.where + ": " + warning);
  }
  // An answered first page already went out through early_, so an empty reply is returned here.
  // nullopt tells Run to send the first page from the finished store.
  if (build.answered) return wire::CallReply{};
  return std::nullopt;
}

wire::CallReply GetRegistroCall::BuildFailed(Build& build, RequestStore& store, StoredRequest& request) {
  const auto& log = server_.log;
  // What a failure after the first page has gone leaves for the pages
  // still to be asked, which answer it as an error.
  const auto failed_after_answer = [&](const std::string& why) {
    if (log) log(build.where + ": the build stopped after the first page: " + why);
    try {
      store.Fail(request, why);
    } catch (const std::exception& e) {
      if (log) log(build.where + ": the failure could not be stored: " + e.what());
    }
    return wire::CallReply{};
  };
  try {
    // The bare throw rethrows the exception being handled, so BuildFailed must be called only from
    // inside a catch block.
    throw;
  } catch (const FileRefused& e) {
    if (log) {
      log(build.where + ": file refused: " + e.what());
      try {
        // The problems are listed only for the log. A failure to list them is logged as well, and
        // the refusal still reaches the user.
        for (const std::string& problem : build.builder.Problems(build.file))
          log(build.where + ": " + problem);
      } catch (const std::exception& listing) {
        log(build.where + ": the documents could not be listed: " + listing.what());
      }
    }
    if (build.answered) return failed_after_answer(e.what());
    // A refusal before any answer finishes the request and clears the key. The refusal's text is
    // answered as the status, with no lines and no further pages.
    store.Finish(request);
    key_.clear();
    return Answer(e.what(), LinePacket(), "N");
  } catch (const RequestDropped&) {
    if (log)
      log(build.where + ": export " + std::to_string(request.sequence) + " dropped while it was built");
    // If the first page was already answered, the screen is told nothing more. Before an answer,
    // the user is told the export was cancelled.
    if (build.answered) return {};
    throw MethodError(wire::ErrorKind::ServerFailure, "A exportação foi cancelada enquanto era gerada.");
  } catch (const sql::DatabaseError& e) {
    if (build.answered) return failed_after_answer(DatabaseFailure("GetRegistro", log, e));
    // Other failures before an answer forget the stored request and rethrow, so that Run turns
    // database and layout errors into MethodError.
    server_.Forget(store, request);
    throw;
  } catch (const FieldOverflow& e) {
    if (build.answered) return failed_after_answer(std::string("um valor não cabe no leiaute: ") + e.what());
    server_.Forget(store, request);
    throw;
  } catch (const std::exception& e) {
    if (build.answered) return failed_after_answer(e.what());
    server_.Forget(store, request);
    throw;
  }
}

StoredRequest GetRegistroCall::NextPage(sql::Session& session, RequestStore& store) {
  const auto request = store.Find(key_, Now());
  // The message covers an expired key as well as an unknown one.
  if (!request) BadArguments("GetRegistro: the continuation key '" + key_ + "' is unknown or has expired");
  return server_.AwaitLines(session, store, *request, static_cast<std::int64_t>(end_));
}

wire::DataPacket GetRegistroCall::ReadPage(RequestStore& store, const StoredRequest& request) const {
  return PageLines(store, request, static_cast<std::int64_t>(start_), static_cast<std::int64_t>(end_));
}

wire::CallReply GetRegistroCall::Page(RequestStore& store, const StoredRequest& request) {
  const auto start = static_cast<std::int64_t>(start_), end = static_cast<std::int64_t>(end_);
  std::optional<wire::DataPacket> lines;
  // A page made ahead is used only for the later pages of a finished build.
  if (call_.first_page == "N" && request.built) {
    lines = server_.ahead_.Take(key_, start, end);
    // Made ahead from the same stored lines, it holds every line asked
    // for; anything else is made again.
    const std::int64_t from = std::max<std::int64_t>(start, 1);
    const std::int64_t to = std::min(end, request.lines);
    // Lines count from 1, so the expected count spans max(start,1) to min(end, lines). For
    // example, start 0 and end 100 of a 60-line file expect 60 lines, and a range wholly past the
    // end expects 0.
    const std::size_t expected = to >= from ? static_cast<std::size_t>(to - from + 1) : 0;
    // A packed page is counted by its count field and a plain page by its rows. On a mismatch the
    // ahead page is dropped and the range is read from the store.
    if (lines && (lines->packed ? lines->packed->count : lines->rows.size()) != expected) lines.reset();
  }
  if (!lines) lines = ReadPage(store, request);
  // More pages follow while the build is unfinished or lines remain past end. The last page
  // finishes the request; otherwise, once the build is done, the next page is prepared ahead from
  // this page's bounds.
  const bool more = !request.built || request.lines > end;
  if (!more) {
    store.Finish(request);
  } else if (request.built) {
    server_.MakeNextAhead(request, start, end);
  }
  return Answer("OK", std::move(*lines), more ? "S" : "N");
}

}  // namespace server
