#pragma once

#include "VornStage/VornBackdropModule.h"
#include "VornStage/VornBackdropView.h"
#include "platform/core/Value.h"
#include "platform/gfx/Color.h"
#include "platform/script/AppContext.h"
#include "platform/script/ModuleDefinition.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

// A backdrop made as the module framework makes it, with the "onTrailer" events it sends.
struct Backdrop {
    Backdrop();
    ~Backdrop();

    // The module's async function or prop by name, as the script calls it; false when it rejects.
    bool call(const std::string& function, core::Array args);
    bool setProp(const std::string& prop, core::Value value);

    // The view tree: the holder's two pictures, the video view, the vignette and the bottom fade.
    ui::ImageView& pic(int index) const;
    ui::View& videoView() const;
    ui::GradientLayer& vignette() const;
    ui::GradientLayer& bottomFade() const;

    std::shared_ptr<script::AppContext> context = script::AppContext::make(nullptr);
    std::shared_ptr<VornBackdropModule> module = std::make_shared<VornBackdropModule>(context);
    script::ModuleDefinition definition = module->definition();
    std::shared_ptr<VornBackdropView> view;
    std::vector<core::Object> events;
};

// A PNG file of 4 x 4 pixels of one colour; its path.
std::string writeImage(const std::string& path, const gfx::Color& color);
// The colour of an image view's image.
gfx::Color imageColor(const ui::ImageView& view);

} // namespace vorn::test
