#include "VornStage/AppFont.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Label.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vorn;
using gfx::Font;
using gfx::FontWeight;

namespace {

// A row heading as the stage draws one: white on the stage's dark ground.
std::shared_ptr<gfx::Image> heading(const Font& font) {
    auto root = ui::View::make({0, 0, 420, 56});
    root->setBackgroundColor(gfx::Color::black());
    auto label = ui::Label::make({12, 8, 400, 40});
    label->setText("Continue Watching");
    label->setFont(font);
    label->setTextColor(gfx::Color::whiteColor());
    root->addSubview(label);
    return ui::Compositor::render(*root, 1);
}

// How much white the text puts down.
long ink(const gfx::Image& image) {
    long sum = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            sum += image.pixelAt(x, y) & 0xFF;
    return sum;
}

int differingPixels(const gfx::Image& a, const gfx::Image& b) {
    int n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            n += a.pixelAt(x, y) != b.pixelAt(x, y);
    return n;
}

} // namespace

// The setup fetches the package's three faces into app/fonts; without the network they are not
// there and the app (and this test) goes on without them.
TEST(PackageFonts, HeadingsDrawWithTheNamedFacesOfThePackage) {
    const std::string fonts = test::sourceDir() + "/app/fonts";
    struct {
        std::int64_t weight;
        const char* name;
        FontWeight fallback;
    } cases[] = {{400, "SpaceGrotesk-Regular", FontWeight::Regular},
                 {500, "SpaceGrotesk-Medium", FontWeight::Medium},
                 {700, "SpaceGrotesk-Bold", FontWeight::Bold}};
    for (auto& c : cases) {
        if (!std::filesystem::exists(fonts + "/" + c.name + ".ttf")) {
            GTEST_SKIP() << "app/fonts has no " << c.name << " (the setup could not fetch it)";
        }
    }
    ASSERT_TRUE(gfx::registerFontsIn(fonts));

    const char* keep = std::getenv("VORN_FONT_SNAPSHOT");
    auto sheet = gfx::Image::make(420, 56 * 3);
    long previousInk = 0;
    for (int i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        const Font font = appFont(28, c.weight);
        EXPECT_EQ(font.name(), c.name);
        EXPECT_NE(font.family(), gfx::systemFontFamily()) << c.name;
        auto named = heading(font);
        auto fallback = heading(Font::system(28, c.fallback));
        ASSERT_TRUE(named && fallback);
        // Another face draws other glyphs, not the fallback's.
        EXPECT_GT(differingPixels(*named, *fallback), 500) << c.name;
        // And the three are three weights: each heavier one puts down more ink.
        EXPECT_GT(ink(*named), previousInk) << c.name;
        previousInk = ink(*named);
        for (int y = 0; y < named->pixelHeight(); ++y)
            for (int x = 0; x < named->pixelWidth(); ++x)
                sheet->mutablePixels()[(56 * i + y) * sheet->stride() + x] = named->pixelAt(x, y);
    }
    if (keep && *keep) {
        EXPECT_TRUE(sheet->writePng(keep));
    }
}
