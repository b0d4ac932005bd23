#pragma once
// A seam for the tests of builds answered while they run: a build whose
// first page's lines are stored waits there until a file (the gate) exists,
// answering the page as soon as the documents pass, so that a test sees a
// build in progress, a first page gone before it ends, or a cancellation,
// whatever the speed of the machine and of the audit beside the build. A
// server started without a gate never waits.
#include <functional>
#include <string>

namespace server {

// Returns at once when `gate` is empty; otherwise once the file `gate`
// exists (or after two minutes, so that a forgotten gate never holds a
// build for good), calling `meanwhile` as it waits. Throws RequestDropped
// as soon as `dropped` says the request was dropped meanwhile.
void HoldAtBuildGate(const std::string& gate, const std::function<void()>& meanwhile,
                     const std::function<bool()>& dropped);

}  // namespace server
