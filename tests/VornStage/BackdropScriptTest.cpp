// The backdrop driven by a real bundle through the script runtime.
#include "VornStage/VornBackdropModule.h"
#include "VornStage/VornBackdropView.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Url.h"
#include "platform/media/VlcMediaPlayer.h"
#include "platform/script/ClassRegistry.h"
#include "platform/script/ModuleList.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/BundleRun.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Gives the script runtime one native module, the one whose "VornBackdrop" view the script
// creates.
class BackdropModuleList : public script::ModuleList {
public:
    std::vector<script::ModuleClass> moduleClasses() const override {
        return {script::ModuleClass::of<VornBackdropModule>("VornBackdropModule")};
    }
};

// At namespace scope, so the list is registered by the time the test starts its bundle.
const script::ClassRegistration<script::ModuleList, BackdropModuleList>
    registration(script::ModuleList::fixedClassName);

// CLIP and CORRUPT stand for the fixtures' file URLs.
const char* kBundle = R"js(
vorn.registerApp("main", ({ rootTag }) => {
    const status = vorn.createView("Text", { text: "start" });
    const seen = [];
    let waiter = null;
    const nextEvent = () => new Promise((resolve) => { waiter = resolve; });
    const backdrop = vorn.createView("VornBackdrop", {
        background: "#00ff00",
        frame: { x: 0, y: 0, width: 160, height: 90 },
        onTrailer: (e) => {
            seen.push(e.target === backdrop ? e.id + ":" + e.state + (e.durationMs === undefined ? "" : ":" + e.durationMs) : "?");
            if (waiter) waiter();
        },
    });
    vorn.setChildren(rootTag, [status, backdrop]);
    (async () => {
        await vorn.callAsync(backdrop, "setBackdrop", null, "a", false);
        let event = nextEvent();
        await vorn.callAsync(backdrop, "playTrailer", "b", "CLIP", null);
        await event;
        event = nextEvent();
        await vorn.callAsync(backdrop, "playTrailer", "a", "CORRUPT", null);
        await event;
        await vorn.callAsync(backdrop, "playTrailer", "a", "CLIP", "poster");
        await vorn.callAsync(backdrop, "setImmersive", true, 400);
        event = nextEvent();
        await vorn.callAsync(backdrop, "stopTrailer");
        await event;
        event = nextEvent();
        await event;
        vorn.updateView(status, { text: seen.join(" ") + " done" });
    })();
});
)js";

} // namespace

// The script drives the whole run and the test reads only the label's text. Each event wait is
// armed before the call that causes it, because a refused trailer reports during the call itself.
// "b" is refused as "a" is on screen, the corrupt file gives "a:error", and the last trailer gives
// "a:stopped:600" and then "a:ended".
TEST(BackdropScript, BundleShowsAnItemAndHearsItsTrailers) {
    const auto fixture = [](const char* name) {
        return core::Url::fromPath(test::fixturePath(std::string("media/") + name)).absoluteString();
    };
    // The quotes belong to the search text, so only the complete string literals are replaced,
    // including both uses of "CLIP".
    const std::string bundle =
        test::replaceAll(test::replaceAll(kBundle, "\"CLIP\"", "\"" + fixture("clip.mkv") + "\""),
                         "\"CORRUPT\"", "\"" + fixture("corrupt.mkv") + "\"");
    test::BundleRun run(bundle, gfx::Rect(0, 0, 160, 120));
    auto status = [&] { return run.textOf(0); };
    // "done" is appended after the last awaited event, so the text is complete once it ends that
    // way. On a timeout the message shows the text as it stands.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return status().ends_with("done"); }, 20)) << status();
    EXPECT_EQ(status(), "b:stopped a:error a:stopped:600 a:ended done");

    // Child 1, since the script passes the status label first and the backdrop second.
    auto backdrop = run.child<VornBackdropView>(1);
    ASSERT_TRUE(backdrop);
    // Once "ended" has been reported, the view no longer holds a player.
    EXPECT_FALSE(backdrop->trailerPlayer());
    media::VlcMediaPlayer::waitForTeardown();
}
