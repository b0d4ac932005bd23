#include "package/export/page_loop.h"

#include <future>
#include <stdexcept>

#include "host/toolkit/application.h"

namespace {

bool More(const wire::VariantArray& reply) {
  const auto decoded = wire::DecodeRegistroReply(reply);
  if (!decoded) throw std::runtime_error("Resposta inválida do servidor de aplicação (GetRegistro).");
  return decoded->more;
}

}  // namespace

PageLoop::PageLoop(const wire::VariantArray& first, std::function<Send()> ask_next,
                   std::function<void(const wire::VariantArray&)> took)
    : first_(first), ask_next_(std::move(ask_next)), took_(std::move(took)), more_(More(first)) {}

void PageLoop::WriteAll(const std::function<void(const wire::Variant& lines)>& write_page) {
  wire::VariantArray current;
  const wire::VariantArray* page = &first_;
  for (;;) {
    // The future of std::async waits for its call when it is dropped, so a
    // failed write never leaves a call running on the connection.
    std::future<wire::VariantArray> next;
    if (more_) next = std::async(std::launch::async, ask_next_());
    write_page((*page)[wire::kLinesItem]);
    if (!more_) return;
    // Waited for as a server call is: the window is kept drawn meanwhile.
    tk::Application().Dialogs().RunBlocking([&] { current = next.get(); });
    if (took_) took_(current);
    more_ = More(current);
    page = &current;
  }
}
