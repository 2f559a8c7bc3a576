#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vorn::bench {

// The middle sample: one slow round (a page fault, another process) moves it little.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace vorn::bench
