#include "VornStage/StagePanel.h"
#include "VornStage/StagePicture.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Url.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "tests/images/TestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorn;
using gfx::Color;

namespace {

using Views = std::vector<std::shared_ptr<ui::View>>;

class StagePanelTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static test::TempDir home;
        core::paths::setHomeDirectory(home.path());
        core::Bundle::setMain(std::make_shared<core::Bundle>(test::sourceDir() + "/app"));
    }

    void SetUp() override {
        StageMetrics m;
        m.featuredH = 402;
        m.backdropW = 600;
        panel->metrics = m;
        panel->layoutIfNeeded();
    }

    // A file URL of an 8 x 8 image of one colour.
    std::string imageUrl(const std::string& name, Color color) {
        auto image = gfx::Image::make(8, 8);
        for (int i = 0; i < 64; ++i)
            image->mutablePixels()[i] = color.premultipliedArgb();
        std::string path = dir.file(name + ".png");
        EXPECT_TRUE(image->writePng(path));
        return core::Url::fromPath(path).absoluteString();
    }

    static StageItem item(std::string id, std::optional<std::string> backdrop = std::nullopt) {
        StageItem i;
        i.id = id;
        i.name = "Item " + id;
        i.backdrop = std::move(backdrop);
        return i;
    }
    static StageCredits credits(std::string id) { return {std::move(id), {{"Zendaya", "Chani"}}, {}}; }

    void show(std::optional<StageItem> i, std::optional<StageCredits> c = std::nullopt) {
        panel->show(std::move(i), std::move(c), false, 0);
    }
    const Views& front() const { return panel->texts[panel->frontTextIndex()]->subviews(); }
    const Views& back() const { return panel->texts[1 - panel->frontTextIndex()]->subviews(); }
    double alpha(int back) const { return panel->backs[back]->alpha(); }

    // Runs the loop until both pictures have no load pending and the ready step has run.
    bool settle(std::function<bool()> also = [] { return true; }) {
        return core::RunLoop::main().runUntil(
            [&] {
                return !panel->backs[0]->hasPendingLoad() && !panel->backs[1]->hasPendingLoad() && also();
            },
            10);
    }
    static void turn() {
        core::RunLoop::main().runUntil([] { return false; }, 0.05);
    }

    test::TempDir dir;
    std::shared_ptr<StagePanel> panel = StagePanel::make({0, 0, 600, 402});
};

TEST_F(StagePanelTest, BuildsPicturesShadesAndTexts) {
    auto p = StagePanel::make();
    EXPECT_EQ(p->backgroundColor(), Color::white(0.043));
    EXPECT_TRUE(p->clipsToBounds());
    ASSERT_EQ(p->subviews(), (Views{p->backs[0], p->backs[1], p->texts[0], p->texts[1]}));
    // Back to front: the pictures, the two shades, the text containers.
    const auto& layers = p->layer()->sublayers();
    ASSERT_EQ(layers.size(), 6u);
    EXPECT_EQ(layers[0], p->backs[0]->layer());
    EXPECT_EQ(layers[1], p->backs[1]->layer());
    EXPECT_EQ(layers[2], p->leftShade);
    EXPECT_EQ(layers[3], p->cornerShade);
    EXPECT_EQ(layers[4], p->texts[0]->layer());
    EXPECT_EQ(layers[5], p->texts[1]->layer());
    for (const auto& back : p->backs) {
        EXPECT_EQ(back->alpha(), 0);
        EXPECT_EQ(back->layer()->cornerRadius(), 0);
        EXPECT_EQ(back->backgroundColor(), Color::white(0.043));
        EXPECT_TRUE(back->markView->isHidden());
    }
    for (const auto& text : p->texts)
        EXPECT_EQ(text->alpha(), 0);
    auto black = [](double a) { return Color::black().withAlpha(a); };
    EXPECT_EQ(p->leftShade->colors(), (std::vector<Color>{black(0.72), black(0.45), black(0.1), black(0)}));
    EXPECT_EQ(p->leftShade->locations(), (std::vector<double>{0, 0.4, 0.75, 1}));
    EXPECT_EQ(p->leftShade->startPoint(), (gfx::Point{0, 0.5}));
    EXPECT_EQ(p->leftShade->endPoint(), (gfx::Point{1, 0.5}));
    EXPECT_EQ(p->cornerShade->colors(), (std::vector<Color>{black(0), black(0), black(0.7)}));
    EXPECT_EQ(p->cornerShade->locations(), (std::vector<double>{0, 0.35, 1}));
    EXPECT_EQ(p->cornerShade->startPoint(), (gfx::Point{0.2, 0.1}));
    EXPECT_EQ(p->cornerShade->endPoint(), (gfx::Point{1, 1}));
    EXPECT_EQ(p->frontTextIndex(), 0);
    EXPECT_EQ(p->frontBackIndex(), 0);
}

