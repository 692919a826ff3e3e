/*
 * Shows a message in an SDL box attached to the registered parent window, and falls back to a line
 * on stderr when no parent is set or SDL reports failure, so the text still has an outlet.
 */
#include <atomic>
#include <cstdio>

#include "nav/platform/host_device.h"

#include <SDL.h>

namespace nav::platform {

namespace {
std::atomic<void*> gMessageBoxParent{nullptr};
}  // namespace

void SetMessageBoxParent(void* sdlWindow) { gMessageBoxParent = sdlWindow; }

void ShowMessageBox(const std::string& text, const std::string& title, uint32_t style) {
    if (void* parent = gMessageBoxParent.load()) {
        const Uint32 flags = (style & kMbIconHand) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        if (SDL_ShowSimpleMessageBox(flags, title.c_str(), text.c_str(),
                                     static_cast<SDL_Window*>(parent)) == 0) {
            return;
        }
    }
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace nav::platform
