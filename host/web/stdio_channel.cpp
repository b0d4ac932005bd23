/*
 * Takes over the process's standard output for the protocol. The original descriptor becomes a
 * private stream and descriptor 1 is pointed at standard error, while lines are read from
 * std::cin.
 */
#include "host/web/stdio_channel.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>

namespace web {

StdioChannel::StdioChannel() {
  std::fflush(stdout);
  const int protocol = dup(STDOUT_FILENO);
  if (protocol < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    throw std::runtime_error("cannot take the output");
  out_ = fdopen(protocol, "w");
  if (!out_) throw std::runtime_error("cannot take the output");
}

StdioChannel::~StdioChannel() {
  if (out_) std::fclose(out_);
}

void StdioChannel::Send(const std::string& line) {
  // The lock keeps lines sent from check threads whole.
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

bool StdioChannel::Receive(std::string& line) { return static_cast<bool>(std::getline(std::cin, line)); }

}  // namespace web
