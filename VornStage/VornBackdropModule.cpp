/*
 * Exposes the backdrop view to the script under the name "VornBackdrop". Two props go straight to
 * setters, the async functions call the view's picture, trailer and shade methods, and "onTrailer"
 * carries the trailer's progress back.
 */
#include "VornStage/VornBackdropModule.h"

#include "VornStage/VornBackdropView.h"

#include <optional>
#include <string>

namespace vorn {

script::ModuleDefinition VornBackdropModule::definition() {
    // A stop from the script fades out over 0.6 seconds, the same time the view uses when the item
    // changes under a trailer.
    return script::ModuleDefinition("VornBackdrop")
        .view(
            script::ViewDefinitionOf<VornBackdropView>()
                .prop("background", &VornBackdropView::setBackground)
                .prop("wallpaper", &VornBackdropView::setWallpaper)
                .asyncFunction("setBackdrop",
                               [](VornBackdropView& view, std::optional<std::string> url,
                                  std::optional<std::string> id,
                                  bool animated) { view.show(std::move(url), std::move(id), animated); })
                .events({"onTrailer"})
                // The third argument is accepted and not used.
                .asyncFunction("playTrailer", [](VornBackdropView& view, std::string id, std::string url,
                                                 std::optional<std::string>) { view.playTrailer(id, url); })
                .asyncFunction("stopTrailer", [](VornBackdropView& view) { view.endTrailer("stopped", 0.6); })
                .asyncFunction("setImmersive", [](VornBackdropView& view, bool on, double milliseconds) {
                    // Passed on in milliseconds; the view converts to seconds.
                    view.setImmersive(on, milliseconds);
                }));
}

} // namespace vorn
