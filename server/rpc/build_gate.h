#pragma once
// A seam for the tests of builds answered while they run: a build that has
// just answered its first page waits there until a file (the gate) exists,
// so that a test can look at a build in progress, or cancel it, on a machine
// of any speed. A server started without a gate never waits.
#include <functional>
#include <string>

namespace server {

// Returns at once when `gate` is empty; otherwise once the file `gate`
// exists (or after two minutes, so that a forgotten gate never holds a
// build for good). Throws RequestDropped as soon as `dropped` says the
// request was dropped meanwhile.
void HoldAtBuildGate(const std::string& gate, const std::function<bool()>& dropped);

}  // namespace server
