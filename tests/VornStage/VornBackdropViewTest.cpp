/*
 * Drives a backdrop view through its module definition or through direct show calls, and compares
 * what its two stacked pictures, two gradients and video view end up displaying. A show with
 * something new to display brings the other picture to the front, loads the image into it and
 * fades the previous one out, so expected values alternate between the pictures, with the first
 * show landing in picture 1. A manual clock moves the fades, while image loads are waited for on
 * the main run loop. Many checks reduce both pictures to one comparable value, taken after the
 * fades have ended.
 */
#include "VornStage/VornBackdropView.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Url.h"
#include "platform/images/ImageManager.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/VornStage/BackdropTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vorn;
using gfx::Color;

namespace {

const Color red = Color::rgba(1, 0, 0);
const Color blue = Color::rgba(0, 0, 1);
const Color green = Color::rgba(0, 1, 0);

// Compares channel by channel, because colours that went through an image file, a gradient or the
// compositor can be off by rounding. The default tolerance of 0.02 is about five steps of an 8-bit
// channel (0.02 x 255 = 5.1).
void expectColor(const Color& got, const Color& want, const std::string& where, double tol = 0.02) {
    EXPECT_NEAR(got.red, want.red, tol) << where;
    EXPECT_NEAR(got.green, want.green, tol) << where;
    EXPECT_NEAR(got.blue, want.blue, tol) << where;
    EXPECT_NEAR(got.alpha, want.alpha, tol) << where;
}

// Pictures come from files written here, as paths, file URLs and image names of a package.
class BackdropPictureTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, so the directory object outlives this function and the tests of the suite, while
        // the main bundle keeps pointing at its path. A bare name such as "wall" is looked up
        // there.
        static test::TempDir package;
        test::writeImage(package.file("wall.png"), green);
        core::Bundle::setMain(std::make_shared<core::Bundle>(package.path()));
    }

    // Returns the path of a one-colour file in this test's own directory; the extension is added
    // here, so callers pass a bare name.
    std::string image(const std::string& name, const Color& color) {
        return test::writeImage(dir.file(name + ".png"), color);
    }
    std::string url(const std::string& path) { return core::Url::fromPath(path).absoluteString(); }
    // Loads a URL through the image library and waits for it. Loads of one URL share one transfer
    // and completions run in order, so every earlier load of the URL has completed by then.
    static bool awaitLoad(const std::string& u) {
        bool done = false;
        // Asks for a fresh attempt even if the URL has failed before; the test with a missing file
        // awaits the same failing URL several times.
        images::LoadOptions retry;
        retry.retryFailed = true;
        images::ImageManager::shared()->loadImage(u, retry, [&](const images::LoadResult&) { done = true; });
        return core::RunLoop::main().runUntil([&] { return done; }, 10);
    }

    // What is on screen: per picture its image's colour, model alpha and running animations.
    struct Screen {
        int front;
        Color image[2];
        double alpha[2];
        bool animating[2];
        // Compares every field exactly, the alphas included, so a Screen literal fits once the
        // fades have ended and their completions have run. Values in mid-fade are read from the
        // presentation layer with a tolerance instead.
        bool operator==(const Screen&) const = default;
    };
    Screen screen() const {
        Screen s{b.view->frontPicture(), {}, {}, {}};
        for (int i = 0; i < 2; ++i) {
            s.image[i] = test::imageColor(b.pic(i));
            // The model alpha takes its target value as soon as a fade starts; what is drawn
            // meanwhile is in presentation().opacity. The animation flag is therefore what tells a
            // finished fade from a running one here.
            s.alpha[i] = b.pic(i).alpha();
            s.animating[i] = b.pic(i).layer()->hasAnimations();
        }
        return s;
    }
    // Goes straight to the view, without the argument conversion that a call through the module
    // definition involves.
    void show(std::optional<std::string> u, std::optional<std::string> id, bool animated = false) {
        b.view->show(std::move(u), std::move(id), animated);
    }

    // Members are built in this order and destroyed in reverse, so the manual clock is in place
    // before the backdrop exists and until it is gone.
    test::ManualTime time;
    test::TempDir dir;
    test::Backdrop b;
};

