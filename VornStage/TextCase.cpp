#include "VornStage/TextCase.h"

#include <glib.h>

#include <memory>

namespace vorn {

std::string upperCased(std::string_view text) {
    // glib reads only valid UTF-8; anything else is first made valid.
    std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), g_free);
    std::unique_ptr<gchar, decltype(&g_free)> upper(g_utf8_strup(valid.get(), -1), g_free);
    return upper ? std::string(upper.get()) : std::string();
}

} // namespace vorn
