#pragma once
// Waits, at most `limit`, until `done` holds; whether it came to hold.
#include <chrono>
#include <thread>

template <typename F>
bool Within(std::chrono::seconds limit, F done) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