TEST_F(BackdropPictureTest, BuildsItsTreeAndItsModuleDefinition) {
    auto& v = *b.view;
    EXPECT_STREQ(v.className(), "VornBackdropView");
    EXPECT_EQ(v.backgroundColor(), Color::black());
    EXPECT_TRUE(v.clipsToBounds());
    EXPECT_FALSE(v.isUserInteractionEnabled());
    // ASSERT rather than EXPECT, because the code below indexes into the list and a wrong size has
    // to end the test.
    ASSERT_EQ(v.subviews().size(), 2u);
    const auto& holder = v.subviews()[0];
    EXPECT_FALSE(holder->isUserInteractionEnabled());
    ASSERT_EQ(holder->subviews().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(b.pic(i).contentMode(), ui::ContentMode::ScaleAspectFill);
        EXPECT_TRUE(b.pic(i).clipsToBounds());
        EXPECT_EQ(b.pic(i).alpha(), 0);
        EXPECT_FALSE(b.pic(i).image());
    }
    EXPECT_EQ(b.videoView().alpha(), 0);
    EXPECT_EQ(b.videoView().backgroundColor(), Color::clear());
    EXPECT_FALSE(b.videoView().isUserInteractionEnabled());

    // Bottom to top: the pictures, the video, the vignette, the bottom fade.
    const auto& layers = v.layer()->sublayers();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0], holder->layer());
    EXPECT_EQ(layers[1], b.videoView().layer());
    const auto black = Color::black();
    // The black is lightest at 38 % of the height and heaviest at the bottom. Start and end points
    // that share x = 0.5 make the gradient run straight down.
    EXPECT_EQ(b.vignette().colors(),
              (std::vector<Color>{black.withAlpha(0.681), black.withAlpha(0.549), black.withAlpha(0.791)}));
    EXPECT_EQ(b.vignette().locations(), (std::vector<double>{0, 0.38, 1}));
    EXPECT_EQ(b.vignette().startPoint(), gfx::Point(0.5, 0));
    EXPECT_EQ(b.vignette().endPoint(), gfx::Point(0.5, 1));
    EXPECT_EQ(b.bottomFade().colors(), (std::vector<Color>{black.withAlpha(0), black}));
    EXPECT_EQ(b.bottomFade().locations(), (std::vector<double>{0, 1}));

    EXPECT_EQ(b.definition.name(), "VornBackdrop");
    const auto& d = *b.definition.viewDefinition();
    std::vector<std::string> props, functions;
    for (const auto& p : d.props)
        props.push_back(p.name);
    for (const auto& f : d.asyncFunctions)
        functions.push_back(f.name);
    // Names are compared in the order of their declaration, so a reordering fails just like a
    // missing or an added name.
    EXPECT_EQ(props, (std::vector<std::string>{"background", "wallpaper"}));
    EXPECT_EQ(d.events, std::vector<std::string>{"onTrailer"});
    EXPECT_EQ(functions,
              (std::vector<std::string>{"setBackdrop", "playTrailer", "stopTrailer", "setImmersive"}));
    EXPECT_TRUE(v.eventSender("onTrailer"));
}

TEST_F(BackdropPictureTest, LaysOutEverythingFullSizeAndTheBottomFadeOverTheLowerHalf) {
    b.view->layoutIfNeeded();
    ui::Transaction::flush(); // the shades have been shown: from now on they could animate implicitly
    // The size changes after a first layout, so the frames below have to come from a second pass.
    // With a height of 120 the bottom fade begins at 60 and is 60 high.
    b.view->setFrame({0, 0, 200, 120});
    b.view->layoutIfNeeded();
    const gfx::Rect full{0, 0, 200, 120};
    EXPECT_EQ(b.view->subviews()[0]->frame(), full);
    EXPECT_EQ(b.pic(0).frame(), full);
    EXPECT_EQ(b.pic(1).frame(), full);
    EXPECT_EQ(b.videoView().frame(), full);
    EXPECT_EQ(b.vignette().frame(), full);
    EXPECT_EQ(b.bottomFade().frame(), gfx::Rect(0, 60, 200, 60));
    EXPECT_FALSE(b.vignette().hasAnimations());
    EXPECT_FALSE(b.bottomFade().hasAnimations());
}

