#pragma once
// The middle of a benchmark's repeated timings: one slow minute of a busy
// machine moves it less than it moves a mean.
#include <algorithm>
#include <vector>

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
