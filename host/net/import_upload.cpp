/*
 * Uploads files to the server's import endpoint and reads its answer as it arrives: one line per
 * file, then a summary. Send streams one file from disk and SendTogether streams several as one
 * stored zip. Both go through SendBody, which builds the POST, feeds the body in chunks, splits
 * the reply on newlines and hands each file line to on_line. Cancel may be called from another
 * thread: it sets a flag that each step checks, then stops the client. ZipEntries reads a zip's
 * entry count from its end record.
 */
#include "host/net/import_upload.h"

#include <atomic>
#include <fstream>
#include <mutex>

#include "host/components/host_settings.h"
#include "host/components/net_connection.h"
#include "host/net/credentials.h"
#include "host/net/http_client.h"
#include "lib/wire/rpc.h"

namespace net {
namespace {

// Company, registration, shown name and kind ("magnetic" or "documents") are always sent. notes
// goes only with a magnetic import, and book and correcoes only when not empty.
std::string Target(const std::string& shown, const ImportTarget& t) {
  std::string target = "/v1/import?company=" + QueryEncoded(t.company) +
                       "&registration=" + QueryEncoded(t.registration) + "&file=" + QueryEncoded(shown) +
                       "&kind=" + (t.magnetic ? "magnetic" : "documents");
  if (!t.book.empty()) target += "&book=" + QueryEncoded(t.book);
  if (t.magnetic && t.notes) target += "&notes=1";
  if (!t.corrections.empty()) target += "&correcoes=" + QueryEncoded(t.corrections);
  return target;
}

// Reads two bytes as a little-endian number: 0x34 then 0x12 gives 0x1234.
std::uint16_t Little16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

struct ImportUpload::Impl {
  std::mutex mutex;  // guards the client against Cancel
  std::unique_ptr<httplib::Client> client;
  // Set by Cancel and read by SendBody, its body provider and its receiver, from whichever thread
  // each runs on.
  std::atomic<bool> cancelled{false};
  std::string where;
};

// The read and write timeouts are 600 s each, the same 600 s that SendBody passes to Describe.
ImportUpload::ImportUpload() : impl_(std::make_unique<Impl>()) {
  // An import has no deadline as a whole: the server answers a line per
  // file as it goes.
  impl_->client = OpenServerClient(
      {std::chrono::seconds(5), std::chrono::seconds(600), std::chrono::seconds(600)}, impl_->where);
}

ImportUpload::~ImportUpload() = default;

void ImportUpload::Cancel() {
  // The flag goes up before the stop, so the provider and the receiver give up on their next call
  // even if no request is in flight to cut.
  impl_->cancelled = true;
  std::lock_guard lock(impl_->mutex);
  impl_->client->stop();
}

wire::ImportSummaryLine ImportUpload::Send(const std::string& path, const std::string& shown,
                                           const ImportTarget& target,
                                           const std::function<void(const wire::ImportFileLine&)>& on_line) {
  // The stream is held by a shared_ptr so that it lives as long as the body callback that captures
  // it, whatever copies of that callback are made.
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (!*file) throw comp::EServerError("não foi possível ler o arquivo " + path);
  file->seekg(0, std::ios::end);
  // The size found by seeking to the end becomes the request's Content-Length.
  const auto size = static_cast<std::uint64_t>(file->tellg());
  file->seekg(0);
  return SendBody(
      size,
      [file](std::size_t offset, char* out, std::size_t room) -> std::size_t {
        // Each read seeks to the offset asked for, so the bytes sent depend only on the offset and
        // not on earlier reads.
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(out, static_cast<std::streamsize>(room));
        return static_cast<std::size_t>(file->gcount());
      },
      shown, target, on_line);
}

wire::ImportSummaryLine ImportUpload::SendTogether(
    std::vector<wire::ZipMember> files, const std::string& shown, const ImportTarget& target,
    const std::function<void(const wire::ImportFileLine&)>& on_line) {
  if (impl_->cancelled) throw comp::EServerError("Importação interrompida.");
  std::shared_ptr<wire::StoredZip> archive;
  try {
    // A runtime_error from building the archive is passed on as comp::EServerError with its words.
    archive = std::make_shared<wire::StoredZip>(std::move(files));
  } catch (const std::runtime_error& e) {
    throw comp::EServerError(e.what());
  }
  // The archive ignores the offset and gives its bytes in sequence through Next, so this body can
  // only be read once, from start to end.
  return SendBody(
      archive->Size(),
      [archive](std::size_t, char* out, std::size_t room) { return archive->Next(out, room); }, shown, target,
      on_line);
}

wire::ImportSummaryLine ImportUpload::SendBody(
    std::uint64_t size, Body body, const std::string& shown, const ImportTarget& target,
    const std::function<void(const wire::ImportFileLine&)>& on_line) {
  // A stop asked before the request is on the wire: the client has nothing
  // to cut yet.
  if (impl_->cancelled) throw comp::EServerError("Importação interrompida.");
  UseSessionCredentials(*impl_->client);

  httplib::Request request;
  request.method = "POST";
  request.path = Target(shown, target);
  request.headers.emplace("Content-Type", "application/octet-stream");
  // The size is declared up front, so the provider must deliver exactly that many bytes.
  request.content_length_ = static_cast<std::size_t>(size);
  std::string read_error;
  // Returning false ends the send. That happens on a cancel, on a body that yields no bytes before
  // the length is reached, or on a read error, whose words are kept to be thrown after send
  // returns.
  request.content_provider_ = [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    if (impl_->cancelled) return false;
    char buffer[65536];
    try {
      // At most 64 KiB per call: a request for 100000 bytes is answered with 65536.
      const std::size_t read = body(offset, buffer, std::min(length, sizeof buffer));
      return read > 0 && sink.write(buffer, read);
    } catch (const std::runtime_error& e) {
      read_error = e.what();
      return false;
    }
  };
  int status = 0;
  // Records the status before any body arrives, so the receiver knows whether it holds answer
  // lines or a refusal.
  request.response_handler = [&](const httplib::Response& response) {
    status = response.status;
    return true;
  };
  std::string pending;  // the bytes of a line not yet complete, or a refusal's body
  std::optional<wire::ImportSummaryLine> summary;
  std::string bad_line;
  request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
    pending.append(data, length);
    // A non-200 body is only collected, for RefusalWords below.
    if (status != 200) return true;
    std::size_t start = 0;
    // Every complete line is decoded, and the bytes after the last newline stay in pending for the
    // next chunk: "A\nB" handles A and keeps "B".
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      try {
        auto line = wire::DecodeImportLine(std::string_view(pending).substr(start, end - start));
        if (auto* one = std::get_if<wire::ImportFileLine>(&line)) {
          on_line(*one);
        } else {
          // A later summary line replaces an earlier one, so the last one wins.
          summary = std::get<wire::ImportSummaryLine>(std::move(line));
        }
      } catch (const wire::ProtocolError& e) {
        bad_line = e.what();
        return false;
      }
    }
    pending.erase(0, start);
    // Returning false stops the download once Cancel has been called.
    return !impl_->cancelled.load();
  };

