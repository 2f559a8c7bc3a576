/*
 * Shows one item at a time as a backdrop picture under shading with text on top, keeping two
 * pictures and two text views so that a replacement is prepared while hidden. Calling show swaps
 * the texts at once for a different item, and rebuilds the front text in place when only its
 * credits come or go. The backdrop is swapped separately, when its URL changes: the front index
 * moves on immediately, but the old picture stays visible until the new one reports ready. That
 * index is how late callbacks learn whether they still count.
 */
#include "VornStage/StagePanel.h"

#include "VornStage/StagePanelContent.h"
#include "VornStage/StagePicture.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"

namespace vorn {

namespace {

const gfx::Color kPanelGrey = gfx::Color::white(0.043);

gfx::Color shade(double alpha) {
    return gfx::Color::black().withAlpha(alpha);
}

} // namespace

// The panel has to be owned by a shared pointer, as it is here: show hands out weak references to
// it, and without such an owner they would be empty and no loaded backdrop would appear.
std::shared_ptr<StagePanel> StagePanel::make(gfx::Rect frame) {
    return std::make_shared<StagePanel>(frame);
}

StagePanel::StagePanel(gfx::Rect frame)
    : ui::View(frame), backs{StagePicture::make(), StagePicture::make()},
      leftShade(ui::GradientLayer::make()), cornerShade(ui::GradientLayer::make()) {
    setBackgroundColor(kPanelGrey);
    setClipsToBounds(true);

    for (const auto& back : backs) {
        back->setRadius(0);
        back->setPlaceholderColor(kPanelGrey);
        back->setShowMark(false);
        back->setAlpha(0);
        addSubview(back);
    }

    // Darkest at the left edge, clear at the right.
    leftShade->setColors({shade(0.72), shade(0.45), shade(0.1), shade(0)});
    // Stops pair with the colours by position. Halfway across, the alpha lies between 0.45 and 0.1
    // and comes to 0.45 - 0.35 × (0.1 / 0.35) = 0.35.
    leftShade->setLocations({0, 0.4, 0.75, 1});
    leftShade->setStartPoint({0, 0.5});
    leftShade->setEndPoint({1, 0.5});
    // Darkening towards the bottom-right corner.
    cornerShade->setColors({shade(0), shade(0), shade(0.7)});
    cornerShade->setLocations({0, 0.35, 1});
    cornerShade->setStartPoint({0.2, 0.1});
    cornerShade->setEndPoint({1, 1});
    // Added after the pictures and before the texts, so the shades darken the backdrop but not the
    // words.
    layer()->addSublayer(leftShade);
    layer()->addSublayer(cornerShade);

    for (const auto& text : texts) {
        text->setAlpha(0);
        addSubview(text);
    }
}

StagePanel::~StagePanel() = default;

// Reads the stored item, so show has to replace that before it calls here.
void StagePanel::build(ui::View& container, const std::optional<StageCredits>& withCredits) {
    StagePanelContent::build(container, item, withCredits, metrics, colors, labels);
}

void StagePanel::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    for (const auto& back : backs)
        back->setFrame(b);
    // These are bare layers, whose frame changes would otherwise animate by themselves and trail
    // behind the pictures.
    ui::Transaction::withoutActions([&] {
        leftShade->setFrame(b);
        cornerShade->setFrame(b);
    });
    // Only the front text is rebuilt for a new size; the back one is built before it shows.
    for (int i = 0; i < 2; ++i) {
        if (texts[i]->frame() == b) continue;
        texts[i]->setFrame(b);
        if (i == frontText) build(*texts[i], creditsShown);
    }
}

void StagePanel::show(std::optional<StageItem> next, std::optional<StageCredits> credits, bool, double) {
    // Compared before next is moved away and itemId is overwritten. Without a next item this is
    // false, so clearing the panel takes the same path as a new item.
    const bool sameItem = next && itemId && next->id == *itemId;
    item = std::move(next);
    itemId = item ? std::optional<std::string>(item->id) : std::nullopt;

    std::optional<StageCredits> matching;
    // Credits belonging to another item, such as ones that arrive late, are treated as none.
    if (item && credits && credits->id == item->id) matching = std::move(credits);

    if (!sameItem) {
        creditsShown = matching;
        creditsShownId = matching ? std::optional<std::string>(matching->id) : std::nullopt;
        const int back = 1 - frontText;
        // Filled while still transparent, so the two alpha changes below swap finished texts.
        build(*texts[back], matching);
        frontText = back;
        texts[1 - back]->setAlpha(0);
        texts[back]->setAlpha(1);
    } else if (!matching) {
        // Rebuilds only if credits are on show now; otherwise the text already looks right.
        if (creditsShownId) {
            creditsShown.reset();
            creditsShownId.reset();
            build(*texts[frontText], std::nullopt);
        }
    } else if (!creditsShownId || *creditsShownId != matching->id || !creditsShown) {
        creditsShownId = matching->id;
        creditsShown = std::move(matching);
        build(*texts[frontText], creditsShown);
    }

    const std::optional<std::string> url = item ? item->backdrop : std::nullopt;
    // An unchanged URL leaves the pictures alone, including a load still under way.
    if (url == backUrl) return;
    backUrl = url;
    const std::shared_ptr<StagePicture> incoming = backs[1 - frontBack];
    const std::shared_ptr<StagePicture> outgoing = backs[frontBack];
    frontBack = 1 - frontBack;
    // This picture may still be animating from the swap before, which could override the alpha set
    // next.
    incoming->layer()->removeAllAnimations();
    incoming->setAlpha(0);

    if (!url) {
        incoming->load(std::nullopt);
        ui::View::animate(0, [&] { outgoing->setAlpha(0); });
        return;
    }
    std::weak_ptr<ui::View> weakPanel = weak_from_this();
    std::weak_ptr<StagePicture> weakIncoming = incoming, weakOutgoing = outgoing;
    // Set before the load starts, so that a picture ready at once finds it. The picture stores
    // this function, so a strong reference to itself or to the panel that owns it would keep them
    // alive in a cycle.
    incoming->onReady = [weakPanel, weakIncoming, weakOutgoing] {
        auto panel = std::static_pointer_cast<StagePanel>(weakPanel.lock());
        auto picture = weakIncoming.lock();
        if (panel && picture) panel->backdropReady(picture, weakOutgoing);
    };
    incoming->load(*url, bounds().size); // the pictures fill the panel
}

void StagePanel::backdropReady(const std::shared_ptr<StagePicture>& incoming,
                               const std::weak_ptr<StagePicture>& outgoing) {
    // A later swap owns the panel now.
    if (incoming != backs[frontBack]) return;
    ui::AnimationOptions options;
    options.beginFromCurrentState = true;
    std::weak_ptr<ui::View> weakPanel = weak_from_this();
    std::weak_ptr<StagePicture> weakIncoming = incoming;
    // The old picture is hidden only once the new one is shown, so the grey background does not
    // flash through. The front is checked again at the end because a further swap may have made
    // the old picture the incoming one.
    ui::View::animate(
        0, 0, options, [&] { incoming->setAlpha(1); },
        [weakPanel, weakIncoming, outgoing](bool) {
            auto panel = std::static_pointer_cast<StagePanel>(weakPanel.lock());
            auto picture = weakIncoming.lock();
            auto old = outgoing.lock();
            if (panel && picture && old && picture == panel->backs[panel->frontBack]) old->setAlpha(0);
        });
}

} // namespace vorn
