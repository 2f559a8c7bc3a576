/*
 * Declares the "VornStage" view to the script: its events, its props and one function. Most
 * setters just store their value, and propsUpdated, run after a batch of props, applies them
 * together, so the result does not depend on the order in which the props of a batch arrive.
 */
#include "VornStage/VornStageModule.h"

#include "VornStage/VornStageView.h"

namespace vorn {

script::ModuleDefinition VornStageModule::definition() {
    // "trailerActive" is the exception: its setter resets the countdown itself and does not wait
    // for propsUpdated. "stage" and "indices" are starting values, taken over when "resetKey"
    // changes.
    return script::ModuleDefinition("VornStage")
        .view(script::ViewDefinitionOf<VornStageView>()
                  .events({"onStageChange", "onIndexChange", "onOpen", "onLongPress", "onCountdownStart",
                           "onCountdownDone"})
                  .prop("metrics", &VornStageView::setMetrics)
                  .prop("colors", &VornStageView::setColors)
                  .prop("rows", &VornStageView::setRows)
                  .prop("rowCount", &VornStageView::setRowCount)
                  .prop("resetKey", &VornStageView::setResetKey)
                  .prop("stage", &VornStageView::setStage)
                  .prop("indices", &VornStageView::setIndices)
                  .prop("credits", &VornStageView::setCredits)
                  .prop("labels", &VornStageView::setLabels)
                  .prop("autoFocus", &VornStageView::setAutoFocus)
                  .prop("trailerActive", &VornStageView::setTrailerActive)
                  .afterPropsUpdated(&VornStageView::propsUpdated)
                  // Focus is not handled here: the function completes without effect.
                  .asyncFunction("requestStageFocus", [](VornStageView&) {}));
}

} // namespace vorn
