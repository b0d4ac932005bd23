/*
 * Polls for the gate file every 20 ms until two minutes after the call. Before each check of
 * dropped it calls meanwhile, so a first page can still be answered while the build is held.
 */
#include "server/rpc/build_gate.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/store/request_store.h"

namespace server {

void HoldAtBuildGate(const std::string& gate, const std::function<void()>& meanwhile,
                     const std::function<bool()>& dropped) {
  if (gate.empty()) return;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!std::filesystem::exists(gate) && std::chrono::steady_clock::now() < give_up) {
    meanwhile();
    if (dropped()) throw RequestDropped();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace server
