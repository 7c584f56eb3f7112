/*
 * Shows pictures in an SDL2 window and turns SDL's events into the few requests the program knows.
 * The constructor makes window, renderer and texture in that order, each needing the one before,
 * and undoes its work when a step fails. The texture keeps the last picture: show() fills it and
 * goes on to present(), while redrawing, switching full screen and saving a screenshot draw from
 * it again without needing the pixels. Drawing goes through draw(), which places the picture by
 * pictureRect().
 */
#include "host/outputs/sdl_window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/base/host_error.h"
#include "host/base/output_file.h"
#include "host/outputs/png_writer.h"

namespace skelmir::host {

namespace {

// The display the user has, for the message when none opens.
std::string displaysTried() {
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as not set.
    std::string text = x11 != nullptr && *x11 != '\0' ? "DISPLAY=" + std::string(x11) : "DISPLAY is not set";
    if (wayland != nullptr && *wayland != '\0') text += ", WAYLAND_DISPLAY=" + std::string(wayland);
    return text;
}

}  // namespace

SdlShutdown::SdlShutdown() {
    installCleanupHandlers();
    // SDL looks at this hint when it starts up its event handling, so it has to be set before the
    // window's constructor initialises video.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

SdlShutdown::~SdlShutdown() { SDL_Quit(); }

namespace {

// Where a new window goes: centred on screen `display`, if there is one.
int centredOn(int display) {
    if (display < 0) return SDL_WINDOWPOS_CENTERED;
    const int count = SDL_GetNumVideoDisplays();
    // Screens count from 0, so with two of them 2 is already refused and the message lists 0 and
    // 1. A count of zero, or a negative one from a failed query, ends here too, with an empty
    // list.
    if (display >= count) {
        std::string screens;
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetDisplayName(i);
            screens += (i == 0 ? "" : ", ") + std::to_string(i) + " (" + (name != nullptr ? name : "?") + ")";
        }
        // This runs inside the window's constructor, whose destructor will not run after a throw,
        // so video is shut down here. The names were gathered first because they come from the
        // video subsystem.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw HostError("there is no display " + std::to_string(display) + "; --display takes " +
                        (count > 0 ? screens : std::string("none: no display was found")));
    }
    return static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

// Whether `renderer` draws through OpenGL on the CPU (Mesa's llvmpipe or
// softpipe: a machine or display without a graphics card). Scaling the
// picture there costs more than two cores at 1920x1080, against a tenth of
// one for SDL's own software renderer, which mostly copies.
bool drawsGlOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // Six characters match "opengl" as well as the "opengles" drivers.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up through SDL at run time, so the program need not link to OpenGL itself. A null
    // pointer or a null name counts as not drawn on the CPU, which keeps SDL's choice.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned kGlRenderer = 0x1F01;
    const auto* name = getString != nullptr ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    return name != nullptr && (std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
                               std::strstr(name, "Software Rasterizer") != nullptr);
}

// The window's renderer: SDL's choice, unless that is OpenGL drawn on the
// CPU and the user named none (SDL_RENDER_DRIVER).
SDL_Renderer* makeRenderer(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    // A null renderer is handed back as it is, for the constructor to report.
    if (renderer == nullptr || SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr || !drawsGlOnTheCpu(renderer)) {
        return renderer;
    }
    // SDL allows a window one renderer at a time, so the first must go before the second is made.
    SDL_DestroyRenderer(renderer);
    // Straight to the X server, not through OpenGL again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    // Without a software renderer, SDL's choice is taken after all: slow drawing is better than no
    // window.
    return renderer != nullptr ? renderer : SDL_CreateRenderer(window, -1, 0);
}

}  // namespace

SdlWindow::SdlWindow(const std::string& title, Size window, Size picture, bool fullscreen, int display)
    : width_(picture.width), height_(picture.height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw HostError(std::string("cannot open a window: no display could be opened (") + displaysTried() + "; " +
                        SDL_GetError() + ")");
    }
    // With no display SDL falls back to drivers that show nothing: a
    // window nobody sees, and a watch that never ends.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool drawsNowhere =
        driver != nullptr && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
    if (drawsNowhere && (asked == nullptr || *asked == '\0')) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw HostError("cannot open a window: no display could be opened (" + displaysTried() +
                        "); SDL_VIDEODRIVER=offscreen draws without one");
    }
    // With high DPI allowed, the renderer may have more pixels than the window's nominal size,
    // which is why pictureRect() asks the renderer and not the window.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int at = centredOn(display);
    window_ = SDL_CreateWindow(title.c_str(), at, at, window.width, window.height, flags);
    // Each step runs only if the one before worked, so the check of the texture further down
    // covers all three.
    if (window_ != nullptr) renderer_ = makeRenderer(window_);
    if (renderer_ != nullptr) {
        // RGB888 ignores the top byte, which the plug-in may set.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
        // The picture stretched to the window smoothly, by the renderer.
        if (texture_ != nullptr) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    }
    if (texture_ == nullptr) {
        // The message is copied before the cleanup calls, which could replace it. The destructor
        // does not run when a constructor throws, so everything made so far is released here.
        std::string error = SDL_GetError();
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw HostError("cannot open a window of " + sizeText(window) + " for pictures of " + sizeText(picture) +
                        ": " + error);
    }
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    // A new texture's contents are undefined; black gives present() something to draw before the
    // first show().
    std::vector<std::uint32_t> black(static_cast<std::size_t>(width_) * height_, 0);
    show(black.data());
}

