/*
 * Drives one media player from three sides: script props, window changes and the player's own
 * state changes. setSource builds a media item with its options, gives it to the player and starts
 * it when the view is in a window and not paused. What needs running playback waits for the first
 * Playing state, which reports the load and then applies the start position and the stored track
 * choices. Playback held back by a missing window is remembered in _pausedOffWindow and resumed by
 * didMoveToWindow.
 */
#include "VlcPlayer/VlcPlayerView.h"

#include "platform/core/Timer.h"
#include "platform/core/Url.h"
#include "platform/media/VlcMediaPlayer.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace vorn {

namespace {

constexpr double progressInterval = 0.5;

// Changes ASCII letters only and ignores the locale, which is enough to compare HTTP header names.
std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A URL from a script value: a non-empty string that parses as one.
std::optional<core::Url> urlFrom(const core::Value* value) {
    const std::string* text = value ? value->asString() : nullptr;
    if (!text || text->empty()) return std::nullopt;
    return core::Url::parse(*text);
}

// The 32-bit integer of a script number with its fraction dropped; none when it has none.
std::optional<int> int32From(double number) {
    // The bounds lie just outside the int range because the cast cuts the fraction: 2147483647.5
    // passes and becomes 2147483647, while 2147483648.0 is refused. Casting a value out of range
    // would be undefined behaviour.
    if (!std::isfinite(number) || number <= -2147483649.0 || number >= 2147483648.0) return std::nullopt;
    return static_cast<int>(number);
}

// Rounds to the nearest integer, halves away from 0; none when the result would not fit.
std::optional<long> roundedFrom(double number) {
    const double r = std::round(number);
    // The limit is that of int even where long is wider, and it is the same on both sides, so
    // -2147483648 is refused too.
    if (!std::isfinite(r) || std::fabs(r) > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<long>(r);
}

void addStyleOptions(media::Media& media, const core::Object& style) {
    if (auto n = style.find("scale") ? style.find("scale")->asNumber() : std::nullopt)
        if (auto i = int32From(*n)) media.addOption(":sub-text-scale=" + std::to_string(*i));
    if (auto n = style.find("margin") ? style.find("margin")->asNumber() : std::nullopt)
        if (auto i = int32From(*n)) media.addOption(":sub-margin=" + std::to_string(*i));
    if (auto n =
            style.find("backgroundOpacity") ? style.find("backgroundOpacity")->asNumber() : std::nullopt) {
        // NaN fails this test as well as 0 and negative numbers, so none of them adds a
        // background. An opacity of 0.5 gives 127.5, rounded to 128, and anything above 1 gives
        // 255.
        if (*n > 0) {
            media.addOption(":freetype-background-color=0");
            media.addOption(":freetype-background-opacity=" +
                            std::to_string(std::lround(std::min(*n, 1.0) * 255)));
        }
    }
}

core::Array trackList(const std::vector<int>& ids, const std::vector<std::string>& names) {
    core::Array tracks;
    // Stops at the end of the shorter list, so an id without a name is left out.
    for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i)
        tracks.push_back(core::Object{{"index", i}, {"vlcId", ids[i]}, {"name", names[i]}});
    return tracks;
}

} // namespace

const std::vector<std::string>& VlcPlayerView::playerOptions() {
    // Built on first use and kept for the rest of the process, so the returned reference stays
    // valid.
    static const std::vector<std::string> options = {"--no-osd", "--avcodec-hw=any"};
    return options;
}

std::shared_ptr<VlcPlayerView> VlcPlayerView::make(gfx::Rect frame, const PlayerFactory& factory) {
    auto view = std::make_shared<VlcPlayerView>(frame, factory);
    // Done here and not in the constructor, because a shared pointer to the view exists only once
    // make_shared has returned.
    view->_player->setDrawable(view);
    return view;
}

VlcPlayerView::VlcPlayerView(gfx::Rect frame, const PlayerFactory& factory) : ui::View(frame) {
    setBackgroundColor(gfx::Color::black());
    if (factory) _player = factory(playerOptions());
    // Also covers a factory that returned null.
    if (!_player) _player = media::VlcMediaPlayer::make(playerOptions());
    _player->setDelegate(this);
}

VlcPlayerView::~VlcPlayerView() {
    stopProgressTimer();
    _player->stop();
    _player->setDrawable(nullptr);
    // The delegate was given as a bare pointer to this view. The player is shared and can outlive
    // the view, so the pointer has to be cleared before the view is gone.
    _player->setDelegate(nullptr);
}

