/*
 * Shows one hero model at a time by building it into one of two layers and fading between them. A
 * new id goes into the back layer, which then becomes the front; the same id is rebuilt where it
 * is. Each build reads the current fields and bounds, so a size change rebuilds the front layer.
 */
#include "VornStage/VornHeroView.h"

#include "VornStage/HeroLayerBuilder.h"

namespace vorn {

VornHeroView::VornHeroView(const std::shared_ptr<script::AppContext>& appContext)
    : script::ModuleView(appContext) {
    setClipsToBounds(true);
    setUserInteractionEnabled(false);
    // Layer 1 lies above layer 0; both stay empty and unseen until a model comes.
    for (auto& layer : layers) {
        layer->setAlpha(0);
        addSubview(layer);
    }
}

void VornHeroView::show(std::optional<HeroModelRecord> next, bool animated) {
    // Compared before `modelId` is overwritten and `next` is moved from. No model counts as a
    // change, so clearing the banner fades too.
    const bool sameId = next && modelId && next->id == *modelId;
    modelId = next ? std::optional<std::string>(next->id) : std::nullopt;
    model = std::move(next);
    if (sameId) {
        // The same item refreshed: rebuilt in place, never faded.
        build(layers[front]);
        return;
    }
    auto outgoing = layers[front];
    auto incoming = layers[1 - front];
    front = 1 - front;
    build(incoming);
    if (animated) {
        incoming->setAlpha(0);
        ui::AnimationOptions options;
        options.beginFromCurrentState = true;
        ui::View::animate(0.16, 0, options, [&] {
            outgoing->setAlpha(0);
            incoming->setAlpha(1);
        });
    } else {
        outgoing->setAlpha(0);
        incoming->setAlpha(1);
    }
}

void VornHeroView::layoutSubviews() {
    script::ModuleView::layoutSubviews();
    const gfx::Rect b = bounds();
    for (int i = 0; i < 2; ++i) {
        // An unchanged frame is skipped, so repeated layout passes do not rebuild. The back layer
        // is resized but not built, since show builds it before it is seen.
        if (layers[i]->frame() == b) continue;
        layers[i]->setFrame(b);
        if (i == front) build(layers[i]);
    }
}

void VornHeroView::setCreditsHidden(bool hidden) {
    if (hidden == creditsHidden) return;
    creditsHidden = hidden;
    // May be gone or never built; the flag is kept and passed to the next build.
    auto container = credits.lock();
    ui::View::animate(0.2, [&] {
        if (container) container->setAlpha(hidden ? 0 : 1);
    });
}

void VornHeroView::build(const std::shared_ptr<ui::View>& layer) {
    credits.reset();
    HeroLayerBuilder builder;
    builder.colors = colors;
    builder.topInset = topInset;
    builder.width = bounds().size.width;
    builder.height = bounds().size.height;
    builder.creditsHidden = creditsHidden;
    credits = builder.build(layer, model);
}

} // namespace vorn
