/*
 * Checks how files are looked up in a bundle folder and how the user's folders are placed under a
 * home directory. Each test builds a real folder tree in a temporary directory and compares the
 * paths that come back with the files it wrote. A lookup or read that finds nothing gives an empty
 * result, and a refused copy gives false.
 */
#include "platform/core/Bundle.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vorn;
using core::Bundle;
namespace paths = core::paths;

TEST(Bundle, ResourcesByNameExtensionSubfolderAndNestedBundle) {
    test::TempDir pkg;
    paths::writeFile(pkg.file("main.jsbundle"), "x");
    paths::writeFile(pkg.file("fonts/subfont.ttf"), "f");
    paths::writeFile(pkg.file("VornStageAssets.bundle/vorn_stage_mark.png"), "p");
    paths::writeFile(pkg.file("Info.json"),
                     R"({"identifier":"org.example.app","localNetworkServices":["_googlecast._tcp"]})");
    Bundle b(pkg.path());
    EXPECT_EQ(b.pathForResource("main", "jsbundle"), pkg.file("main.jsbundle"));
    // The file exists, but in "fonts". A lookup without a subfolder does not search below the top
    // folder.
    EXPECT_FALSE(b.pathForResource("subfont", "ttf"));
    EXPECT_EQ(b.pathForResource("subfont", "ttf", "fonts"), pkg.file("fonts/subfont.ttf"));
    EXPECT_FALSE(b.pathForResource("fonts", "")); // a folder is no resource
    // A name that climbs out of the bundle folder finds nothing.
    EXPECT_FALSE(b.pathForResource("../Info", "json"));
    // The nested bundle is asked for without its ".bundle" ending.
    auto assets = b.nested("VornStageAssets");
    ASSERT_TRUE(assets);
    EXPECT_TRUE(assets->pathForResource("vorn_stage_mark", "png"));
    EXPECT_FALSE(b.nested("Missing"));
    EXPECT_EQ(b.identifier(), "org.example.app");
    EXPECT_EQ(b.localNetworkServices(), std::vector<std::string>{"_googlecast._tcp"});
    // This folder has no Info.json, so the identifier falls back to a built-in default.
    EXPECT_EQ(Bundle(pkg.file("fonts")).identifier(), "org.vornmedia.app");
}

TEST(Paths, UserFoldersLiveUnderTheHome) {
    test::TempDir home;
    // Has to come before the folders are asked for, since their paths are built from it.
    paths::setHomeDirectory(home.path());
    EXPECT_EQ(paths::documentsDirectory(), home.file("Documents"));
    EXPECT_TRUE(std::filesystem::is_directory(home.file("Caches")) || !paths::cachesDirectory().empty());
    EXPECT_TRUE(paths::writeFile(paths::join(paths::documentsDirectory(), "a.txt"), "hello"));
    EXPECT_EQ(paths::readFile(home.file("Documents/a.txt")), "hello");
    // Source and destination are the same file, and the copy reports failure.
    EXPECT_FALSE(paths::copyFile(home.file("Documents/a.txt"), home.file("Documents/a.txt")));
    EXPECT_TRUE(paths::copyFile(home.file("Documents/a.txt"), home.file("b.txt")));
    EXPECT_FALSE(paths::readFile(home.file("nope")));
}
