#pragma once
// The products the items of register 54 cite, gathered by its build for the
// build of register 75, which comes later in the file and lists each of
// them once: reading them again joined every item of the period a second
// time, a tenth of the build of a large file. The two groups may be built on
// different threads; 75 waits for 54 to end.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace server {

class CitedProducts {
 public:
  // By the build of 54, for every item it reads.
  void Add(const std::string& code);
  // 54 is built: every product it cites was added.
  void Complete();
  // The file stopped (54 failed, or a group before it, or the output):
  // nothing that waits for the products is wanted any more. Once complete,
  // they stay complete.
  void Abandon();
  // Waits for 54 to end: its products, or nullopt when it was abandoned.
  std::optional<std::set<std::string>> Await();

 private:
  enum class State { Gathering, Complete, Abandoned };
  std::mutex mutex_;
  std::condition_variable ended_;
  State state_ = State::Gathering;
  std::set<std::string> codes_;
  std::string last_;  // items of a document often cite one product in a row
};

}  // namespace server