  httplib::Response response;
  httplib::Error error = httplib::Error::Success;
  const auto started = std::chrono::steady_clock::now();
  const bool sent = impl_->client->send(request, response, error);
  // The checks go from the most specific cause to the least. A cancel, a read error or a bad line
  // also makes send fail, and each must be reported as itself rather than as a communication
  // failure.
  if (impl_->cancelled) throw comp::EServerError("Importação interrompida.");
  if (!read_error.empty()) throw comp::EServerError(read_error);
  if (!bad_line.empty()) throw comp::EServerError("Resposta inválida do servidor de aplicação: " + bad_line);
  if (!sent) {
    throw comp::EServerError(
        "Falha de comunicação com o servidor de aplicação " + impl_->where + ": " +
        Describe(error, std::chrono::steady_clock::now() - started, std::chrono::seconds(600)));
  }
  if (status == 401) {
    ForgetPassword();
    throw comp::EServerError("Usuário ou senha inválidos.");
  }
  if (status != 200)
    throw comp::EServerError("O servidor recusou a importação de " + shown + ": " +
                             RefusalWords(status, pending));
  // A 200 answer that ends without a summary line is an error, even when file lines came.
  if (!summary) throw comp::EServerError("A importação de " + shown + " terminou sem o resumo do servidor.");
  return *summary;
}

long ZipEntries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  in.seekg(0, std::ios::end);
  const auto size = static_cast<long>(in.tellg());
  // The end record is 22 bytes plus a comment of up to 65535.
  const long tail = std::min<long>(size, 22 + 65535);
  std::string bytes(static_cast<std::size_t>(tail), '\0');
  in.seekg(size - tail);
  in.read(bytes.data(), tail);
  // Scans backwards from the last place the record fits, so the record nearest the end is the one
  // taken.
  for (long at = tail - 22; at >= 0; --at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6) {
      const std::uint16_t entries = Little16(p + 10);
      // Offset 10 holds the total entry count. 0xFFFF there is the zip64 marker and is reported as
      // 0, as are an unreadable file and one without the signature.
      return entries == 0xFFFF ? 0 : entries;
    }
  }
  return 0;
}

}  // namespace net
