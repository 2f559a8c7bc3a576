/*
 * Runs StagePicture against real image files and the main run loop. A typical test writes a file
 * in its own folder, hands the file URL to load(), turns the loop with settle() until nothing is
 * pending, then checks three things: the colour of the image, which of the mark, image and title
 * show, and how often onReady ran. The suite setup fixes the home directory and application bundle
 * before any picture is made. The layout and decoding tests check sizes worked out from the
 * picture's frame and the screen scale.
 */
#include "VornStage/StagePicture.h"
#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Url.h"
#include "platform/gfx/Path.h"
#include "platform/images/ImageDecoder.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorn;
using gfx::Color;

namespace {

// Pictures load through the shared image loader, from files written here.
class StagePictureTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A static local lives until the process ends, not just until this function returns,
        // because the home directory set from it stays in use by the tests that follow.
        static test::TempDir home;
        core::paths::setHomeDirectory(home.path());
        // The application package is the source tree's app folder, with the stage mark.
        core::Bundle::setMain(std::make_shared<core::Bundle>(test::sourceDir() + "/app"));
    }

    // A file URL of a 4 x 4 image of one colour.
    std::string imageUrl(const std::string& name, Color color) {
        auto image = gfx::Image::make(4, 4);
        for (int i = 0; i < 16; ++i)
            image->mutablePixels()[i] = color.premultipliedArgb();
        std::string path = dir.file(name + ".png");
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a string.
        EXPECT_TRUE(image->writePng(path));
        return core::Url::fromPath(path).absoluteString();
    }
    // The URL is well formed but nothing writes the file, so load() accepts it and starts a
    // request that then fails. That is a different path from a text that is no URL.
    std::string missingUrl(const std::string& name) {
        return core::Url::fromPath(dir.file(name + ".png")).absoluteString();
    }

    // False means the load was still pending when the limit of 10 ran out. A failed load settles
    // too, so a true result says nothing about an image having arrived.
    static bool settle(const std::shared_ptr<StagePicture>& p) {
        return core::RunLoop::main().runUntil([&] { return !p->hasPendingLoad(); }, 10);
    }
    // One pixel is enough because imageUrl() fills the whole image with one colour. The picture
    // must already have an image, since the pointer is used unchecked.
    static Color shownColor(const StagePicture& p) {
        return Color::fromPremultipliedArgb(p.imageView->image()->pixelAt(0, 0));
    }

    // What shows: mark, image, title.
    static std::tuple<bool, bool, bool> visible(const StagePicture& p) {
        // An image view that is not hidden but has no image counts as not showing, so the middle
        // value alone cannot tell whether the view is hidden.
        return {!p.markView->isHidden(), !p.imageView->isHidden() && p.imageView->image(),
                !p.titleLabel->isHidden()};
    }

    test::TempDir dir;
    // Counts onReady calls. The callbacks capture the fixture, which outlives the pictures held in
    // each test body.
    int ready = 0;
};

