#pragma once
// mag-export --lote PLANO and --todas MM/AAAA: the office's month in one
// command. The plan is read or made from the lookups, each line named and
// judged as the screen would before anything runs, the files made several at
// once and checked, and the report written. Exit status: 0 every file made
// (or kept) and clean, 1 some refused, failed or with findings, 2 the plan
// itself is wrong, 128 + a signal's number when one stopped the batch.
#include <atomic>
#include <string>
#include <vector>

#include "host/cli/command_options.h"

namespace cli {

// Runs the batch with the host's settings already loaded. Throws UsageError
// for an error of the options.
int RunBatchMode(const CommandOptions& options, const std::atomic<int>& stop);

}  // namespace cli