TEST_F(BackdropPictureTest, TheBackgroundColourRunsTheBottomFadeFromClearToFull) {
    // Hex works with or without the hash. In the eight-digit form the last pair is alpha, so 80
    // gives 128 / 255, about 0.502. Text that cannot be read as a colour gives black and does not
    // keep the previous colour.
    const std::pair<const char*, Color> cases[] = {
        {"#ff0000", red},
        {"00f", blue},
        {"#00ff0080", green.withAlpha(128 / 255.0)},
        {"rgb(0, 0, 255)", blue},
        {"not a colour", Color::black()},
        {"", Color::black()},
    };
    for (const auto& [text, color] : cases) {
        ASSERT_TRUE(b.setProp("background", text));
        const auto& stops = b.bottomFade().colors();
        ASSERT_EQ(stops.size(), 2u);
        // The clear end is the new colour at alpha 0, not one fixed transparent black, so a new
        // background has to replace both stops.
        expectColor(stops[0], color.withAlpha(0), text, 0.003);
        expectColor(stops[1], color, text, 0.003);
    }
    ASSERT_TRUE(b.setProp("background", "#ff0000"));
    // Unlike unreadable text, a value of the wrong type does not turn the fade black: the red set
    // just before stays.
    EXPECT_FALSE(b.setProp("background", 12)) << "a value of another type is skipped";
    expectColor(b.bottomFade().colors()[1], red, "kept");
}

TEST_F(BackdropPictureTest, AnAnimatedShowCrossfadesBetweenThePictures) {
    const auto redPath = image("red", red), bluePath = image("blue", blue);
    // The arguments are the source, the item's id and the animated flag. A path is loaded by the
    // time the call returns, which is why the image can be checked at once; the image of a URL
    // arrives on a later turn.
    ASSERT_TRUE(b.call("setBackdrop", {redPath, "a", true}));
    EXPECT_EQ(b.view->frontPicture(), 1);
    expectColor(test::imageColor(b.pic(1)), red, "the incoming picture");
    EXPECT_EQ(b.pic(1).alpha(), 1);
    // Half of 0.35 s is 0.175 s, where the curve passes 0.5. The next step brings the total to
    // 0.375 s, just past the end.
    time.advance(0.175);
    EXPECT_NEAR(b.pic(1).layer()->presentation().opacity, 0.5, 0.01) << "halfway through 0.35 s";
    time.advance(0.2);
    EXPECT_EQ(b.pic(1).layer()->presentation().opacity, 1);
    EXPECT_EQ(b.pic(0).alpha(), 0);

    ASSERT_TRUE(b.call("setBackdrop", {bluePath, "b", true}));
    EXPECT_EQ(b.view->frontPicture(), 0);
    // 0.3 is only an intermediate target: once the whole show completes, the outgoing picture
    // drops to 0, as the comparison after 0.4 s shows. That step outlasts both fades, 0.22 s and
    // 0.35 s.
    EXPECT_EQ(b.pic(1).alpha(), 0.3) << "the outgoing picture dims";
    EXPECT_EQ(b.pic(1).layer()->animationForKey("opacity")->duration, 0.22);
    EXPECT_EQ(b.pic(0).layer()->animationForKey("opacity")->duration, 0.35);
    time.advance(0.4);
    EXPECT_EQ(screen(), (Screen{0, {blue, red}, {1, 0}, {false, false}}))
        << "the outgoing picture is hidden at the end and keeps its image";

    ASSERT_TRUE(b.call("setBackdrop", {redPath, "c", false}));
    time.advance(0); // the completion of a show without animation comes on the next turn
    EXPECT_EQ(screen(), (Screen{1, {blue, red}, {0, 1}, {false, false}}));
}

TEST_F(BackdropPictureTest, TheCompositorShowsThePicturesUnderTheShades) {
    auto window = ui::Window::make({0, 0, 160, 90});
    window->addSubview(b.view);
    b.setProp("background", "#00ff00");
    show(image("red", red), "a");
    time.advance(0);
    auto at = [&](const gfx::Image& image, int x, int y) {
        // Snapshot pixels are premultiplied ARGB words and must be converted before they can be
        // compared with plain colours.
        return Color::fromPremultipliedArgb(image.pixelAt(x, y));
    };
    auto frame = window->snapshot();
    // Black at 0.681 over red lets 1 - 0.681 = 0.319 through. In the bottom row the fade lies
    // above the vignette, so the green arrives undarkened.
    expectColor(at(*frame, 80, 0), Color::rgba(1 - 0.681, 0, 0), "the vignette's top", 0.03);
    expectColor(at(*frame, 80, 89), green, "the bottom fade's full colour", 0.03);
    // Row 44 is the last one above the fade, which starts at 45 in a window 90 high. The vignette
    // is at about 0.59 there, so roughly 0.41 of the red remains.
    const Color middle = at(*frame, 80, 44);
    EXPECT_GT(middle.red, 0.3) << "the picture under the vignette, the fade still clear";
    EXPECT_LT(middle.green, 0.05);

    show(image("blue", blue), "b", true);
    // At 0.15 s both fades are still running, so both colours are present. Another 0.3 s makes
    // 0.45 s, past the end of the longer one.
    time.advance(0.15);
    frame = window->snapshot();
    const Color mixed = at(*frame, 80, 20);
    EXPECT_GT(mixed.red, 0.03) << "the old picture still shows";
    EXPECT_GT(mixed.blue, 0.03) << "the new one already shows";
    time.advance(0.3);
    frame = window->snapshot();
    expectColor(at(*frame, 80, 0), Color::rgba(0, 0, 1 - 0.681), "only the new picture", 0.03);
}