TEST_F(StagePictureTest, BuildsAPlaceholder) {
    auto p = StagePicture::make();
    EXPECT_EQ(p->frame(), gfx::Rect(0, 0, 0, 0));
    EXPECT_TRUE(p->clipsToBounds());
    // This has to stop the test on failure, as the lines below index three entries.
    ASSERT_EQ(p->subviews().size(), 3u);
    EXPECT_EQ(p->subviews()[0], p->markView);
    EXPECT_EQ(p->subviews()[1], p->imageView);
    EXPECT_EQ(p->subviews()[2], p->titleLabel);
    EXPECT_EQ(p->imageView->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_TRUE(p->imageView->clipsToBounds());
    EXPECT_EQ(p->imageView->autoresizingMask(),
              ui::autoresizing::flexibleWidth | ui::autoresizing::flexibleHeight);
    EXPECT_EQ(p->markView->contentMode(), ui::ContentMode::ScaleAspectFit);
    EXPECT_EQ(p->markView->alpha(), 0.55);
    ASSERT_TRUE(p->markView->image());
    EXPECT_EQ(p->markView->image(), StagePicture::stageMark()); // read once, shared
    EXPECT_EQ(p->titleLabel->textColor(), Color::whiteColor());
    EXPECT_EQ(p->titleLabel->numberOfLines(), 3);
    EXPECT_TRUE(p->titleLabel->font().isItalic());
    EXPECT_EQ(p->titleLabel->font().pointSize(), 12);
    EXPECT_EQ(p->titleLabel->font().numericWeight(), 800);
    EXPECT_EQ(p->layer()->cornerRadius(), 6);
    EXPECT_EQ(p->layer()->maskedCorners(), gfx::corner::all);
    EXPECT_EQ(p->backgroundColor(), Color::black());
    EXPECT_EQ(visible(*p), std::make_tuple(true, false, false));
    EXPECT_EQ(StagePicture::make()->markView->image(), p->markView->image());
}

TEST_F(StagePictureTest, FieldWritesTakeEffectAtOnce) {
    auto p = StagePicture::make();
    p->setRadius(10);
    EXPECT_EQ(p->layer()->cornerRadius(), 10);
    p->setSquareRight(true);
    // 5 is binary 0101: of the four corner bits in 15, squaring the right side clears bits 1 and
    // 3. Turning it off restores all four.
    EXPECT_EQ(p->layer()->maskedCorners(), 5u);
    p->setSquareRight(false);
    EXPECT_EQ(p->layer()->maskedCorners(), 15u);

    p->setTitle("Straße");
    // Upper-casing may lengthen the text: the single letter ß becomes SS, which a letter-by-letter
    // mapping could not give.
    EXPECT_EQ(p->titleLabel->text(), "STRASSE");
    EXPECT_TRUE(p->titleLabel->isHidden()); // the title waits for the next updateLook()
    p->setPlaceholderColor(Color::rgba(1, 0, 0));
    EXPECT_EQ(p->backgroundColor(), Color::rgba(1, 0, 0));
    // Unlike setTitle(), the colour setter also refreshes what is shown, so the title set earlier
    // appears here.
    EXPECT_EQ(visible(*p), std::make_tuple(true, false, true));
    p->setShowMark(false);
    EXPECT_EQ(visible(*p), std::make_tuple(false, false, true));
    p->setDummy(true);
    EXPECT_EQ(visible(*p), std::make_tuple(false, false, false));
    // Asked of the view directly, because visible() would report false anyway while no image has
    // been loaded.
    EXPECT_TRUE(p->imageView->isHidden());
    p->setShowMark(true);
    EXPECT_EQ(visible(*p), std::make_tuple(true, false, false));
    p->setTitle(std::nullopt);
    EXPECT_EQ(p->titleLabel->text(), "");
}

TEST_F(StagePictureTest, NoneAndTextsThatAreNoUrl) {
    auto p = StagePicture::make();
    p->onReady = [this] { ++ready; };
    // A new picture already has no URL text, so this counts as a repeat and urlText() stays empty.
    p->load(std::nullopt); // both none: the same request
    EXPECT_FALSE(p->urlText());
    p->setTitle("Dune");
    // An empty string differs from none, so it is a new request. It starts no load, yet the look
    // is refreshed and the waiting title appears.
    p->load("");
    EXPECT_EQ(p->urlText(), std::optional<std::string>(""));
    EXPECT_FALSE(p->hasPendingLoad());
    EXPECT_EQ(visible(*p), std::make_tuple(true, false, true)); // updateLook() ran
    p->load("");
    p->load("has space");
    EXPECT_FALSE(p->hasPendingLoad());
    // onReady stays silent through all of these calls, the repeated text included, since no image
    // was ever shown.
    EXPECT_EQ(ready, 0);
}

TEST_F(StagePictureTest, SameTextTwiceIsOneLoadAndReadyAgainOnceShown) {
    auto p = StagePicture::make();
    p->onReady = [this] { ++ready; };
    p->setTitle("Dune");
    // Brings the title up before the load, so the check after load() can prove that starting a
    // request leaves the look alone.
    p->updateLook();
    std::string a = imageUrl("a", Color::rgba(1, 0, 0));
    p->load(a);
    EXPECT_TRUE(p->hasPendingLoad());
    EXPECT_EQ(visible(*p), std::make_tuple(true, false, true)); // nothing changes before the image
    // The repeat comes while the first load is still pending. It must neither start a second one
    // nor report ready early.
    p->load(a);
    EXPECT_EQ(ready, 0);
    ASSERT_TRUE(settle(p));
    // The condition is never true, so the loop turns for the full 0.05 and a second completion, if
    // there were one, would be counted below.
    core::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(shownColor(*p), Color::rgba(1, 0, 0));
    // The loaded image replaces both the mark and the title.
    EXPECT_EQ(visible(*p), std::make_tuple(false, true, false));
    p->load(a);
    EXPECT_EQ(ready, 2); // inside the call
    EXPECT_FALSE(p->hasPendingLoad());
}

TEST_F(StagePictureTest, AFailedLoadKeepsTheEarlierImage) {
    auto p = StagePicture::make();
    p->onReady = [this] { ++ready; };
    p->load(imageUrl("a", Color::rgba(1, 0, 0)));
    ASSERT_TRUE(settle(p));
    ASSERT_EQ(ready, 1);
    std::string b = missingUrl("b");
    p->load(b);
    EXPECT_TRUE(p->hasPendingLoad());
    ASSERT_TRUE(settle(p));
    // The failure ends the pending state without calling onReady, so the count stays at the 1 that
    // came from the first image.
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(shownColor(*p), Color::rgba(1, 0, 0));
    // The same text again starts nothing, and the image shown is A's, not B's: not ready.
    p->load(b);
    EXPECT_FALSE(p->hasPendingLoad());
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(shownColor(*p), Color::rgba(1, 0, 0));
}

TEST_F(StagePictureTest, ANewerRequestOwnsThePicture) {
    auto p = StagePicture::make();
    p->onReady = [this] { ++ready; };
    p->load(imageUrl("a", Color::rgba(1, 0, 0)));
    // Issued before the loop has turned, so the first request is still pending when it is
    // replaced.
    p->load(imageUrl("b", Color::rgba(0, 0, 1)));
    ASSERT_TRUE(settle(p));
    core::RunLoop::main().runUntil([] { return false; }, 0.1); // a late completion of A would land now
    // Exactly one call: the replaced request does not report ready.
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(shownColor(*p), Color::rgba(0, 0, 1));

    // A text that is no URL empties the picture and cancels what was pending.
    p->load(imageUrl("c", Color::rgba(0, 1, 0)));
    p->load("not a url");
    EXPECT_FALSE(p->hasPendingLoad());
    // Contrast with a well-formed URL whose load fails, which keeps the earlier image. Here the
    // image is gone as soon as load() returns.
    EXPECT_FALSE(p->imageView->image());
    core::RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(p->imageView->image());
    EXPECT_EQ(ready, 1);
}

TEST_F(StagePictureTest, AReleasedPictureIgnoresItsCompletion) {
    auto p = StagePicture::make();
    p->onReady = [this] { ++ready; };
    p->load(imageUrl("a", Color::rgba(1, 0, 0)));
    // Gives up the test's only reference while the load is in flight. The counter belongs to the
    // fixture, so it can still be read after the loop has turned.
    p.reset();
    core::RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(ready, 0);
}

TEST_F(StagePictureTest, ADummyShowsOnlyItsBackgroundAndMark) {
    auto p = StagePicture::make();
    p->setTitle("Dune");
    p->load(imageUrl("a", Color::rgba(1, 0, 0)));
    ASSERT_TRUE(settle(p));
    p->setDummy(true);
    // Being a dummy only hides the image. The view still holds it.
    EXPECT_TRUE(p->imageView->image());
    EXPECT_EQ(visible(*p), std::make_tuple(true, false, false));
    p->setShowMark(false);
    EXPECT_EQ(visible(*p), std::make_tuple(false, false, false));
}

TEST_F(StagePictureTest, Layout) {
    auto p = StagePicture::make();
    p->setTitle("A long title that takes a few lines");
    p->setFrame({10, 20, 200, 300});
    p->layoutSubviews();
    // The picture's own origin of 10, 20 does not matter here, as subviews are placed in its own
    // coordinates.
    EXPECT_EQ(p->imageView->frame(), gfx::Rect(0, 0, 200, 300));
    gfx::Rect mark = p->markView->frame();
    // The mark is 0.26 of the width, 200 * 0.26 = 52, and centred: (200 - 52) / 2 = 74 across and
    // (300 - 52) / 2 = 124 down.
    EXPECT_DOUBLE_EQ(mark.origin.x, 74);
    EXPECT_DOUBLE_EQ(mark.origin.y, 124);
    EXPECT_DOUBLE_EQ(mark.size.width, 52);
    EXPECT_DOUBLE_EQ(mark.size.height, 52);
    // The title size follows the width: 200 * 0.11 = 22.
    EXPECT_DOUBLE_EQ(p->titleLabel->font().pointSize(), 22);
    EXPECT_TRUE(p->titleLabel->font().isItalic());
    const double h = p->titleLabel->sizeThatFits({168, 300}).height;
    EXPECT_GT(h, 0);
    // The title keeps 16 points from the left, right and bottom edges, so its width is 200 - 2 *
    // 16 = 168 and its top depends on the measured height.
    EXPECT_EQ(p->titleLabel->frame(), gfx::Rect(16, 300 - 16 - h, 168, h));

    p->setFrame({0, 0, 80, 120}); // narrower than 9 / 0.11
    p->layoutSubviews();
    // 80 * 0.11 = 8.8 falls below the smallest size, so 9 is used.
    EXPECT_EQ(p->titleLabel->font().pointSize(), 9);
    p->setFrame({0, 0, 0, 120});
    p->layoutSubviews();
    // With no width the mark shrinks to nothing, although the height is still 120.
    EXPECT_EQ(p->markView->frame().size, (gfx::Size{0, 0}));
}

// A poster is decoded for the pixels it is drawn at and draws as the whole image would (at a
// size where the decoder scales the JPEG itself, and at one where it only resamples); asked again
// for more pixels than its last load, it loads again.
TEST_F(StagePictureTest, LoadsThePixelsItDrawsAndLooksTheSame) {
    ui::Screen::main().configure({1920, 1080}, 2);
    const std::string poster = test::fixturePath("images/poster.jpg");
    const std::string url = core::Url::fromPath(poster).absoluteString();
    for (const gfx::Size size : {gfx::Size{90, 135}, gfx::Size{40, 60}}) {
        SCOPED_TRACE(size.width);
        const std::string copy = dir.file("poster" + std::to_string(int(size.width)) + ".jpg");
        ASSERT_TRUE(core::paths::copyFile(poster, copy)); // not in the memory cache yet
        auto p = StagePicture::make({0, 0, size.width, size.height});
        p->load(core::Url::fromPath(copy).absoluteString());
        ASSERT_TRUE(settle(p));
        ASSERT_TRUE(p->imageView->image());
        // Points times the screen scale of 2: 90 x 135 points give 180 x 270 pixels, and 40 x 60
        // give 80 x 120.
        EXPECT_EQ(p->imageView->image()->pixelWidth(), size.width * 2);
        EXPECT_EQ(p->imageView->image()->pixelHeight(), size.height * 2);

        auto whole = StagePicture::make({0, 0, size.width, size.height});
        // The reference bypasses load(): the file is decoded without a target size and scaled only
        // when drawn.
        whole->imageView->setImage(images::ImageDecoder::decodeFile(poster));
        whole->updateLook();
        p->layoutIfNeeded();
        whole->layoutIfNeeded();
        const auto drawn = ui::Compositor::render(*p, 2), expected = ui::Compositor::render(*whole, 2);
        ASSERT_TRUE(drawn && expected);
        int worst = 0;
        double sum = 0;
        for (int y = 0; y < drawn->pixelHeight(); ++y)
            for (int x = 0; x < drawn->pixelWidth(); ++x)
                for (int shift = 0; shift < 32; shift += 8) {
                    // The shifts 0, 8, 16 and 24 pick the four channels of a pixel. Each is made
                    // an int before subtracting, since an unsigned difference would wrap below
                    // zero.
                    const int d = std::abs(int((drawn->pixelAt(x, y) >> shift) & 255) -
                                           int((expected->pixelAt(x, y) >> shift) & 255));
                    worst = std::max(worst, d);
                    sum += d;
                }
        // Scaling inside the JPEG's blocks moves a sharp edge's pixels a little, nothing more.
        EXPECT_LE(worst, 48);
        // The mean over all channels. At 180 x 270 pixels there are 194400 of them, so the
        // differences together must stay below 194400.
        EXPECT_LT(sum / (drawn->pixelWidth() * drawn->pixelHeight() * 4.0), 1.0);
    }

    auto p = StagePicture::make({0, 0, 90, 135});
    p->load(url);
    ASSERT_TRUE(settle(p));
    p->load(url); // the same request
    EXPECT_FALSE(p->hasPendingLoad());
    p->load(url, {171, 256.5});
    // Same URL, but 171 x 256.5 points need 342 x 513 pixels, more than the 180 x 270 of the first
    // load, so this is a new request.
    EXPECT_TRUE(p->hasPendingLoad());
    ASSERT_TRUE(settle(p));
    EXPECT_EQ(p->imageView->image()->pixelWidth(), 342);
    // The main screen is shared by the whole process, so it does not stay at scale 2 for later
    // tests.
    ui::Screen::main().configure({1920, 1080}, 1);
}

TEST_F(StagePictureTest, TheMarkComesFromTheAssetsBundle) {
    auto mark = StagePicture::readStageMark(core::Bundle(test::sourceDir() + "/app"));
    ASSERT_TRUE(mark);
    EXPECT_GT(mark->width(), 0);
    test::TempDir empty;
    // A bundle folder without the asset gives an empty result and no exception.
    EXPECT_FALSE(StagePicture::readStageMark(core::Bundle(empty.path())));
}

} // namespace
