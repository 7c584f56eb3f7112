// A window that shows the host's pictures (0x..RRGGBB, row 0 at the top)
// through an SDL2 streaming texture of the size they are drawn at, which the
// renderer scales to the window (on the graphics card where there is one),
// smoothly, with the aspect kept.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "host/picture/picture_size.h"

namespace skelmir::host {

// Sets SDL up as this program wants it and shuts it down as a whole when it
// goes; declare it before the window and the sound output. SIGINT and
// SIGTERM stay this program's (see installCleanupHandlers): SDL would turn
// them into a request to close the window, which a window that hangs
// would never see.
struct SdlShutdown {
    SdlShutdown();
    ~SdlShutdown();
    SdlShutdown(const SdlShutdown&) = delete;
    SdlShutdown& operator=(const SdlShutdown&) = delete;
};

// What the user asked for since the last look.
// None: no event waiting; Other: one that asks for nothing.
enum class WindowEvent {
    None,
    Other,
    Quit,
    Pause,
    Fullscreen,
    Redraw,
    // The keys of a show of designs.
    NextDesign,
    PreviousDesign,
    RandomDesign,
    NewDesign,
    HoldDesign,
    SaveDesign,
    MoreDecay,
    LessDecay,
    AutoGain,
    Help,
};

class SdlWindow {
public:
    // A window of `window`'s size, or the whole screen, on screen `display`
    // (numbered from 0; negative: wherever the window system puts it),
    // showing pictures of `picture`'s size. Throws HostError when there is no
    // display or no such screen: SDL's drivers that draw nowhere (offscreen,
    // dummy) count as none unless SDL_VIDEODRIVER asks for a driver.
    SdlWindow(const std::string& title, Size window, Size picture, bool fullscreen, int display = -1);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Uploads `pixels` (a picture, tightly packed) and shows them.
    void show(const std::uint32_t* pixels);
    // Shows the last picture again (after the window was uncovered or resized).
    void present();
    // The cursor is hidden in full screen.
    void toggleFullscreen();
    void setTitle(const std::string& title);
    // The next event, waiting up to `waitMs` (0: not at all). Esc and closing
    // the window are Quit, Space is Pause, F is Fullscreen; the arrows, R,
    // G, L, S, + and -, A, H and ? are the show's.
    WindowEvent nextEvent(int waitMs);
    // Writes the last shown picture as the window draws it, read back from
    // the renderer, to a PNG file.
    void saveScreenshot(const std::string& path);

private:
    SDL_Rect pictureRect();
    void draw();

    int width_, height_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

}  // namespace skelmir::host
