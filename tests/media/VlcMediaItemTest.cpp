// libVLC 3 counts the references to a media item without atomic operations, and its own threads
// take and drop references while the media plays. This test stands between the player and
// libVLC (its functions of these names come first) and records every change of a media item's
// count made on the main thread while a libVLC player of that item runs.
#include "platform/core/RunLoop.h"
#include "platform/media/PlayerDelegate.h"
#include "platform/media/VlcMediaPlayer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

std::mutex mutex;
std::map<libvlc_media_player_t*, libvlc_media_t*> attached;
std::set<libvlc_media_player_t*> running;
std::atomic<int> countChanges{0};
std::atomic<int> changedWhilePlaying{0};
std::atomic<std::thread::id> watchedThread{};

template <typename F> F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void countChanged(libvlc_media_t* media) {
    ++countChanges;
    if (std::this_thread::get_id() != watchedThread.load()) return;
    std::lock_guard lock(mutex);
    for (auto* player : running)
        if (attached[player] == media) ++changedWhilePlaying;
}

} // namespace

extern "C" {

void libvlc_media_retain(libvlc_media_t* media) {
    countChanged(media);
    static const auto next = real<void (*)(libvlc_media_t*)>("libvlc_media_retain");
    next(media);
}

void libvlc_media_release(libvlc_media_t* media) {
    countChanged(media);
    static const auto next = real<void (*)(libvlc_media_t*)>("libvlc_media_release");
    next(media);
}

void libvlc_media_player_set_media(libvlc_media_player_t* player, libvlc_media_t* media) {
    {
        std::lock_guard lock(mutex);
        attached[player] = media;
    }
    static const auto next =
        real<void (*)(libvlc_media_player_t*, libvlc_media_t*)>("libvlc_media_player_set_media");
    next(player, media);
}

int libvlc_media_player_play(libvlc_media_player_t* player) {
    static const auto next = real<int (*)(libvlc_media_player_t*)>("libvlc_media_player_play");
    const int result = next(player);
    std::lock_guard lock(mutex);
    if (result == 0) running.insert(player);
    return result;
}

void libvlc_media_player_stop(libvlc_media_player_t* player) {
    static const auto next = real<void (*)(libvlc_media_player_t*)>("libvlc_media_player_stop");
    next(player);
    std::lock_guard lock(mutex);
    running.erase(player);
}

void libvlc_media_player_release(libvlc_media_player_t* player) {
    {
        std::lock_guard lock(mutex);
        running.erase(player);
        attached.erase(player);
    }
    static const auto next = real<void (*)(libvlc_media_player_t*)>("libvlc_media_player_release");
    next(player);
}

} // extern "C"

namespace vorn::media {
namespace {

struct Playing : PlayerDelegate {
    int count = 0;
    void mediaPlayerStateChanged(MediaPlayer& player) override {
        count += player.state() == PlayerState::Playing;
    }
};

std::shared_ptr<Media> clip() {
    return Media::make(core::Url::fromPath(test::fixturePath("media/clip.mkv")));
}

TEST(VlcMediaItem, ItsCountChangesOnlyWhereNoLibVlcThreadPlaysIt) {
    watchedThread = std::this_thread::get_id();
    auto player = VlcMediaPlayer::make({"--no-osd", "--avcodec-hw=any"});
    Playing playing;
    player->setDelegate(&playing);
    // A new source while one plays, a stop and a play again, and the player's end while it plays.
    for (int round = 1; round <= 3; ++round) {
        player->setMedia(clip());
        player->play();
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return playing.count >= round; }, 20));
    }
    player->stop();
    player->play();
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return playing.count >= 4; }, 20));
    player->setDelegate(nullptr);
    player.reset();
    VlcMediaPlayer::waitForTeardown();
    EXPECT_GT(countChanges.load(), 0) << "the test sees libVLC's calls";
    EXPECT_EQ(changedWhilePlaying.load(), 0);
}

} // namespace
} // namespace vorn::media
