#pragma once
// Memory of a running process, read from /proc, for the benchmarks.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

// Whether a forked child runs a program of its own yet: until its exec it is
// a copy of this process, and its memory is this process's (as is the peak
// the kernel keeps for it to the end, ru_maxrss, which is why the
// benchmarks sample VmHWM instead).
inline bool RunsItsOwnProgram(pid_t pid) {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return false;
  return exe != std::filesystem::read_symlink("/proc/self/exe", error);
}

// Peak resident size (KiB), or -1.
inline long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Private memory (KiB): the anonymous pages (heap, stacks), without the pages
// of files the process maps. The database's mapped pages count in its
// resident size, and as "private" in the kernel's sense as long as no other
// process maps them, so they are left out here.
inline long PrivateKiB(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Anonymous:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return 0;
}