TEST_F(BackdropPictureTest, ShowsForTheItemOnScreenOrTheSameTargetChangeNothing) {
    const auto redPath = image("red", red), bluePath = image("blue", blue);
    show(redPath, "a");
    time.advance(0);
    const Screen before = screen();
    // The id decides ahead of the url: for the item on screen, another url or none at all starts
    // no fade and swaps no pictures.
    show(bluePath, "a", true);
    show(std::nullopt, "a", true);
    EXPECT_EQ(screen(), before) << "the item already shown keeps its picture, whatever the url";

    show(bluePath, std::nullopt);
    time.advance(0);
    const Screen idless = screen();
    EXPECT_EQ(idless.front, 0);
    show(bluePath, std::nullopt, true);
    EXPECT_EQ(screen(), idless) << "the same url and the same (absent) id";
}

TEST_F(BackdropPictureTest, AShowWithoutUrlShowsTheWallpaperOrNothing) {
    const auto redPath = image("red", red), bluePath = image("blue", blue);
    show(redPath, "a");
    time.advance(0);

    // No wallpaper: the front picture fades out over 0.22 s and nothing replaces it.
    show(std::nullopt, "b", true);
    EXPECT_EQ(b.view->frontPicture(), 0);
    EXPECT_EQ(b.pic(1).alpha(), 0);
    EXPECT_EQ(b.pic(1).layer()->animationForKey("opacity")->duration, 0.22);
    time.advance(0.3);
    const Screen blank = screen();
    // Repeating the blank show must not even swap the pictures. Screen holds the front index,
    // which stays 0 here, and so the wallpaper below lands in picture 1.
    show(std::nullopt, "b", true);
    EXPECT_EQ(screen(), blank) << "nothing to show, and nothing shown";

    // With a wallpaper, each show without url for that id crossfades the wallpaper in again.
    b.setProp("wallpaper", bluePath);
    EXPECT_EQ(screen(), blank) << "an item has been shown: a new wallpaper waits for a show";
    show(std::nullopt, "b", true);
    time.advance(0.4);
    EXPECT_EQ(screen(), (Screen{1, {Color::clear(), blue}, {0, 1}, {false, false}}));
    show(std::nullopt, "b", true);
    time.advance(0.4);
    EXPECT_EQ(screen(), (Screen{0, {blue, blue}, {1, 0}, {false, false}}));
}

TEST_F(BackdropPictureTest, TheWallpaperShowsAtOnceUntilAnItemIsShown) {
    const auto redPath = image("red", red), bluePath = image("blue", blue);
    // While no item has been shown, each wallpaper text set here causes a show of its own, so the
    // front index goes 1, 0, 1 over the three assignments, the last of them with an unchanged
    // text.
    ASSERT_TRUE(b.setProp("wallpaper", redPath));
    time.advance(0);
    EXPECT_EQ(screen(), (Screen{1, {Color::clear(), red}, {0, 1}, {false, false}}));
    ASSERT_TRUE(b.setProp("wallpaper", bluePath));
    time.advance(0);
    EXPECT_EQ(screen(), (Screen{0, {blue, red}, {1, 0}, {false, false}}));
    ASSERT_TRUE(b.setProp("wallpaper", bluePath));
    time.advance(0);
    EXPECT_EQ(screen(), (Screen{1, {blue, blue}, {0, 1}, {false, false}})) << "the same text is shown again";

    // Clearing the wallpaper starts no show, so the front index stays at 1 and the last image
    // stays up.
    ASSERT_TRUE(b.setProp("wallpaper", nullptr));
    time.advance(0);
    EXPECT_EQ(screen(), (Screen{1, {blue, blue}, {0, 1}, {false, false}}))
        << "no wallpaper leaves the screen";
}

