/*
 * Makes a backdrop from its module's definition and lets a test drive it by name and look at its
 * parts. The constructor sizes the view and gathers its events in a list, and calls and props are
 * looked up in the same definition that made the view. The accessors go by position in the view
 * and layer trees, so they must change along with that order.
 */
#include "tests/VornStage/BackdropTestSupport.h"

#include "platform/gfx/Image.h"
#include "platform/script/ModuleView.h"

#include <gtest/gtest.h>

namespace vorn::test {

Backdrop::Backdrop() {
    view = std::dynamic_pointer_cast<VornBackdropView>(definition.viewDefinition()->make(context));
    view->setFrame({0, 0, 160, 90});
    view->bindEvents([this](const std::string& name, core::Object payload) {
        EXPECT_EQ(name, "onTrailer");
        events.push_back(std::move(payload));
    });
}

Backdrop::~Backdrop() {
    // The handler holds this object, and a view kept alive elsewhere would otherwise call into it
    // afterwards.
    view->bindEvents({});
}

bool Backdrop::call(const std::string& function, core::Array args) {
    const auto* fn = definition.viewDefinition()->findAsyncFunction(function);
    if (!fn) return false;
    std::optional<core::Value> result;
    std::string error;
    return fn->call(*view, args, result, error);
}

bool Backdrop::setProp(const std::string& prop, core::Value value) {
    const auto* p = definition.viewDefinition()->findProp(prop);
    if (!p) return false;
    std::string error;
    return p->apply(*view, value, error);
}

ui::ImageView& Backdrop::pic(int index) const {
    return dynamic_cast<ui::ImageView&>(*view->subviews().at(0)->subviews().at(index));
}

ui::View& Backdrop::videoView() const {
    return *view->subviews().at(1);
}

ui::GradientLayer& Backdrop::vignette() const {
    return dynamic_cast<ui::GradientLayer&>(*view->layer()->sublayers().at(2));
}

ui::GradientLayer& Backdrop::bottomFade() const {
    return dynamic_cast<ui::GradientLayer&>(*view->layer()->sublayers().at(3));
}

std::string writeImage(const std::string& path, const gfx::Color& color) {
    auto image = gfx::Image::make(4, 4);
    for (int i = 0; i < 16; ++i)
        image->mutablePixels()[i] = color.premultipliedArgb();
    EXPECT_TRUE(image->writePng(path));
    return path;
}

gfx::Color imageColor(const ui::ImageView& view) {
    // No image and a transparent one give the same answer.
    if (!view.image()) return gfx::Color::clear();
    return gfx::Color::fromPremultipliedArgb(view.image()->pixelAt(0, 0));
}

} // namespace vorn::test
