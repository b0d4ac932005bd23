#pragma once
// The host's line channel over its standard input and output. The output
// is taken over when the channel is made: whatever else the process would
// print to its standard output (a library's notice) goes to the standard
// error instead, so that it cannot break a line of the protocol.
#include <cstdio>
#include <mutex>

#include "host/web/screen_protocol.h"

namespace web {

class StdioChannel : public LineChannel {
 public:
  StdioChannel();
  ~StdioChannel() override;
  void Send(const std::string& line) override;
  bool Receive(std::string& line) override;

 private:
  std::mutex mutex_;
  std::FILE* out_ = nullptr;
};

}  // namespace web