void VlcPlayerView::setSource(core::Value source) {
    _source = std::move(source);
    const core::Object* dict = _source.asObject();
    // A source that is no object, or whose "uri" does not parse, is stored but leaves the player
    // and its current media as they were.
    if (!dict) return;
    auto url = urlFrom(dict->find("uri"));
    if (!url) return;

    auto item = media::Media::make(*url);
    if (const core::Object* headers = dict->find("headers") ? dict->find("headers")->asObject() : nullptr) {
        for (const auto& [key, value] : *headers) {
            const std::string* text = value.asString();
            if (!text) continue;
            // The lowercase name serves only for the comparison; any other header is passed on
            // with the script's own spelling.
            const std::string name = lowercase(key);
            if (name == "user-agent")
                item->addOption("--http-user-agent=" + *text);
            else if (name == "referer")
                item->addOption("--http-referrer=" + *text);
            else
                item->addOption("--http-add-header=" + key + ": " + *text);
        }
    }
    item->addOption("--network-caching=1500");
    if (const core::Object* style =
            dict->find("subtitleStyle") ? dict->find("subtitleStyle")->asObject() : nullptr)
        addStyleOptions(*item, *style);

    // A source without a usable start position starts at the beginning, never at an earlier
    // source's position that was not reached.
    _pendingStartSeconds = 0;
    // A negative start is stored here but never sought to, since the Playing state tests for more
    // than 0.
    if (auto start = dict->find("startPosition") ? dict->find("startPosition")->asNumber() : std::nullopt)
        if (std::isfinite(*start)) _pendingStartSeconds = *start;

    // Cleared before playback can start, so that the next Playing state counts as the first one of
    // this source.
    _hasReportedLoad = false;
    _player->setMedia(item);

    // Slaves attach to the player's current media, so they are added after setMedia.
    if (auto audio = urlFrom(dict->find("audioUri")))
        _player->addPlaybackSlave(*audio, media::SlaveType::Audio, true);
    if (const core::Array* tracks = _textTracks.asArray()) {
        for (const auto& track : *tracks) {
            const core::Value* uri = track.get("uri");
            if (auto subtitle = uri && uri->isString() ? core::Url::parse(*uri->asString()) : std::nullopt)
                _player->addPlaybackSlave(*subtitle, media::SlaveType::Subtitle, false);
        }
    }

    // Without a window the start is only noted, and didMoveToWindow plays the media later.
    if (!_paused) {
        if (window())
            _player->play();
        else
            _pausedOffWindow = true;
    }
    if (window()) startProgressTimer();
}

void VlcPlayerView::setTextTracks(core::Value textTracks) {
    // Only stored: setSource reads the list, so the tracks have to be set before the source they
    // belong to.
    _textTracks = std::move(textTracks);
}

// The wish is stored at once, but the player is told only when its state differs. Off a window, a
// wish to play is left to didMoveToWindow.
void VlcPlayerView::setPaused(bool paused) {
    _paused = paused;
    if (paused) {
        if (_player->isPlaying()) _player->pause();
    } else if (window()) {
        if (!_player->isPlaying()) _player->play();
    } else {
        _pausedOffWindow = true;
    }
}

void VlcPlayerView::setMuted(bool muted) {
    _muted = muted;
    applyAudioLevel();
}

void VlcPlayerView::setVolume(float volume) {
    if (std::isnan(volume)) return; // no level at all: the stored one stays
    _volume = std::clamp(volume, 0.0f, 1.0f);
    applyAudioLevel();
}

void VlcPlayerView::applyAudioLevel() {
    if (!_player->hasAudio()) return;
    _player->setVolume(_muted ? 0 : static_cast<int>(std::lround(_volume * 100.0)));
}

void VlcPlayerView::setFill(bool fill) {
    _fill = fill;
    applyFill();
}

// Crops the video to the proportions of the view: bounds of 390.4 by 844 give "390:844". With fill
// off, or with a side below 1 or too large to round, the crop is removed.
void VlcPlayerView::applyFill() {
    const gfx::Rect b = bounds();
    if (_fill && b.width() >= 1 && b.height() >= 1) {
        auto w = roundedFrom(b.width()), h = roundedFrom(b.height());
        if (w && h) {
            _player->setCropGeometry(std::to_string(*w) + ":" + std::to_string(*h));
            return;
        }
    }
    _player->setCropGeometry(std::nullopt);
}

void VlcPlayerView::layoutSubviews() {
    ui::View::layoutSubviews();
    // The ratio comes from the bounds, so a new layout needs a new crop.
    if (_fill) applyFill();
}

void VlcPlayerView::setSelectedAudioIndex(std::int64_t index) {
    _selectedAudioIndex = index;
    // Without a media there are no tracks to choose from; the stored index is applied at the first
    // Playing state.
    if (_player->media()) selectTrack(index, true);
}

void VlcPlayerView::setSelectedSubtitleIndex(std::int64_t index) {
    _selectedSubtitleIndex = index;
    if (_player->media()) selectTrack(index, false);
}