TEST_F(StagePanelTest, LayoutFillsTheBoundsAndShowsSwapTheTexts) {
    for (const auto& back : panel->backs)
        EXPECT_EQ(back->frame(), gfx::Rect(0, 0, 600, 402));
    EXPECT_EQ(panel->leftShade->frame(), gfx::Rect(0, 0, 600, 402));
    EXPECT_EQ(panel->cornerShade->frame(), gfx::Rect(0, 0, 600, 402));
    EXPECT_FALSE(panel->leftShade->hasAnimations()); // resized without implicit animation

    // The first item is built into texts[1], which becomes the front; texts[0] stays transparent.
    show(item("a"));
    EXPECT_EQ(panel->frontTextIndex(), 1);
    EXPECT_EQ(panel->texts[1]->alpha(), 1);
    EXPECT_EQ(panel->texts[0]->alpha(), 0);
    ASSERT_FALSE(front().empty());
    EXPECT_EQ(dynamic_cast<ui::Label&>(*front()[0]).text(), "Item a");
    EXPECT_TRUE(back().empty());

    show(item("b"));
    EXPECT_EQ(panel->frontTextIndex(), 0);
    EXPECT_EQ(panel->texts[0]->alpha(), 1);
    EXPECT_EQ(panel->texts[1]->alpha(), 0);
    EXPECT_EQ(dynamic_cast<ui::Label&>(*front()[0]).text(), "Item b");

    // None: the new front container is empty.
    show(std::nullopt);
    EXPECT_EQ(panel->frontTextIndex(), 1);
    EXPECT_TRUE(front().empty());
    EXPECT_EQ(panel->texts[1]->alpha(), 1);
}

TEST_F(StagePanelTest, TheSameItemRebuildsOnlyForAChangeOfMatchingCredits) {
    show(item("a"));
    const Views first = front();
    StageItem renamed = item("a");
    renamed.name = "Renamed";
    panel->colors.accent = "#00FF00";
    show(renamed);
    EXPECT_EQ(front(), first); // nothing rebuilt, not even for new colours
    EXPECT_EQ(panel->frontTextIndex(), 1);

    // Credits of the item arrive: rebuilt in place with the columns, no swap.
    show(renamed, credits("a"));
    EXPECT_EQ(panel->frontTextIndex(), 1);
    EXPECT_NE(front(), first);
    EXPECT_EQ(front().size(), 4u); // title, heading, bar, one line
    EXPECT_EQ(dynamic_cast<ui::Label&>(*front()[0]).text(), "Renamed");
    EXPECT_EQ(front()[2]->backgroundColor(), Color::rgba(0, 1, 0));
    const Views withCredits = front();
    show(renamed, credits("a"));
    EXPECT_EQ(front(), withCredits);

    // Credits of another item count as none: rebuilt without them.
    show(renamed, credits("zzz"));
    EXPECT_EQ(panel->frontTextIndex(), 1);
    EXPECT_EQ(front().size(), 1u);
    const Views without = front();
    show(renamed);
    EXPECT_EQ(front(), without);

    // A new item while the credits still belong to the previous one is built without them.
    show(item("b"), credits("a"));
    EXPECT_EQ(panel->frontTextIndex(), 0);
    EXPECT_EQ(front().size(), 1u);
    // Its own credits then rebuild it in place.
    show(item("b"), credits("b"));
    EXPECT_EQ(panel->frontTextIndex(), 0);
    EXPECT_EQ(front().size(), 4u);
}

TEST_F(StagePanelTest, AResizeRebuildsOnlyTheFrontText) {
    show(item("a"));
    show(item("b"));
    const Views shownBefore = front(), hiddenBefore = back();
    panel->setFrame({0, 0, 700, 402});
    panel->layoutIfNeeded();
    for (const auto& text : panel->texts)
        EXPECT_EQ(text->frame(), gfx::Rect(0, 0, 700, 402));
    for (const auto& picture : panel->backs)
        EXPECT_EQ(picture->frame(), gfx::Rect(0, 0, 700, 402));
    EXPECT_EQ(panel->cornerShade->frame(), gfx::Rect(0, 0, 700, 402));
    EXPECT_NE(front(), shownBefore);
    EXPECT_EQ(back(), hiddenBefore);
    EXPECT_DOUBLE_EQ(front()[0]->frame().size.width, 700 - 64);

    // A layout without a new size rebuilds nothing.
    const Views rebuilt = front();
    panel->setNeedsLayout();
    panel->layoutIfNeeded();
    EXPECT_EQ(front(), rebuilt);
}

