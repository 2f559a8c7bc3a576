/*
 * Records what is called through the MediaPlayer interface in public fields, and answers the
 * getters from fields a test may write directly. play(), pause() and stop() change only the
 * playing flag and their counters; the reported state changes only through enter(), which also
 * calls the delegate. A test therefore drives the code under test in two steps: it lets it make
 * its calls, then enters the state a real player would reach.
 */
#pragma once

#include "platform/media/MediaPlayer.h"
#include "platform/media/PlayerDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

// A media player that does what it is told and remembers it, with the tracks, audio and state a
// test gives it. enter() changes the state and tells the delegate, as libVLC's player would.
class FakePlayer : public media::MediaPlayer {
public:
    struct Slave {
        std::string url;
        media::SlaveType type;
        bool select;
    };

    void setDelegate(media::PlayerDelegate* d) override { playerDelegate = d; }
    media::PlayerDelegate* delegate() const override { return playerDelegate; }
    // Held weakly, so the fake never keeps the view alive and drawable() gives null once the view
    // is gone.
    void setDrawable(const std::shared_ptr<ui::View>& view) override { drawableView = view; }
    std::shared_ptr<ui::View> drawable() const override { return drawableView.lock(); }

    std::shared_ptr<media::Media> media() const override { return currentMedia; }
    // Clears the playing flag but leaves the state, time, seeks and slaves of the previous media,
    // so a test that sets a second source clears those lists itself where it matters.
    void setMedia(std::shared_ptr<media::Media> m) override {
        currentMedia = std::move(m);
        playing = false;
        ++mediaCount;
    }

    void play() override {
        ++plays;
        playing = true;
    }
    void pause() override {
        ++pauses;
        playing = false;
    }
    void stop() override {
        ++stops;
        playing = false;
    }
    bool isPlaying() const override { return playing; }
    media::PlayerState state() const override { return current; }

    std::int64_t time() const override { return timeMs; }
    // The target is only recorded: time() keeps returning timeMs until the test changes it.
    void setTime(std::int64_t ms) override { seeks.push_back(ms); }

    bool hasAudio() const override { return audio; }
    int volume() const override { return level; }
    // Stored without clamping, so a level out of range would show up in the test.
    void setVolume(int v) override {
        level = v;
        ++volumeCalls;
    }

    std::vector<int> audioTrackIds() const override { return audioIds; }
    std::vector<std::string> audioTrackNames() const override { return audioNames; }
    int currentAudioTrack() const override { return audioTrack; }
    void setCurrentAudioTrack(int id) override { audioTrack = id; }
    std::vector<int> subtitleTrackIds() const override { return subtitleIds; }
    std::vector<std::string> subtitleTrackNames() const override { return subtitleNames; }
    int currentSubtitleTrack() const override { return subtitleTrack; }
    void setCurrentSubtitleTrack(int id) override {
        subtitleTrack = id;
        ++subtitleSelections;
    }

    void addPlaybackSlave(const core::Url& url, media::SlaveType type, bool select) override {
        slaves.push_back({url.absoluteString(), type, select});
    }

    std::optional<std::string> cropGeometry() const override { return crop; }
    void setCropGeometry(std::optional<std::string> g) override { crop = std::move(g); }

    // The fields change before the delegate is told, because it receives this player and may read
    // state() or isPlaying() in the callback. Entering Playing does not set the playing flag; only
    // play() does.
    void enter(media::PlayerState s) {
        current = s;
        if (s == media::PlayerState::Ended || s == media::PlayerState::Error) playing = false;
        if (playerDelegate) playerDelegate->mediaPlayerStateChanged(*this);
    }

    // Filled in by the test's player factory, not by this class.
    std::vector<std::string> createdWith;
    media::PlayerDelegate* playerDelegate = nullptr;
    std::weak_ptr<ui::View> drawableView;
    std::shared_ptr<media::Media> currentMedia;
    int mediaCount = 0;
    int plays = 0, pauses = 0, stops = 0;
    bool playing = false;
    media::PlayerState current = media::PlayerState::Stopped;
    std::int64_t timeMs = 0;
    std::vector<std::int64_t> seeks;
    bool audio = true;
    int level = 100;
    int volumeCalls = 0;
    // Ids and names are separate lists matched by position, with the "no track" entry of id -1
    // first. A test may give them different lengths.
    std::vector<int> audioIds{-1, 1};
    std::vector<std::string> audioNames{"Disable", "Track 1"};
    int audioTrack = 1;
    std::vector<int> subtitleIds{-1, 2};
    std::vector<std::string> subtitleNames{"Disable", "Track 2"};
    int subtitleTrack = -1;
    int subtitleSelections = 0;
    std::vector<Slave> slaves;
    std::optional<std::string> crop;
};

} // namespace vorn::test
