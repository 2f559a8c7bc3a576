#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorn {

class StageState;

// The image URLs to prefetch around the stage's current position, in order: the featured-poster and
// backdrop pictures of the items and rows next to it, then the strip pictures of the current row
// and of the rows around it. None before the stage has its geometry (nothing is to be prefetched
// then, not even an empty list). Texts that are no URL and slots without an item are skipped; a
// URL may appear more than once.
std::optional<std::vector<std::string>> preloadUrls(const StageState& state);

} // namespace vorn