SdlWindow::~SdlWindow() {
    // The reverse of the order they were made in: destroying a renderer frees its textures too, so
    // the texture has to go first.
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SDL_Rect SdlWindow::pictureRect() {
    int w = width_, h = height_;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // The largest rectangle of the picture's shape that fits, centred.
    SDL_Rect rect{0, 0, w, h};
    // Compares the two shapes by cross-multiplying, free of rounding, in 64 bits so that large
    // sizes do not overflow. A 1920x1080 picture in a 1600x1200 window: 1600 * 1080 is less than
    // 1200 * 1920, so the full width is used, the height becomes 900 and y is 150. In a 2560x1080
    // window the height is kept, the width becomes 1920 and x is 320.
    if (static_cast<long long>(w) * height_ > static_cast<long long>(h) * width_) {
        rect.w = static_cast<int>(static_cast<long long>(h) * width_ / height_);
        rect.x = (w - rect.w) / 2;
    } else {
        rect.h = static_cast<int>(static_cast<long long>(w) * height_ / width_);
        rect.y = (h - rect.h) / 2;
    }
    return rect;
}

void SdlWindow::draw() {
    // Black fills the bars beside the picture. The whole window is cleared each time because what
    // it held is undefined after a present.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect rect = pictureRect();
    SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
}

void SdlWindow::show(const std::uint32_t* pixels) {
    // SDL wants the pitch in bytes; the caller's buffer must hold width_ * height_ pixels.
    SDL_UpdateTexture(texture_, nullptr, pixels, width_ * static_cast<int>(sizeof *pixels));
    present();
}

void SdlWindow::present() {
    draw();
    SDL_RenderPresent(renderer_);
}

void SdlWindow::toggleFullscreen() {
    // The state is read from SDL and not kept in a field, so it is also right for a window opened
    // in full screen.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    present();
}

void SdlWindow::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

WindowEvent SdlWindow::nextEvent(int waitMs) {
    SDL_Event event;
    // Takes one event a call, so a caller empties the queue by calling until it gets None.
    const int got = waitMs > 0 ? SDL_WaitEventTimeout(&event, waitMs) : SDL_PollEvent(&event);
    if (!got) return WindowEvent::None;
    switch (event.type) {
        case SDL_QUIT:
            return WindowEvent::Quit;
        case SDL_WINDOWEVENT:
            // Closing the last window makes SDL send SDL_QUIT as well, so Quit may arrive twice.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return WindowEvent::Quit;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                return WindowEvent::Redraw;
            }
            return WindowEvent::Other;
        case SDL_KEYDOWN:
            // A key held down counts once; otherwise holding F would flip full screen back and
            // forth.
            if (event.key.repeat) return WindowEvent::Other;
            switch (event.key.keysym.sym) {
                case SDLK_ESCAPE:
                    return WindowEvent::Quit;
                case SDLK_SPACE:
                    return WindowEvent::Pause;
                case SDLK_f:
                    return WindowEvent::Fullscreen;
                case SDLK_RIGHT:
                    return WindowEvent::NextDesign;
                case SDLK_LEFT:
                    return WindowEvent::PreviousDesign;
                case SDLK_r:
                    return WindowEvent::RandomDesign;
                case SDLK_g:
                    return WindowEvent::NewDesign;
                case SDLK_l:
                    return WindowEvent::HoldDesign;
                case SDLK_s:
                    return WindowEvent::SaveDesign;
                // + is shifted = on many keyboards.
                case SDLK_PLUS:
                case SDLK_KP_PLUS:
                case SDLK_EQUALS:
                    return WindowEvent::MoreDecay;
                case SDLK_MINUS:
                case SDLK_KP_MINUS:
                    return WindowEvent::LessDecay;
                case SDLK_a:
                    return WindowEvent::AutoGain;
                // ? is shifted / on many keyboards.
                case SDLK_h:
                case SDLK_QUESTION:
                case SDLK_SLASH:
                    return WindowEvent::Help;
                default:
                    return WindowEvent::Other;
            }
        default:
            return WindowEvent::Other;
    }
}

void SdlWindow::saveScreenshot(const std::string& path) {
    // Drawn afresh because the back buffer cannot be relied on after the last present, and read
    // before the next one for the same reason.
    draw();
    const SDL_Rect rect = pictureRect();
    // Only the picture's rectangle is read, without the bars, so the file has the size shown in
    // the window, not that of the texture.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rect.w) * rect.h);
    if (SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             rect.w * static_cast<int>(sizeof(std::uint32_t))) != 0) {
        throw HostError("cannot read the window back for " + path + ": " + SDL_GetError());
    }
    SDL_RenderPresent(renderer_);
    writePng(path, pixels.data(), rect.w, rect.h, rect.w);
}

}  // namespace skelmir::host
