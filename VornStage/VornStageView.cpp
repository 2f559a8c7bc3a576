/*
 * Turns a set of props into a picture of posters, row headings and a detail panel. The setters
 * mostly just store values and raise flags; propsUpdated then applies them in one pass, rebuilding
 * the row map and geometry before it places views, fills the panel and preloads images. The
 * arithmetic lives in state, while this view keeps posters and headings in maps by key so that a
 * placement with the same key reuses its view. layoutSubviews repeats the placement when the size
 * changes.
 */
#include "VornStage/VornStageView.h"

#include "VornStage/ColorText.h"
#include "VornStage/StageLabelView.h"
#include "VornStage/StagePanel.h"
#include "VornStage/StagePicture.h"
#include "VornStage/StagePreload.h"
#include "VornStage/TextCase.h"
#include "platform/images/ImagePrefetcher.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"

#include <unordered_set>

namespace vorn {

VornStageView::VornStageView(const std::shared_ptr<script::AppContext>& appContext)
    : script::ModuleView(appContext), panel(StagePanel::make()), progressLayer(ui::ShapeLayer::make()) {
    setClipsToBounds(true);
    addSubview(panel);

    ring->setUserInteractionEnabled(false);
    ring->layer()->setBorderWidth(1);
    ring->layer()->setBorderColor(gfx::Color::clear());
    addSubview(ring);
    // Above every poster and heading.
    ring->layer()->setZPosition(10);

    // No stroke colour is ever given, so the countdown never shows.
    progressLayer->setFillColor(gfx::Color::clear());
    progressLayer->setLineWidth(1);
    progressLayer->setLineCap(ui::ShapeLineCap::Round);
    progressLayer->setStrokeEnd(0);
    ring->layer()->addSublayer(progressLayer);
}

VornStageView::~VornStageView() = default;

// The new metrics reach state at once, but the geometry made from them waits for propsUpdated.
void VornStageView::setMetrics(StageMetrics value) {
    state.metrics = value;
    geometryDirty = true;
}

void VornStageView::setColors(StageColors value) {
    colors = std::move(value);
    styleDirty = true;
}

// Only a holding place: propsUpdated moves the rows into state and empties it.
void VornStageView::setRows(std::vector<StageRow> value) {
    rows = std::move(value);
    rowsChanged = true;
}

void VornStageView::setRowCount(std::int64_t value) {
    rowCount = value;
}

void VornStageView::setResetKey(std::string value) {
    resetKey = std::move(value);
}

// Read only when the reset key changes. A new stage under an unchanged key is stored and moves
// nothing; the same goes for the indices.
void VornStageView::setStage(std::int64_t value) {
    initialStage = value;
}

void VornStageView::setIndices(std::map<std::string, std::int64_t> value) {
    initialIndices = {value.begin(), value.end()};
}

void VornStageView::setCredits(std::optional<StageCredits> value) {
    credits = std::move(value);
}

void VornStageView::setLabels(StageLabels value) {
    labels = std::move(value);
}

void VornStageView::setAutoFocus(bool value) {
    autoFocus = value;
}

void VornStageView::setTrailerActive(bool value) {
    if (value == trailerActive) return;
    trailerActive = value;
    // Only the change from inactive to active goes further and clears the countdown; switching off
    // leaves it as it is.
    if (!value) return;
    ++countdownToken;
    countingFor.reset();
    progressLayer->removeAllAnimations();
    ui::Transaction::withoutActions([&] { progressLayer->setStrokeEnd(0); });
}

void VornStageView::propsUpdated() {
    // The rows of the last "rows" value by their index, a later row with the same index replacing
    // an earlier one. They are moved in, not copied, and stay until the next value: a cycle
    // without one costs what placing the visible posters costs, whatever the catalogue's size.
    if (rowsChanged) {
        // Destroys the items that earlier placements pointed to. That is allowed because place
        // makes its target lists anew on each run and keeps none of them.
        state.rowAt.clear();
        for (StageRow& row : rows) {
            // Copied out so that the key does not refer into the row being moved in the same call.
            const std::int64_t index = row.index;
            state.rowAt.insert_or_assign(index, std::move(row));
        }
        rows.clear();
        rowsChanged = false;
    }

    if (geometryDirty && state.metrics) {
        state.geo = Geo::from(*state.metrics);
        panel->metrics = state.metrics;
    }
    panel->colors = colors;
    panel->labels = labels;

    if (styleDirty) {
        // One more than the radius of the posters the ring surrounds. Without metrics the posters
        // fall back to 6, which gives the 7 here.
        ring->layer()->setCornerRadius(state.metrics ? state.metrics->radius + 1 : 7);
        ring->layer()->setBorderColor(gfx::Color::clear());
        for (auto& [key, label] : rowLabels)
            styleLabel(*label);
    }

    // Only a changed key takes over the initial stage and indices. The old views are dropped as
    // well, so place builds new ones instead of reusing those with matching keys.
    if (resetKey != appliedResetKey) {
        appliedResetKey = resetKey;
        state.stage = initialStage;
        state.indices = initialIndices;
        for (auto& [key, poster] : posters)
            poster->removeFromSuperview();
        for (auto& [key, label] : rowLabels)
            label->removeFromSuperview();
        posters.clear();
        rowLabels.clear();
    }

    geometryDirty = false;
    styleDirty = false;

    // Until metrics have arrived there is no geometry, and nothing is placed, shown or preloaded.
    if (!state.geo) return;
    layoutFixedParts();
    place();
    const StageItem* current = state.stageItem();
    // The panel is handed a copy of the item, not the pointer into the rows, which the next rows
    // value would leave dangling.
    panel->show(current ? std::optional<StageItem>(*current) : std::nullopt, credits, false, 0);
    // Comes last, so the visible posters have asked for their images before the preload begins.
    preload();
}

void VornStageView::styleLabel(StageLabelView& label) const {
    // Each colour text that cannot be read has its own fallback: white for the text and primary
    // colours, gray for the secondary one.
    label.colors = {colorFromHex(colors.text).value_or(gfx::Color::whiteColor()),
                    colorFromHex(colors.textSecondary).value_or(gfx::Color::gray()),
                    colorFromHex(colors.primary).value_or(gfx::Color::whiteColor())};
    label.apply();
}

// state cannot see the view, so it works on these copies. They must be refreshed before targets,
// labelTargets or preloadUrls is called, which is why place and preload both start here.
void VornStageView::syncSize() {
    const gfx::Size size = bounds().size;
    state.width = size.width;
    state.height = size.height;
    state.screen = ui::Screen::main().bounds().size;
    state.scale = ui::Screen::main().scale();
}

void VornStageView::layoutFixedParts() {
    state.layoutFixedParts(*panel, *ring, *progressLayer);
}

// Works in three steps for posters and headings alike: find or make a view for each placement,
// drop the views no placement named, then set the final frames.
void VornStageView::place() {
    if (!state.geo) return;
    syncSize();
    const Geo& geo = *state.geo;

    const auto targets = state.targets(geo);
    std::vector<std::shared_ptr<StagePicture>> placed;
    placed.reserve(targets.size());
    std::unordered_set<std::string> posterKeys;
    for (const auto& [key, target] : targets) {
        // The lookup inserts an empty pointer for an unknown key, so null means that the poster is
        // new.
        auto& picture = posters[key];
        if (!picture) {
            // The radius is given only to new pictures.
            picture = StagePicture::make();
            picture->setRadius(state.metrics ? state.metrics->radius : 6);
            insertSubviewAbove(picture, ring);
            picture->setFrame(target.rect);
            picture->setAlpha(1);
        }
        // The featured poster's right corners meet the panel.
        picture->setSquareRight(target.big);
        picture->setDummy(!target.item);
        picture->setTitle(target.item ? std::optional<std::string>(target.item->name) : std::nullopt);
        // The featured poster uses the full image and the others the small one. A slot whose item
        // has not been delivered loads nothing and stands as a dummy.
        picture->load(target.item ? (target.big ? target.item->poster : target.item->posterSmall)
                                  : std::nullopt,
                      target.rect.size);
        // Added once per target, even when two share a key, so that placed[i] always belongs to
        // targets[i] in the last loops.
        placed.push_back(picture);
        posterKeys.insert(key);
    }
    // erase returns the next iterator, so only kept entries are stepped over by hand.
    for (auto it = posters.begin(); it != posters.end();) {
        if (posterKeys.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = posters.erase(it);
    }

    // Each heading refers to a row inside state, so the row map must not change before the loops
    // below are done.
    const auto headings = state.labelTargets(geo);
    std::vector<std::shared_ptr<StageLabelView>> headed;
    headed.reserve(headings.size());
    std::unordered_set<std::string> headingKeys;
    for (const LabelTarget& target : headings) {
        auto& label = rowLabels[target.key];
        if (!label) {
            label = StageLabelView::make();
            addSubview(label);
            label->setFrame(target.rect);
            label->setAlpha(1);
        }
        label->name->setText(upperCased(target.row.label));
        label->count->setText(std::to_string(target.row.total));
        // Marks the heading of the current row.
        label->active = target.row.index == state.stage;
        label->apply();
        label->setNeedsLayout();
        styleLabel(*label);
        headed.push_back(label);
        headingKeys.insert(target.key);
    }
    for (auto it = rowLabels.begin(); it != rowLabels.end();) {
        if (headingKeys.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = rowLabels.erase(it);
    }

    // A view that two placements name ends at the last of them.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // This is where a reused view moves to its new place; a new one already has this frame
        // unless its key occurs again.
        placed[i]->setFrame(targets[i].second.rect);
        placed[i]->setAlpha(1);
    }
    for (std::size_t i = 0; i < headed.size(); ++i) {
        headed[i]->setFrame(headings[i].rect);
        headed[i]->setAlpha(1);
    }
}

void VornStageView::preload() {
    syncSize();
    // No list means there is nothing to fetch. A prefetch function, when set, takes the place of
    // the shared prefetcher.
    if (auto urls = preloadUrls(state)) {
        if (prefetch)
            prefetch(*urls);
        else
            images::ImagePrefetcher::shared().prefetch(*urls);
    }
}

void VornStageView::layoutSubviews() {
    script::ModuleView::layoutSubviews();
    layoutFixedParts();
    const gfx::Size size = bounds().size;
    // Layout can run without a change of size, and placing every poster again would then be wasted
    // work. Only the fixed parts are laid out on each pass.
    if (size.width != laidSize.width || size.height != laidSize.height) {
        laidSize = size;
        place();
    }
}

} // namespace vorn
