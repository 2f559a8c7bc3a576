#include "platform/core/Bundle.h"
#include "platform/images/DiskCache.h"
#include "platform/images/MemoryCache.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>

using vorn::images::DiskCache;
using vorn::images::MemoryCache;

TEST(MemoryCache, KeepsTheMostRecentlyUsedWithinItsBytes) {
    auto image = [] { return vorn::gfx::Image::make(10, 10); }; // 400 bytes each
    MemoryCache cache(1200);
    cache.store("a", image());
    cache.store("b", image());
    cache.store("c", image());
    EXPECT_TRUE(cache.find("a")); // a is now the most recent, b the least
    cache.store("d", image());
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("a") && cache.contains("c") && cache.contains("d"));
    EXPECT_EQ(cache.totalBytes(), 1200u);

    // Entries a, c and d hold 400 bytes each. Storing a at 800 makes 1600, so c, now the least
    // recently used, has to go and the total is 1200 again.
    cache.store("a", vorn::gfx::Image::make(20, 10)); // replacing counts the new size only
    EXPECT_EQ(cache.totalBytes(), 800u + 800u - 400u);
    cache.store("huge", vorn::gfx::Image::make(20, 20)); // larger than the whole cache
    EXPECT_FALSE(cache.contains("huge"));
    EXPECT_LE(cache.totalBytes(), 1200u);
}

TEST(MemoryCache, AnImageDecodedForASizeServesOnlyLoadsItCovers) {
    using vorn::images::PixelSize;
    MemoryCache cache(1u << 20);
    cache.store("scaled", vorn::gfx::Image::make(180, 270), false);
    cache.store("whole", vorn::gfx::Image::make(180, 270), true);
    const struct {
        const char* key;
        PixelSize need;
        bool found;
    } cases[] = {
        {"scaled", {180, 270}, true}, {"scaled", {90, 135}, true}, {"scaled", {181, 270}, false},
        {"scaled", {}, false},        {"whole", {}, true},         {"whole", {400, 600}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache.find(c.key, c.need) != nullptr, c.found) << c.key << " " << c.need.width;
    EXPECT_TRUE(cache.find("scaled")); // whatever its size
}

TEST(DiskCache, StaysWithinItsBytesAndSurvivesAReopen) {
    vorn::test::TempDir dir;
    const std::string data(1000, 'd');
    {
        // Room for three 1000-byte bodies plus 100 bytes for whatever is stored beside them, but
        // not for a fourth body.
        DiskCache cache(dir.path(), 3100);
        for (const char* url : {"http://h/1", "http://h/2", "http://h/3"})
            ASSERT_TRUE(cache.write(url, data));
        EXPECT_TRUE(cache.read("http://h/1")); // 2 is now the least recently used
        ASSERT_TRUE(cache.write("http://h/4", data));
        EXPECT_LE(cache.totalBytes(), 3100u);
        EXPECT_FALSE(cache.read("http://h/2"));
        // An entry larger than the whole limit is refused, not written and then evicted.
        EXPECT_FALSE(cache.write("http://h/big", std::string(4000, 'b')));
    }
    DiskCache reopened(dir.path(), 3100);
    EXPECT_EQ(reopened.read("http://h/4"), data);
    EXPECT_EQ(reopened.read("http://h/1"), data);
    EXPECT_FALSE(reopened.read("http://h/2"));
    EXPECT_LE(reopened.totalBytes(), 3100u);
}

TEST(DiskCache, DropsDamagedEntriesAndLeftoversAndLeavesOtherFiles) {
    vorn::test::TempDir dir;
    namespace fs = std::filesystem;
    ASSERT_TRUE(vorn::core::paths::writeFile(dir.file("notes.txt"), std::string(5000, 'n')));
    const std::string name = DiskCache::fileName("http://h/x");
    const auto old = fs::file_time_type::clock::now() - DiskCache::leftoverAge - std::chrono::minutes(1);
    auto put = [&](const std::string& file, fs::file_time_type time) {
        ASSERT_TRUE(vorn::core::paths::writeFile(dir.file(file), "left"));
        fs::last_write_time(dir.file(file), time);
    };
    put(name + ".tmp4242", old);                              // a write that never finished
    put(name + ".tmp4343", fs::file_time_type::clock::now()); // another process's write under way
    put("0123456789abcdef0123456789abcdef", old);             // the earlier layout, URL inside

    DiskCache cache(dir.path(), 4000);
    ASSERT_TRUE(cache.write("http://h/a", "aaaa"));
    EXPECT_FALSE(fs::exists(dir.file(name + ".tmp4242")));
    EXPECT_TRUE(fs::exists(dir.file(name + ".tmp4343")));
    EXPECT_FALSE(fs::exists(dir.file("0123456789abcdef0123456789abcdef")));
    EXPECT_TRUE(fs::exists(dir.file("notes.txt"))); // not ours: neither counted nor removed
    EXPECT_LT(cache.totalBytes(), 100u);

    ASSERT_TRUE(vorn::core::paths::writeFile(cache.pathFor("http://h/a"), "garbage"));
    EXPECT_FALSE(cache.read("http://h/a"));
    EXPECT_FALSE(fs::exists(cache.pathFor("http://h/a")));
}

// A failed write (here a file size limit) leaves no temporary file behind.
TEST(DiskCache, AFailedWriteLeavesNothingBehind) {
    vorn::test::TempDir dir;
    DiskCache cache(dir.path(), 1u << 20);
    ASSERT_TRUE(cache.write("http://h/a", "aaaa"));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = cache.write("http://h/big", std::string(4000, 'b'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(written);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{DiskCache::fileName("http://h/a")});
}

// Each file holds no part of its URL: not its user, password, query or path.
TEST(DiskCache, FilesHoldNothingOfTheUrl) {
    vorn::test::TempDir dir;
    const std::string url = "https://reader:PASSWORD9@img.example/p/dune-poster.jpg?token=SECRET123";
    DiskCache cache(dir.path(), 1u << 20);
    ASSERT_TRUE(cache.write(url, "image bytes"));
    EXPECT_EQ(cache.read(url), "image bytes");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        const std::string text =
            entry.path().filename().string() + *vorn::core::paths::readFile(entry.path());
        for (const char* secret : {"SECRET123", "PASSWORD9", "reader", "img.example", "dune-poster"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(files, 1);
}

// Two caches on one folder, as two processes have them: each finds the other's entries, and
// together they keep the folder within its bytes.
TEST(DiskCache, CachesSharingAFolderSeeItAsItIs) {
    vorn::test::TempDir dir;
    DiskCache a(dir.path(), 10000), b(dir.path(), 10000);
    EXPECT_EQ(b.totalBytes(), 0u); // b has read the folder before a writes
    ASSERT_TRUE(a.write("http://h/shared", "from a"));
    EXPECT_EQ(b.read("http://h/shared"), "from a");

    auto folderBytes = [&] {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            n += entry.file_size();
        return n;
    };
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE((i % 2 ? a : b).write("http://h/" + std::to_string(i), std::string(1000, 'x')));
        EXPECT_LE(folderBytes(), 10000u) << i;
    }
    // What the other trimmed is a miss here, not an error.
    for (int i = 0; i < 40; ++i) {
        if (a.read("http://h/" + std::to_string(i))) {
            EXPECT_TRUE(b.read("http://h/" + std::to_string(i)));
        }
    }
}
