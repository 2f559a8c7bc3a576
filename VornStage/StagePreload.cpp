#include "VornStage/StagePreload.h"

#include "VornStage/StageState.h"
#include "platform/core/Url.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

class Gather {
public:
    std::vector<std::string> urls;

    void add(const std::optional<std::string>& text) {
        if (!text) return;
        if (auto url = core::Url::parse(*text)) urls.push_back(url->absoluteString());
    }

    // Item slot + d of the row, when it was delivered.
    static const StageItem* item(const StageRow& row, std::int64_t slot, std::int64_t d = 0) {
        std::int64_t k = 0;
        if (__builtin_add_overflow(slot, d, &k)) return nullptr;
        if (k < 0 || static_cast<std::uint64_t>(k) >= row.items.size()) return nullptr;
        return &row.items[static_cast<std::size_t>(k)];
    }

    void posterAndBackdrop(const StageItem* it) {
        if (!it) return;
        add(it->poster);
        add(it->backdrop);
    }

    // posterSmall of `count` slots from `first` on; slots past the delivered items give nothing.
    void strip(const StageRow& row, std::int64_t first, std::int64_t count) {
        for (std::int64_t c = 0; c < count; ++c) {
            const StageItem* it = item(row, first, c);
            if (!it) break;
            add(it->posterSmall);
        }
    }
};

const StageRow* rowAtOffset(const StageState& state, std::int64_t offset) {
    std::int64_t index = 0;
    if (__builtin_add_overflow(state.stage, offset, &index)) return nullptr;
    auto it = state.rowAt.find(index);
    return it == state.rowAt.end() ? nullptr : &it->second;
}

} // namespace

std::optional<std::vector<std::string>> preloadUrls(const StageState& state) {
    if (!state.geo) return std::nullopt;
    const Geo& geo = *state.geo;
    Gather gather;

    // Outside the supported metrics nothing is prefetched.
    const double pitch = geo.stripW + geo.gap;
    const double across = state.width / pitch;
    if (!(pitch > 0) || !std::isfinite(across)) return gather.urls;
    // Only delivered items give URLs and the gathering stops at a row's last one, so the count
    // needs no bound but the integers'.
    const std::int64_t n = static_cast<std::int64_t>(std::clamp(std::ceil(across), -1.0, 0x1p62)) + 1;

    if (const StageRow* row = state.stageRow()) {
        const std::int64_t i = state.indexOf(*row);
        for (std::int64_t d : {1, -1, 2})
            gather.posterAndBackdrop(Gather::item(*row, i, d));
        gather.strip(*row, i + 1, n + 1); // i is below the row's total, so i + 1 fits
    }

    for (std::int64_t d : {1, -1, 2}) {
        if (const StageRow* r = rowAtOffset(state, d))
            gather.posterAndBackdrop(Gather::item(*r, state.indexOf(*r)));
    }

    // The row above and every row listed below, and one more; a missing row is only skipped.
    const std::int64_t last = state.listRowCount(geo) + 1;
    for (std::int64_t e = -1; e <= last; ++e) {
        if (e == 0) continue;
        if (const StageRow* r = rowAtOffset(state, e)) gather.strip(*r, state.indexOf(*r), n);
    }
    return gather.urls;
}

} // namespace vorn
