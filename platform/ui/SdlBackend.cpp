/*
 * Shows composited frames through one SDL window, renderer and streaming texture, and turns a
 * request to leave into a stop of the main run loop. make() builds the SDL objects in order inside
 * an Impl, whose destructor undoes whatever part was built, so a failure halfway needs no cleanup
 * of its own. present() uploads pixels into the texture and shows it, while pumpEvents() drains
 * SDL's queue. SDL counts inits of its video subsystem, so each successful init here is paired
 * with one quit.
 */
#include "platform/ui/SdlBackend.h"

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace vorn::ui {

struct SdlBackend::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;

    // Goes from the texture back to the window, because the texture belongs to the renderer and
    // the renderer to the window. The quit matches the init in make(), so an Impl may be created
    // only after that init succeeded.
    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::optional<SdlBackend::DisplayInfo> SdlBackend::mainDisplay() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
    std::optional<DisplayInfo> info;
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        info = DisplayInfo{{double(mode.w), double(mode.h)}};
        float diagonal = 0;
        // 220 dots per inch give 2.29, so scale 2; 144 give 1.5, which rounds up to 2; 40 give 0,
        // which is held to 1.
        if (SDL_GetDisplayDPI(0, &diagonal, nullptr, nullptr) == 0 && std::isfinite(diagonal))
            info->scale = std::clamp(std::round(diagonal / 96.0), 1.0, 8.0);
        if (mode.refresh_rate > 0) info->framesPerSecond = mode.refresh_rate;
    }
    // Drops only this call's count; a backend that already runs keeps its own.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return info;
}

std::unique_ptr<SdlBackend> SdlBackend::make(const char* title, bool coversDisplay) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        core::log::error("SDL video unavailable: %s", {SDL_GetError()});
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    const gfx::Rect px = Screen::main().nativeBounds();
    const Uint32 style = coversDisplay ? SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS : Uint32(0);
    impl->window = SDL_CreateWindow(title ? title : "VornMedia", SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, static_cast<int>(px.width()),
                                    static_cast<int>(px.height()), SDL_WINDOW_SHOWN | style);
    if (!impl->window) {
        core::log::error("SDL window failed: %s", {SDL_GetError()});
        return nullptr;
    }
    impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    if (!impl->renderer) {
        core::log::error("SDL renderer failed: %s", {SDL_GetError()});
        return nullptr;
    }
    return std::make_unique<SdlBackend>(std::move(impl));
}

SdlBackend::SdlBackend(std::unique_ptr<Impl> i) : impl(std::move(i)) {}
SdlBackend::~SdlBackend() = default;

void SdlBackend::attach(Window&) {
    pumpEvents();
}

void SdlBackend::present(const gfx::Image& frame, const std::vector<gfx::Rect>& changed) {
    bool whole = false;
    // The texture is kept while frames keep their size. A new one has no defined pixels yet, so
    // its first upload covers the whole frame, whatever the change list says.
    if (!impl->texture || impl->textureWidth != frame.pixelWidth() ||
        impl->textureHeight != frame.pixelHeight()) {
        if (impl->texture) SDL_DestroyTexture(impl->texture);
        // One 32-bit word per pixel, alpha in the high byte: the compositor's own layout.
        impl->texture =
            SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              frame.pixelWidth(), frame.pixelHeight());
        impl->textureWidth = frame.pixelWidth();
        impl->textureHeight = frame.pixelHeight();
        // The texture stays null, so the next frame tries again; this one is not counted as
        // presented.
        if (!impl->texture) return;
        whole = true;
    }
    if (whole || changed.empty()) {
        SDL_UpdateTexture(impl->texture, nullptr, frame.pixels(), frame.stride() * 4);
    } else {
        // Only what changed goes up to the texture.
        for (const auto& r : changed) {
            const SDL_Rect area{static_cast<int>(r.minX()), static_cast<int>(r.minY()),
                                static_cast<int>(r.width()), static_cast<int>(r.height())};
            // Keeps the pointer below within the frame's pixels: a rectangle reaching past an edge
            // is skipped whole, not cut to fit.
            if (area.x < 0 || area.y < 0 || area.w <= 0 || area.h <= 0 ||
                area.x + area.w > frame.pixelWidth() || area.y + area.h > frame.pixelHeight())
                continue;
            // stride counts pixels while SDL's pitch counts bytes, hence the factor 4. With a
            // stride of 100, x 3 and y 2 start at word 203.
            const std::uint32_t* first =
                frame.pixels() + static_cast<std::size_t>(area.y) * frame.stride() + area.x;
            SDL_UpdateTexture(impl->texture, &area, first, frame.stride() * 4);
        }
    }
    SDL_SetRenderDrawColor(impl->renderer, 0, 0, 0, 255);
    SDL_RenderClear(impl->renderer);
    SDL_RenderCopy(impl->renderer, impl->texture, nullptr, nullptr);
    SDL_RenderPresent(impl->renderer);
    ++presented;
}

void SdlBackend::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        const bool ends = e.type == SDL_QUIT ||
                          (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) ||
                          (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
        // The stop is requested once; later events are still drained.
        if (ends && !closing) {
            closing = true;
            core::RunLoop::main().stop();
        }
    }
}

} // namespace vorn::ui
