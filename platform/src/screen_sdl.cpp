// The window screen: an SDL window with a streaming RGB565 texture that
// each presented frame is uploaded to.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "nav/platform/debug_out.h"
#include "nav/platform/screen.h"
#include "nav/platform/sdl_window.h"

namespace nav::platform {

namespace {

// A null name, from an unset variable or when no driver is running, counts as not headless.
bool IsHeadlessDriver(const char* name) {
    return name && (SDL_strcasecmp(name, "dummy") == 0 || SDL_strcasecmp(name, "offscreen") == 0);
}

// Must be constructed only after SDL_InitSubSystem has succeeded, because the destructor gives
// that reference back.
class WindowScreen final : public ScreenBackend {
public:
    WindowScreen(int32_t width, int32_t height) : ScreenBackend(width, height) {}
    ~WindowScreen() override {
        // Released in reverse order of creation: the texture belongs to the renderer, and the
        // renderer to the window. The null checks cover an Open that failed half way.
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Must succeed before the first Show, which needs renderer_. On failure, whatever was created
    // is left to the destructor.
    bool Open(const std::string& title) {
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   Width(), Height(), SDL_WINDOW_SHOWN);
        if (!window_) return Fail("SDL_CreateWindow");
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) return Fail("SDL_CreateRenderer");
        return true;
    }

    bool HasWindow() const override { return true; }
    SDL_Window* window() const { return window_; }

protected:
    bool Show(const uint16_t* pixels, int32_t width, int32_t height,
              int32_t pitchPixels) override {
        // The texture is made for the first frame and again whenever the frame size changes. If
        // creation fails, texture_ is null and the next frame tries again.
        if (!texture_ || width != textureWidth_ || height != textureHeight_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
            if (!texture_) return Fail("SDL_CreateTexture");
            textureWidth_ = width;
            textureHeight_ = height;
        }
        // SDL takes the pitch in bytes and a pixel has two, so 320 pixels become 640.
        if (SDL_UpdateTexture(texture_, nullptr, pixels, pitchPixels * 2) != 0)
            return Fail("SDL_UpdateTexture");
        SDL_RenderClear(renderer_);
        // Without rectangles the whole texture is stretched over the whole window, so the frame
        // size may differ from the window size.
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        return true;
    }

private:
    static bool Fail(const char* what) {
        DebugWrite(std::string(what) + " failed: " + SDL_GetError());
        return false;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int32_t textureWidth_ = 0;
    int32_t textureHeight_ = 0;
};

}  // namespace

std::unique_ptr<ScreenBackend> CreateWindowScreen(const std::string& title, int32_t width,
                                                  int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    // A headless driver asked for by the environment is turned down before SDL video starts; the
    // check after the start catches one that SDL chose itself.
    if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    if (IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        // No WindowScreen exists yet to release the reference, so it is done by hand.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // From here the screen owns the video subsystem reference.
    auto screen = std::make_unique<WindowScreen>(width, height);
    // Destroying the screen on this return also shuts down the video subsystem reference.
    if (!screen->Open(title)) return nullptr;
    return screen;
}

// Gives null for a screen of another class. The window still belongs to the screen and must not be
// used after it is gone.
SDL_Window* GetSdlWindow(const ScreenBackend& screen) {
    const auto* window = dynamic_cast<const WindowScreen*>(&screen);
    return window ? window->window() : nullptr;
}

uint32_t GetSdlWindowId(const ScreenBackend& screen) {
    SDL_Window* window = GetSdlWindow(screen);
    return window ? SDL_GetWindowID(window) : 0;
}

}  // namespace nav::platform