TEST_F(StagePanelTest, AShowBeforeTheFirstLayoutBuildsAtThatLayout) {
    auto p = StagePanel::make({0, 0, 600, 402});
    p->metrics = panel->metrics;
    p->show(item("a"), credits("a"), false, 0);
    const auto& shown = p->texts[p->frontTextIndex()]->subviews();
    EXPECT_TRUE(shown.empty()); // its containers have no size yet
    p->layoutIfNeeded();
    EXPECT_EQ(p->texts[p->frontTextIndex()]->subviews().size(), 4u); // with the credits
    EXPECT_TRUE(p->texts[1 - p->frontTextIndex()]->subviews().empty());
}

TEST_F(StagePanelTest, ABackdropShowsOnceItsImageArrives) {
    const std::string a = imageUrl("a", Color::rgba(1, 0, 0));
    const std::string b = imageUrl("b", Color::rgba(0, 0, 1));
    show(item("1", a));
    EXPECT_EQ(panel->frontBackIndex(), 1);
    EXPECT_EQ(alpha(1), 0); // transparent while it loads
    ASSERT_TRUE(settle([&] { return alpha(1) == 1; }));
    EXPECT_EQ(alpha(0), 0);

    // B: A's picture stays until B's image is there, then goes transparent.
    show(item("2", b));
    EXPECT_EQ(panel->frontBackIndex(), 0);
    EXPECT_EQ(alpha(0), 0);
    EXPECT_EQ(alpha(1), 1);
    ASSERT_TRUE(settle([&] { return alpha(0) == 1 && alpha(1) == 0; }));

    // A again: the picture still holding A is ready at once, without a new load.
    show(item("3", a));
    EXPECT_EQ(panel->frontBackIndex(), 1);
    EXPECT_FALSE(panel->backs[1]->hasPendingLoad());
    EXPECT_EQ(alpha(1), 1);
    EXPECT_EQ(alpha(0), 1); // the outgoing picture goes on the next turn
    ASSERT_TRUE(settle([&] { return alpha(0) == 0; }));

    // Another item with the same backdrop swaps the text and leaves the pictures alone.
    show(item("4", a));
    EXPECT_EQ(panel->frontBackIndex(), 1);
    EXPECT_EQ(alpha(1), 1);
    EXPECT_EQ(panel->backs[1]->urlText(), a);

    // None: both pictures transparent; the panel shows its background and shades.
    show(item("5"));
    EXPECT_EQ(alpha(0), 0);
    EXPECT_EQ(alpha(1), 0);
}

TEST_F(StagePanelTest, AFailedBackdropKeepsThePreviousOne) {
    const std::string a = imageUrl("a", Color::rgba(1, 0, 0));
    const std::string missing = core::Url::fromPath(dir.file("missing.png")).absoluteString();
    const std::string c = imageUrl("c", Color::rgba(0, 1, 0));
    show(item("1", a));
    ASSERT_TRUE(settle([&] { return alpha(1) == 1; }));

    show(item("2", missing));
    ASSERT_TRUE(settle());
    turn();
    EXPECT_EQ(alpha(1), 1); // the previous backdrop stays visible
    EXPECT_EQ(alpha(0), 0);
    // The same text again is not retried.
    show(item("2b", missing));
    EXPECT_FALSE(panel->backs[0]->hasPendingLoad());

    // The next different text makes the still visible picture transparent at once.
    show(item("3", c));
    EXPECT_EQ(panel->frontBackIndex(), 1);
    EXPECT_EQ(alpha(1), 0);
    EXPECT_EQ(alpha(0), 0);
    ASSERT_TRUE(settle([&] { return alpha(1) == 1; }));
    EXPECT_EQ(Color::fromPremultipliedArgb(panel->backs[1]->imageView->image()->pixelAt(0, 0)),
              Color::rgba(0, 1, 0));

    // A text that is no URL never reports ready.
    show(item("4", "not a url"));
    turn();
    EXPECT_EQ(alpha(0), 0);
    EXPECT_EQ(alpha(1), 1);
}

