/*
 * Exercises the two image caches through their public calls, each with a byte limit small enough
 * to force eviction. In both, a read counts as use, so the order of reads and writes in a test
 * decides which entry goes next. The disk tests also open a second cache over the same folder, so
 * what they then read can come only from the files left there.
 */
#include "platform/core/Bundle.h"
#include "platform/images/DiskCache.h"
#include "platform/images/MemoryCache.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST(DiskCache, IgnoresDamagedForeignAndOtherFiles) {
    vorn::test::TempDir dir;
    // At 5000 bytes this file alone exceeds the limit of 4000, so counting it would push out the
    // entries written below.
    ASSERT_TRUE(vorn::core::paths::writeFile(dir.file("notes.txt"), std::string(5000, 'n')));
    DiskCache cache(dir.path(), 4000);
    ASSERT_TRUE(cache.write("http://h/a", "aaaa"));
    ASSERT_TRUE(cache.write("http://h/b", "bbbb"));

    // Damaged: dropped. Holding another URL under this URL's name (a hash collision): a miss.
    ASSERT_TRUE(vorn::core::paths::writeFile(cache.pathFor("http://h/a"), "garbage"));
    EXPECT_FALSE(cache.read("http://h/a"));
    EXPECT_FALSE(std::filesystem::exists(cache.pathFor("http://h/a")));
    // The copy is an intact entry, so only comparing the URL stored inside it with the one asked
    // for can turn it into a miss.
    std::filesystem::copy_file(cache.pathFor("http://h/b"), cache.pathFor("http://h/c"));
    DiskCache again(dir.path(), 4000);
    EXPECT_FALSE(again.read("http://h/c"));
    EXPECT_EQ(again.read("http://h/b"), "bbbb");
    EXPECT_TRUE(std::filesystem::exists(dir.file("notes.txt"))); // not ours: neither counted nor removed
}
