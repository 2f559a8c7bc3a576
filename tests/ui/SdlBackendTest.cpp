/*
 * Checks the SDL back end on a real display: the size and flags of the window it opens, and which
 * events make it ask for the end of the app. The first test finds the window through SDL by its
 * title. The second puts events on SDL's queue, lets pumpEvents read them, then looks at
 * closeRequested and the main run loop. Both skip when $DISPLAY is unset and open a fresh back end
 * for each case.
 */
#include "platform/ui/SdlBackend.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

using namespace vorn;
using namespace vorn::ui;

namespace {

// The SDL window a back end opened, found by its title.
SDL_Window* windowTitled(const std::string& title) {
    // SDL numbers windows from 1 and returns null for an id no window has, so gaps are passed
    // over; a window with id 64 or above would not be found.
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && title == SDL_GetWindowTitle(w)) return w;
    }
    return nullptr;
}

SDL_Event event(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e = event(SDL_WINDOWEVENT);
    e.window.event = what;
    return e;
}

SDL_Event keyDown(SDL_Keycode key) {
    SDL_Event e = event(SDL_KEYDOWN);
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    return e;
}

// The destructor sets fixed values, not the ones it found.
struct ScreenScope {
    ScreenScope() { Screen::main().configure({480, 270}, 2, 60); }
    ~ScreenScope() { Screen::main().configure({1920, 1080}, 1, 60); }
};

} // namespace

TEST(SdlBackend, APlainWindowHasTheScreensSizeAndAFullScreenOneCoversTheDisplay) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no $DISPLAY";
    ScreenScope screen;
    for (bool covers : {false, true}) {
        const std::string title = covers ? "covers" : "plain";
        auto backend = SdlBackend::make(title.c_str(), covers);
        ASSERT_TRUE(backend) << "SDL could not open a window on $DISPLAY";
        SDL_Window* window = windowTitled(title);
        ASSERT_TRUE(window);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        const Uint32 flags = SDL_GetWindowFlags(window);
        if (covers) {
            SDL_Rect display{};
            ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
            EXPECT_EQ(w, display.w);
            EXPECT_EQ(h, display.h);
            // The desktop flag is two bits, one of them SDL_WINDOW_FULLSCREEN, so the whole value
            // is compared: a nonzero test would also pass for plain full screen.
            EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
            EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
        } else {
            // 480 x 270 points at scale 2.
            EXPECT_EQ(w, 960);
            EXPECT_EQ(h, 540);
            EXPECT_FALSE(flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS));
        }
    }
}

TEST(SdlBackend, ClosingTheWindowOrEscapeEndsTheApp) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no $DISPLAY";
    struct {
        const char* what;
        SDL_Event event;
        bool ends;
    } cases[] = {
        {"quit", event(SDL_QUIT), true},
        {"close", windowEvent(SDL_WINDOWEVENT_CLOSE), true},
        {"escape", keyDown(SDLK_ESCAPE), true},
        {"another key", keyDown(SDLK_a), false},
        {"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), false},
    };
    core::RunLoop& loop = core::RunLoop::main();
    for (auto& c : cases) {
        auto backend = SdlBackend::make("test");
        ASSERT_TRUE(backend) << "SDL could not open a window on $DISPLAY";
        backend->pumpEvents(); // what the window system sent on opening
        ASSERT_EQ(SDL_PushEvent(&c.event), 1) << SDL_GetError();
        backend->pumpEvents();
        EXPECT_EQ(backend->closeRequested(), c.ends) << c.what;
        if (!c.ends) continue;
        // The main run loop was asked to stop: it returns at once (the timer only ends a run that
        // nothing stopped).
        bool stoppedByTimer = false;
        auto guard = core::Timer::scheduled(30, false, [&](core::Timer&) {
            stoppedByTimer = true;
            loop.stop();
        });
        loop.run();
        // The callback refers to locals of this pass, so the timer must not stay pending after it.
        guard->invalidate();
        EXPECT_FALSE(stoppedByTimer) << c.what;
    }
}