TEST_F(BackdropPictureTest, PicturesComeFromUrlsPathsAndImageNames) {
    // A text with "://" that is no URL (it holds a space) is read as a path.
    std::filesystem::create_directories(dir.file("odd dir:"));
    // Written with one slash and asked for with two: the file system takes both for the same path,
    // while the doubled slash gives the text its "://".
    test::writeImage(dir.file("odd dir:/pic.png"), blue);
    const std::string oddPath = dir.file("odd dir://pic.png");
    struct Case {
        std::string text;
        Color shown;
    } cases[] = {
        {url(image("red", red)), red},
        {image("blue2", blue), blue},
        {oddPath, blue},
        {"wall", green},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a new id, since a show for the item already on screen would be ignored.
        // The front picture's alpha becomes 1 once its image is in, so the wait below suits
        // immediate and later loads alike.
        show(c.text, "item" + std::to_string(n++));
        ASSERT_TRUE(
            core::RunLoop::main().runUntil([&] { return b.pic(b.view->frontPicture()).alpha() == 1; }, 10))
            << c.text;
        expectColor(test::imageColor(b.pic(b.view->frontPicture())), c.shown, c.text);
    }
}

TEST_F(BackdropPictureTest, ALoadThatFailsLeavesTheOutgoingPictureDimmedAndIsTriedAgain) {
    show(image("red", red), "a");
    time.advance(0);
    const std::string missing = url(dir.file("missing.png"));
    // One failing source of each kind: a URL, a path and an image name. From front 1 the swaps go
    // 0, 1, 0, so picture 1 is the outgoing one in the last show. It still holds red because the
    // failed loads put no image in it, and it rests at 0.3 because the final hiding comes with a
    // successful load.
    for (const std::string& text : {missing, dir.file("missing.png"), std::string("nothing")}) {
        show(text, "m" + text, true);
        ASSERT_TRUE(awaitLoad(missing));
        time.advance(0.4);
    }
    // The three failed shows flipped the pictures three times; the red one is the outgoing one.
    EXPECT_EQ(screen(), (Screen{0, {Color::clear(), red}, {0, 0.3}, {false, false}}));

    // The file is there now: showing its URL again loads it, though that URL failed before.
    test::writeImage(dir.file("missing.png"), blue);
    // This swap makes picture 1 the front one, so blue replaces the red there.
    show(missing, "back", true);
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return test::imageColor(b.pic(1)) == blue; }, 10));
    time.advance(0.4);
    EXPECT_EQ(screen(), (Screen{1, {Color::clear(), blue}, {0, 1}, {false, false}}));
}

TEST_F(BackdropPictureTest, ALateImageIsDroppedWhenALaterShowSwappedAgain) {
    // From the memory cache the three images arrive after the three shows, in order: the first and
    // the third load into the same picture view; the second arrives for one no longer in front.
    const auto redUrl = url(image("red", red)), blueUrl = url(image("blue", blue)),
               greenUrl = url(image("green", green));
    for (const auto& u : {redUrl, blueUrl, greenUrl})
        ASSERT_TRUE(awaitLoad(u));
    // The front index goes 1, 0, 1 without a turn of the run loop between the shows, so none of
    // the images can arrive before the last swap.
    show(redUrl, "a", true);
    show(blueUrl, "b", true);
    show(greenUrl, "c", true);
    EXPECT_FALSE(b.pic(0).image());
    EXPECT_FALSE(b.pic(1).image()) << "loads complete later, also from the memory cache";

    time.advance(0.5);
    // Picture 0 ends without an image: the blue one was meant for it, but picture 1 was in front
    // when it arrived.
    EXPECT_EQ(screen(), (Screen{1, {Color::clear(), green}, {0, 1}, {false, false}}));
}

// The pictures fill the view: their images are decoded for its pixels, from a URL or a path.
TEST_F(BackdropPictureTest, APictureIsDecodedForTheViewsSize) {
    b.view->setFrame({0, 0, 640, 360});
    // The pictures need their size before a show asks for an image. Decoding 1280 x 720 for 640 x
    // 360 halves both sides, and as the proportions match, filling the view crops nothing.
    b.view->layoutIfNeeded();
    const std::string path = dir.file("large.png");
    ASSERT_TRUE(gfx::Image::make(1280, 720)->writePng(path));
    int n = 0;
    for (const std::string& source : {url(path), path}) {
        // The first show uses picture 1 and the second picture 0. Neither has an image before its
        // turn, so a non-null image is the one just loaded.
        show(source, "item" + std::to_string(n++));
        ASSERT_TRUE(core::RunLoop::main().runUntil(
            [&] { return b.pic(b.view->frontPicture()).image() != nullptr; }, 10));
        const auto& image = b.pic(b.view->frontPicture()).image();
        EXPECT_EQ(image->pixelWidth(), 640) << source;
        EXPECT_EQ(image->pixelHeight(), 360) << source;
    }
}

} // namespace
