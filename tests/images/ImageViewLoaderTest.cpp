/*
 * Tests how images are loaded into a view, against a local HTTP server and a manager whose disk
 * cache lies in a temporary directory. A test starts a load with setImage, then runs the main run
 * loop until a completion, a request count or the view itself shows that the load got far enough.
 * Completions write to locals captured by reference, so a test must not return while a load that
 * could still call back is pending.
 */
#include "platform/images/ImageViewLoader.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "tests/images/TestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorn::images;
using vorn::core::RunLoop;
using vorn::ui::ImageView;

namespace {

// The log echo is a process-wide setting, so TearDown switches it on again for the tests that
// follow.
class ImageViewLoading : public ::testing::Test {
protected:
    void SetUp() override { vorn::core::log::setEchoToStandardError(false); }
    void TearDown() override { vorn::core::log::setEchoToStandardError(true); }

    std::shared_ptr<ImageManager> make() {
        ImageManager::Config config;
        config.diskDirectory = dir.file("cache");
        return std::make_shared<ImageManager>(config);
    }

    // The order of these members matters: make() reads dir while manager is being initialised, so
    // dir must be declared first. Destruction runs the other way, so the fixture lets go of the
    // manager before the server stops and the directory goes.
    vorn::test::TempDir dir;
    vorn::test::TestServer server;
    std::shared_ptr<ImageManager> manager = make();
};

} // namespace

TEST_F(ImageViewLoading, ShowsTheImageThenCallsTheCompletion) {
    auto view = ImageView::make(vorn::gfx::Image::make(4, 4)); // an earlier image goes at once
    std::vector<LoadResult> got;
    ImageViewLoader::setImage(
        view, server.url("/img/quad.png"), {.retryFailed = true},
        [&](const LoadResult& r) {
            EXPECT_TRUE(RunLoop::main().isMainThread());
            EXPECT_EQ(view->image(), r.image); // shown before the completion
            got.push_back(r);
        },
        manager);
    // Checked before the run loop turns, so the 4 x 4 image must have been cleared by setImage
    // itself and not by the arriving result.
    EXPECT_FALSE(view->image());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !got.empty(); }, 10));
    ASSERT_TRUE(got[0].image);
    EXPECT_EQ(got[0].image->pixelWidth(), 16);
    EXPECT_EQ(got[0].cacheType, CacheType::None);
    EXPECT_EQ(got[0].url, server.url("/img/quad.png"));

    // A failure: no image, and the completion tells why.
    ImageViewLoader::setImage(
        view, server.url("/missing"), {}, [&](const LoadResult& r) { got.push_back(r); }, manager);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return got.size() == 2; }, 10));
    EXPECT_FALSE(view->image());
    ASSERT_TRUE(got[1].error);
    EXPECT_EQ(got[1].error->httpStatus, 404);
}

TEST_F(ImageViewLoading, ANewUrlCancelsTheViewsEarlierLoad) {
    auto view = ImageView::make();
    int earlier = 0, later = 0;
    ImageViewLoader::setImage(
        view, server.url("/slow"), {}, [&](const LoadResult&) { ++earlier; }, manager);
    // Waiting for the request to arrive makes sure that the second setImage meets a transfer
    // already under way, not one still queued.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requests("/slow") == 1; }, 10));
    ImageViewLoader::setImage(
        view, server.url("/img/quad.png"), {}, [&](const LoadResult&) { ++later; }, manager);
    // The earlier transfer is stopped, not left to finish.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return later == 1 && server.clientLeft(); }, 10));
    // Gives a late completion of the first load its chance to run, so that the zero below means
    // something.
    RunLoop::main().drain();
    EXPECT_EQ(earlier, 0);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelAt(12, 12), 0x80808080u);
}

TEST_F(ImageViewLoading, AViewGoneBeforeTheImageCameGetsNothing) {
    auto view = ImageView::make();
    bool called = false;
    ImageViewLoader::setImage(
        view, server.url("/img/quad.png"), {}, [&](const LoadResult&) { called = true; }, manager);
    std::weak_ptr<ImageView> weak = view;
    view.reset();
    EXPECT_TRUE(weak.expired()); // the load does not hold the view
    // With the view gone there is nothing to watch on it, so the wait ends when the manager has no
    // load pending; the drain then delivers whatever was still posted.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return manager->pendingCount() == 0; }, 10));
    RunLoop::main().drain();
    EXPECT_FALSE(called);
}

TEST_F(ImageViewLoading, WorksWithoutOptionsOrCompletionOnTheSharedLoader) {
    auto view = ImageView::make();
    ImageViewLoader::setImage(view, vorn::test::fixturePath("images/quad.avif"));
    // Without a completion, the view's own image is the sign that the load is done.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return view->image() != nullptr; }, 10));
    EXPECT_EQ(view->image()->pixelWidth(), 16);
}