void VlcPlayerView::selectTrack(std::int64_t index, bool audio) {
    // A negative subtitle index turns subtitles off. A negative audio index matches nothing in the
    // loop below, so the audio track stays as it is.
    if (!audio && index < 0) {
        _player->setCurrentSubtitleTrack(-1);
        return;
    }
    // The index counts the tracks with a real id only; "no track" entries (negative ids) are skipped.
    std::int64_t count = 0;
    // With ids -1, 3 and 5, index 1 skips -1, counts 3 as 0 and selects 5. An index past the last
    // track changes nothing.
    for (int id : audio ? _player->audioTrackIds() : _player->subtitleTrackIds()) {
        if (id < 0) continue;
        if (count == index) {
            if (audio)
                _player->setCurrentAudioTrack(id);
            else
                _player->setCurrentSubtitleTrack(id);
            return;
        }
        ++count;
    }
}

// Sends whole milliseconds, dropping the rest: 12.3456 seconds becomes 12345.
void VlcPlayerView::seekToSeconds(double seconds) {
    if (!_player->media()) return;
    // A position that is no number or lies beyond the 32-bit millisecond range seeks nowhere.
    if (auto ms = int32From(seconds * 1000.0)) _player->setTime(*ms);
}

void VlcPlayerView::didMoveToWindow() {
    ui::View::didMoveToWindow();
    if (window()) {
        // The drawable was removed when the view left its window, so it is set again before
        // playback resumes.
        _player->setDrawable(std::static_pointer_cast<VlcPlayerView>(shared_from_this()));
        // A pause asked for while the view was off the window wins over the resume.
        if (_pausedOffWindow && !_paused) _player->play();
        _pausedOffWindow = false;
        if (_player->media()) startProgressTimer();
    } else {
        stopProgressTimer();
        // Only running playback is marked for resuming; a player that was already paused stays
        // paused on return.
        if (_player->isPlaying()) {
            _player->pause();
            _pausedOffWindow = true;
        }
        _player->setDrawable(nullptr);
    }
}

void VlcPlayerView::startProgressTimer() {
    // Stopping first keeps one timer at most, so a new source does not double the reports. The
    // shared pointer taken below requires a view that is owned by one, as make provides.
    stopProgressTimer();
    // The timer holds the view; leaving the window, the end of the media and teardown stop it.
    auto self = std::static_pointer_cast<VlcPlayerView>(shared_from_this());
    _progressTimer =
        core::Timer::scheduled(progressInterval, true, [self](core::Timer&) { self->emitProgress(); });
}

void VlcPlayerView::stopProgressTimer() {
    if (_progressTimer) _progressTimer->invalidate();
    _progressTimer.reset();
}

void VlcPlayerView::emitProgress() {
    if (!_player->media() || !_onVlcProgress) return;
    // The player counts in milliseconds: 1500 is reported as 1.5. Pausing does not stop the timer,
    // so the same time is then reported again.
    _onVlcProgress({{"currentTime", static_cast<double>(_player->time()) / 1000.0}});
}

void VlcPlayerView::mediaPlayerStateChanged(media::MediaPlayer& player) {
    switch (player.state()) {
    case media::PlayerState::Buffering:
        if (_onVlcBuffer) _onVlcBuffer({{"isBuffering", true}});
        break;
    case media::PlayerState::Ended:
        // Stopped before the event goes out, so that a handler which sets a new source at once
        // keeps the timer started for it.
        stopProgressTimer();
        if (_onVlcEnd) _onVlcEnd({});
        break;
    case media::PlayerState::Error:
        if (_onVlcError) _onVlcError({{"error", "VLCMediaPlayerStateError"}});
        break;
    case media::PlayerState::Playing:
        if (_onVlcBuffer) _onVlcBuffer({{"isBuffering", false}});
        applyAudioLevel();
        if (_fill) applyFill();
        // Playing also comes back after a pause, so the flag limits this block to once per source.
        if (!_hasReportedLoad) {
            _hasReportedLoad = true;
            emitLoad();
            if (_pendingStartSeconds > 0) seekToSeconds(_pendingStartSeconds);
            _pendingStartSeconds = 0;
            // Track ids are looked up now that playback runs. An audio index of -1 leaves the
            // player's own choice, while the subtitle index is applied even at -1, which turns
            // subtitles off.
            if (_selectedAudioIndex >= 0) setSelectedAudioIndex(_selectedAudioIndex);
            setSelectedSubtitleIndex(_selectedSubtitleIndex);
        }
        break;
    default:
        break;
    }
}

void VlcPlayerView::emitLoad() {
    if (!_onVlcLoad) return;
    auto item = _player->media();
    // The length is in milliseconds, so 90500 is reported as 90.5; without a media the duration is
    // 0.
    const double duration = item ? static_cast<double>(item->length()) / 1000.0 : 0.0;
    _onVlcLoad({{"duration", duration},
                {"audioTracks", trackList(_player->audioTrackIds(), _player->audioTrackNames())},
                {"textTracks", trackList(_player->subtitleTrackIds(), _player->subtitleTrackNames())}});
}

} // namespace vorn
