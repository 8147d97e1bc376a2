// How much memory the test process has held at most since a given moment, from Linux's
// /proc/self: the peak of resident memory is reset to what is resident now, then read back.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace varnek::testing_support {

// A field of /proc/self/status in KiB, such as "VmRSS" or "VmHWM"; 0 when it cannot be read.
inline std::size_t status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
  }
  return 0;
}

// Starts a measurement: the peak is set back to what is resident now.
class PeakMemory {
 public:
  PeakMemory() : start_kib_(status_kib("VmRSS")) { std::ofstream("/proc/self/clear_refs") << "5"; }
  // By how much the peak has risen above the start, in bytes.
  std::size_t growth() const {
    const std::size_t peak = status_kib("VmHWM");
    return peak > start_kib_ ? (peak - start_kib_) * 1024 : 0;
  }

 private:
  std::size_t start_kib_;
};

}  // namespace varnek::testing_support
