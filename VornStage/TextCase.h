#pragma once

#include <string>
#include <string_view>

namespace vorn {

// The text in capitals by the Unicode case mapping, whatever the locale ("ß" becomes "SS").
std::string upperCased(std::string_view text);

} // namespace vorn
