#pragma once
// Rows read for many keys, a block of keys per statement: across a network
// (PostgreSQL) one round trip per block rather than one per key.
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lib/sql/session.h"

namespace server {

// The keys of one statement: `list` is "(:K0, :K1, …)", and `params` names
// them, each without a value until one is set (a NULL key matches no row).
struct KeyBlock {
  explicit KeyBlock(std::size_t size);
  std::string list;
  std::vector<sql::Param> params;
};

// Runs `select` (ending in the key's column) + " IN (…)" for all `keys`,
// and calls `each` for every row read.
void ReadByKey(sql::Session& session, const std::string& select, const std::set<std::string>& keys,
               const std::function<void(const sql::Row&)>& each);

}  // namespace server
