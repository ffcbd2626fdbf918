// The SDL2 backends. Only files under platform/sdl include SDL headers.
#pragma once
#include <memory>
#include <string>

#include "platform/Engine.h"

namespace eng::sdl {

// Fonts: the Nanum family from fonts-nanum; a missing font is a clear error.
struct FontPaths {
    std::string regular = "/usr/share/fonts/truetype/nanum/NanumSquareRoundR.ttf";
    std::string bold = "/usr/share/fonts/truetype/nanum/NanumSquareRoundB.ttf";
};

// A renderer that draws the 720x1280 canvas into a software surface (no window).
// Pictures come from `artDir`/<name>.svg or .png. nullptr with `error` set on failure.
std::unique_ptr<IRenderer> CreateOffscreenRenderer(const std::string& artDir, const FontPaths& fonts, std::string& error);

// Sound through SDL_mixer from `soundDir`/<name>.wav. When no audio device opens,
// returns a silent implementation (never fatal) and logs why.
std::unique_ptr<IAudio> CreateAudio(const std::string& soundDir);

// The window: created portrait, letterboxing the canvas; the renderer draws into it.
class Window {
public:
    virtual ~Window() = default;
    virtual IRenderer& renderer() = 0;
    // Feeds this frame's input into the engine (mouse and touch as the primary
    // pointer, Escape and the Android back key as back, wheel and arrow keys);
    // returns false when the window was closed.
    virtual bool PumpEvents(Engine& engine) = 0;
    // Waits for the next frame tick (vsync or sleep to 60 Hz; never spins) and
    // returns the seconds since the previous call, capped at 0.25 s.
    virtual float WaitFrame() = 0;
    // Where the window is now, to open it there next time.
    virtual struct WindowPlacement Placement() const = 0;
};

// A window's place and size in screen points; `valid` false lets the window choose.
struct WindowPlacement {
    bool valid = false;
    int x = 0, y = 0, w = 0, h = 0;
    bool fullscreen = false;
};

// `placement` (from the last run) is used when it still fits on a display;
// `iconPicture` names a picture of `artDir` for the window icon.
std::unique_ptr<Window> CreateWindow(const std::string& title, const std::string& artDir, const FontPaths& fonts,
                                     int scale, const WindowPlacement& placement, const std::string& iconPicture,
                                     std::string& error);
// Puts text on the desktop's clipboard (the window must be open); false when SDL refused.
bool SetClipboard(const std::string& utf8);
// A small message window with one button, shown before the game window opens; false without a display.
bool ShowMessage(const std::string& title, const std::string& text);

}  // namespace eng::sdl