// Two swaps in one turn: C goes into backs[1], then A, which backs[0] still shows, is ready at once.
// C's image comes later, held at the server until A's swap is done, for a picture no longer in front.
TEST_F(StagePanelTest, AReadyReportForAPictureThatIsNoLongerInFrontIsIgnored) {
    test::TestServer server;
    const std::string a = imageUrl("a", Color::rgba(1, 0, 0));
    const std::string b = imageUrl("b", Color::rgba(0, 0, 1));
    const std::string c = server.url("/gated/poster.png");
    show(item("1", b)); // into backs[1]
    ASSERT_TRUE(settle([&] { return alpha(1) == 1; }));
    show(item("2", a)); // into backs[0]
    ASSERT_TRUE(settle([&] { return alpha(0) == 1 && alpha(1) == 0; }));

    show(item("3", c));
    show(item("4", a));
    EXPECT_EQ(panel->frontBackIndex(), 0);
    ASSERT_TRUE(panel->backs[1]->hasPendingLoad());
    turn();
    EXPECT_EQ(alpha(0), 1);
    EXPECT_EQ(alpha(1), 0);

    server.openGate();
    ASSERT_TRUE(settle());
    turn();
    EXPECT_TRUE(panel->backs[1]->imageView->image()); // C did arrive
    EXPECT_EQ(alpha(1), 0);                           // and A stays what shows
    EXPECT_EQ(alpha(0), 1);
    EXPECT_EQ(panel->frontBackIndex(), 0);
}

TEST_F(StagePanelTest, AReleasedPanelIgnoresItsPendingBackdrop) {
    auto p = StagePanel::make({0, 0, 600, 402});
    std::weak_ptr<StagePicture> picture = p->backs[1];
    p->show(item("1", imageUrl("a", Color::rgba(1, 0, 0))), std::nullopt, false, 0);
    p.reset();
    turn();
    EXPECT_TRUE(picture.expired());
}

TEST_F(StagePanelTest, PixelsShowTheBackdropUnderTheShades) {
    show(item("1", imageUrl("a", Color::rgba(1, 1, 1))));
    ASSERT_TRUE(settle([&] { return alpha(1) == 1; }));
    turn();
    auto image = ui::Compositor::render(*panel, 1);
    ASSERT_TRUE(image);
    auto at = [&](int x, int y) { return Color::fromPremultipliedArgb(image->pixelAt(x, y)); };
    // White under the left shade's 0.72 at the left edge; at the top right only the corner shade
    // darkens it (by about 0.27 there, along its axis in the panel's points), and 0.7 at the bottom
    // right.
    EXPECT_NEAR(at(0, 20).red, 0.28, 0.02);
    EXPECT_NEAR(at(598, 2).red, 0.73, 0.02);
    EXPECT_NEAR(at(598, 400).red, 0.3, 0.02);
    // Without a backdrop the panel's own grey shows through.
    show(item("2"));
    image = ui::Compositor::render(*panel, 1);
    EXPECT_NEAR(at(598, 2).red, 0.043 * 0.73, 0.01);
}

// Backdrops A, then B, then C (fails), then E (fails), then C again: the picture that held A and
// failed on C is asked for C again; A's image must not show as C's, so nothing shows.
TEST_F(StagePanelTest, ABackdropThatFailedIsNotReadyWhenAskedForAgain) {
    core::log::setEchoToStandardError(false);
    const std::string a = imageUrl("a", Color::rgba(1, 0, 0)), b = imageUrl("b", Color::rgba(0, 0, 1));
    const std::string c = core::Url::fromPath(dir.file("c.png")).absoluteString(),
                      e = core::Url::fromPath(dir.file("e.png")).absoluteString();
    int n = 0;
    for (const auto& url : {a, b, c, e, c}) {
        show(item(std::to_string(n++), url));
        ASSERT_TRUE(settle());
        turn();
    }
    EXPECT_EQ(alpha(0), 0);
    EXPECT_EQ(alpha(1), 0);
    core::log::setEchoToStandardError(true);
}

// The backdrop pictures fill the panel: their images are decoded for its pixels.
TEST_F(StagePanelTest, TheBackdropIsDecodedForThePanelsSize) {
    const std::string path = dir.file("large.png");
    ASSERT_TRUE(gfx::Image::make(1200, 1800)->writePng(path));
    show(item("1", core::Url::fromPath(path).absoluteString()));
    ASSERT_TRUE(settle());
    const auto& image = panel->backs[panel->frontBackIndex()]->imageView->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 600);
    EXPECT_EQ(image->pixelHeight(), 900);
}

} // namespace
