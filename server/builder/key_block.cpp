/*
 * Builds a list of named placeholders once and prepares the select with it. That one statement is
 * then rerun for successive slices of the ordered key set, with at most 256 keys per run.
 */
#include "server/builder/key_block.h"

#include <algorithm>

namespace server {
namespace {

constexpr std::size_t kKeysPerStatement = 256;

}  // namespace

KeyBlock::KeyBlock(std::size_t size) {
  list = "(";
  for (std::size_t i = 0; i < size; ++i) {
    const std::string name = "K" + std::to_string(i);
    list += (i ? ", :" : ":") + name;
    params.push_back({name, std::nullopt});
  }
  list += ")";
}

void ReadByKey(sql::Session& session, const std::string& select, const std::set<std::string>& keys,
               const std::function<void(const sql::Row&)>& each) {
  if (keys.empty()) return;
  KeyBlock block(std::min(keys.size(), kKeysPerStatement));
  const auto query = session.Prepare(select + " IN " + block.list);
  auto key = keys.begin();
  while (key != keys.end()) {
    // Places past the end of the set are left NULL. For example, with 300 keys the second run sets
    // K0 to K43 and leaves the rest NULL.
    for (sql::Param& p : block.params) p.value = key == keys.end() ? std::nullopt : std::optional(*key++);
    query->Each(block.params, each);
  }
}

}  // namespace server
