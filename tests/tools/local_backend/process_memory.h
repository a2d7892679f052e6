#pragma once
// What this process holds in memory, as the kernel counts it: for the backend's tests and its
// benchmark, which measure what a request leaves behind.

#include <cstddef>
#include <fstream>
#include <string>

namespace solvane::local_backend {

// The resident set (VmRSS of /proc/self/status) in bytes; 0 where it cannot be read.
inline std::size_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

} // namespace solvane::local_backend
