// The desktop window: a resizable portrait window that letterboxes the canvas,
// turns mouse, touch and keys into engine input, and paces frames to 60 Hz.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <string>

#include "platform/Log.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlCanvas.h"

namespace eng::sdl {

namespace {

constexpr double kFramePeriod = 1.0 / 60.0;   // seconds
constexpr double kHiddenPeriod = 0.1;         // seconds between frames while minimised
constexpr double kIdlePeriod = 1.0 / 30.0;    // seconds; the shop left to run by itself
constexpr double kIdleAfter = 8.0;            // seconds without input before the idle pace
constexpr float kMaxDt = 0.25f;               // seconds; longer gaps (a dragged window) count as this
constexpr int kMinWindowW = 180, kMinWindowH = 320;

// True when the renderer is OpenGL rasterised by the CPU (Mesa llvmpipe and friends,
// as on Xvfb or a machine without a GPU driver).
bool GlRunsOnCpu(SDL_Renderer* r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || std::string(info.name).rfind("opengl", 0) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    if (!name) return false;
    std::string s(reinterpret_cast<const char*>(name));
    LogInfo("OpenGL renderer: " + s);
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (s.find(soft) != std::string::npos) return true;
    return false;
}

// Whether the accelerated renderer here draws on a GPU. Tried on a hidden window of its
// own: when the answer is no, the game's window never became an OpenGL one, and the
// libraries the try loaded are let go with the probe window.
bool AcceleratedOnGpu() {
#ifdef __linux__
    // No GPU device node: OpenGL could only be Mesa's CPU emulation, and loading it just to
    // ask would leave its libraries (LLVM among them) mapped for the rest of the run.
    if (const char* s = SDL_getenv("LIBGL_ALWAYS_SOFTWARE"); s && *s && std::string(s) != "0") return false;
    bool device = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string n = e.path().filename().string();
        device = device || n.rfind("renderD", 0) == 0 || n.rfind("card", 0) == 0;
    }
    if (!device && !std::filesystem::exists("/dev/nvidiactl", ec)) return false;
#endif
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    if (!probe) return false;
    SDL_Renderer* r = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED);
    const bool gpu = r && !GlRunsOnCpu(r);
    if (r) SDL_DestroyRenderer(r);
    SDL_DestroyWindow(probe);
    return gpu;
}

class WindowRenderer : public CanvasRenderer {
public:
    using CanvasRenderer::CanvasRenderer;
    SDL_Window* window = nullptr;
    double lastPresentSeconds = 0;

    // Fits the canvas into the output, centred, as large as it goes.
    void UpdateView() {
        int w = 0, h = 0;
        if (!sdl_ || SDL_GetRendererOutputSize(sdl_, &w, &h) != 0 || w <= 0 || h <= 0) return;
        float s = std::min(w / static_cast<float>(kCanvasW), h / static_cast<float>(kCanvasH));
        SetView(s, std::floor((w - kCanvasW * s) / 2), std::floor((h - kCanvasH * s) / 2), w, h);
    }

    void Begin(Color clear) override {
        UpdateView();
        CanvasRenderer::Begin(clear);
    }

    // Reading the frame back from the GPU every frame is costly, so the window only
    // keeps frames after the first request; that first request has nothing to save.
    bool SavePNG(const std::string& path) override {
        if (!keepFrames_) {
            keepFrames_ = true;
            LogWarning("window frames are kept from now on; " + path + " can be saved after the next frame");
        }
        return CanvasRenderer::SavePNG(path);
    }

protected:
    void FinishFrame() override {
        if (keepFrames_) CaptureFrame();
        Uint64 t0 = SDL_GetPerformanceCounter();
        if (!regions_.empty()) {
            // Software drawing lands in the window's own pixels: only the changed regions go out.
            SDL_RenderFlush(sdl_);
            SDL_UpdateWindowSurfaceRects(window, regions_.data(), static_cast<int>(regions_.size()));
        } else {
            SDL_RenderPresent(sdl_);
        }
        lastPresentSeconds = static_cast<double>(SDL_GetPerformanceCounter() - t0) / SDL_GetPerformanceFrequency();
    }

private:
    bool keepFrames_ = false;
};

class SdlWindow : public Window {
public:
    SdlWindow(const std::string& artDir, const FontPaths& fonts) : renderer_(artDir, fonts) {}

    ~SdlWindow() override {
        renderer_.ReleaseResources();
        if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (ttf_) TTF_Quit();
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last SDL user out also shuts down what SDL started on its own (D-Bus, say).
        if (video_ && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    bool Open(const std::string& title, int scale, const WindowPlacement& placement, const std::string& iconPath,
              std::string& error) {
        SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
        SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // the mouse is handled as itself, not as a finger
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        video_ = true;
        if (!InitDrawingLibraries(error)) return false;
        ttf_ = true;

        int w = 540, h = 960;
        if (scale > 0) {
            // Percent of the canvas size: 100 shows it pixel for pixel.
            w = std::max(kMinWindowW, kCanvasW * scale / 100);
            h = std::max(kMinWindowH, kCanvasH * scale / 100);
        } else {
            SDL_Rect usable;
            if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
                h = usable.h * 9 / 10;
                w = h * 9 / 16;
                if (w > usable.w * 9 / 10) {
                    w = usable.w * 9 / 10;
                    h = w * 16 / 9;
                }
                w = std::max(w, kMinWindowW);
                h = std::max(h, kMinWindowH);
            }
        }
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
        // Last run's place, unless a window scale was asked for or it no longer fits a display.
        if (placement.valid && scale <= 0 && placement.w >= kMinWindowW && placement.h >= kMinWindowH &&
            FitsADisplay(placement)) {
            x = placement.x;
            y = placement.y;
            w = placement.w;
            h = placement.h;
        }
        // The title is UTF-8; SDL sets both the modern and the legacy window-manager names.
        window_ = SDL_CreateWindow(title.c_str(), x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            error = std::string("cannot create the window: ") + SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, kMinWindowW, kMinWindowH);
        if (SDL_RWops* rw = SDL_RWFromFile(iconPath.c_str(), "rb")) {
            if (SDL_Surface* icon = IMG_LoadSizedSVG_RW(rw, 64, 64)) {
                SDL_SetWindowIcon(window_, icon);
                SDL_FreeSurface(icon);
            }
            SDL_RWclose(rw);
        }
        if (placement.valid && placement.fullscreen) ToggleFullscreen();
        // OpenGL emulated on the CPU costs several times more than SDL's own
        // software renderer for the same frame (measured: ~60% of a core against ~14%).
        if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) || AcceleratedOnGpu()) {
            sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            if (!sdlRenderer_) LogWarning(std::string("no accelerated renderer, drawing in software: ") + SDL_GetError());
        } else {
            LogInfo("no accelerated drawing here (none, or OpenGL emulated on the CPU); drawing with the software renderer");
        }
        if (!sdlRenderer_) {
            // Present straight from the window's own framebuffer, not through an emulated GL.
            SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
            sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!sdlRenderer_) {
            error = std::string("cannot create a renderer: ") + SDL_GetError();
            return false;
        }
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(sdlRenderer_, &info) == 0)
            LogInfo(std::string("window renderer: ") + info.name + ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? " (vsync)" : ""));
        renderer_.Attach(sdlRenderer_);
        if (renderer_.software()) {
            // Pictures in the window's channel order blend on SDL's fast path, and opaque ones
            // in its very format are plain copies.
            const Uint32 wf = SDL_GetWindowPixelFormat(window_);
            const Uint32 alpha = wf == SDL_PIXELFORMAT_RGB888   ? SDL_PIXELFORMAT_ARGB8888
                                 : wf == SDL_PIXELFORMAT_BGR888 ? SDL_PIXELFORMAT_ABGR8888
                                                                : 0;
            renderer_.SetTextureFormats(alpha, alpha ? wf : 0);
        }
        renderer_.window = window_;
        // SHOP_WHOLE_FRAMES=1 draws and presents every frame whole (to compare against).
        renderer_.DrawRegions(!SDL_getenv("SHOP_WHOLE_FRAMES"));
        renderer_.UpdateView();
        if (!renderer_.LoadFonts(error)) return false;
        lastTick_ = lastReturn_ = lastInput_ = SDL_GetPerformanceCounter();
        return true;
    }

    IRenderer& renderer() override { return renderer_; }

    bool PumpEvents(Engine& engine) override {
        renderer_.UpdateView();
        // Pointer edges held back last frame go first, in order.
        std::deque<PointerEvent> backlog;
        backlog.swap(deferred_);
        edgeThisFrame_ = false;
        for (auto& ev : backlog) Deliver(engine, ev);

        bool open = true;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Any touch, click or key brings back the full frame rate.
            if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEWHEEL ||
                e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP || e.type == SDL_KEYDOWN ||
                (e.type == SDL_MOUSEMOTION && (e.motion.state & SDL_BUTTON_LMASK)))
                lastInput_ = SDL_GetPerformanceCounter();
            switch (e.type) {
                case SDL_QUIT:
                    open = false;
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                    if (e.window.event == SDL_WINDOWEVENT_LEAVE) engine.input.hoverEnabled = false;
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) renderer_.UpdateView();
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                        e.window.event == SDL_WINDOWEVENT_HIDDEN)
                        engine.input.focusLost = true;
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                        e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
                        renderer_.ForceRedraw();
                    break;
                case SDL_RENDER_DEVICE_RESET:
                case SDL_RENDER_TARGETS_RESET:
                    // Textures may be gone; everything reloads on next use.
                    renderer_.ReleaseResources();
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // Touches arrive as finger events; skip the mouse copies SDL makes of them.
                    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                    Deliver(engine, {e.type == SDL_MOUSEBUTTONDOWN ? Kind::Down : Kind::Up,
                                     FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                    engine.input.hoverEnabled = true;  // a real mouse: buttons under it light up
                    Deliver(engine, {Kind::Move, FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_FINGERMOTION:
                    HandleFinger(engine, e.tfinger);
                    break;
                case SDL_MOUSEWHEEL: {
                    int y = e.wheel.y;
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                    if (y != 0) engine.input.wheel = y > 0 ? 1 : -1;
                    break;
                }
                case SDL_TEXTINPUT:
                    engine.TypeText(e.text.text);
                    break;
                case SDL_KEYDOWN:
                    if (e.key.keysym.sym == SDLK_BACKSPACE) {
                        engine.Backspace();
                        break;
                    }
                    if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) {
                        if (char* clip = SDL_GetClipboardText()) {
                            engine.TypeText(clip);
                            SDL_free(clip);
                        }
                        break;
                    }
                    if (e.key.repeat) break;
                    if (e.key.keysym.sym == SDLK_F11 ||
                        (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
                        ToggleFullscreen();
                        break;
                    }
                    switch (e.key.keysym.sym) {
                        case SDLK_ESCAPE:
                        case SDLK_AC_BACK:
                            engine.BackKey();
                            break;
                        case SDLK_LEFT:
                            engine.input.leftKeyDown = true;
                            break;
                        case SDLK_RIGHT:
                            engine.input.rightKeyDown = true;
                            break;
                        default:
                            break;
                    }
                    break;
                default:
                    break;
            }
        }
        return open;
    }

    float WaitFrame() override {
        Uint32 flags = SDL_GetWindowFlags(window_);
        bool hidden = (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
        // Nothing is visible: skip drawing and presenting (a hidden window's vsync may
        // block for a long time on some systems) and wake up less often.
        renderer_.SetSkipDrawing(hidden);
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        Uint64 now = SDL_GetPerformanceCounter();
        // An idle game is watched, not played: half the frames save half the battery.
        bool idle = static_cast<double>(now - lastInput_) / freq > kIdleAfter;
        const double period = hidden ? kHiddenPeriod : idle ? kIdlePeriod : kFramePeriod;
        // Signed: the last sleep may have ended just short of its tick.
        double sinceTick = static_cast<double>(static_cast<Sint64>(now - lastTick_)) / freq;
        // When the present really waited for the display (vsync), it has paced us; the
        // timer only steps in when frames come much faster (vsync that returns at once,
        // or a display faster than 60 Hz).
        bool vsyncPaced = !hidden && renderer_.lastPresentSeconds > 0.004;
        double threshold = vsyncPaced ? period * 0.9 : period;
        if (sinceTick < threshold - 0.0005) {
            Uint64 target = lastTick_ + static_cast<Uint64>(period * freq);
            for (;;) {
                now = SDL_GetPerformanceCounter();
                if (now >= target) break;
                Uint32 ms = static_cast<Uint32>((target - now) * 1000 / static_cast<Uint64>(freq));
                if (ms == 0) break;  // under a millisecond early: not worth another sleep
                SDL_Delay(ms);
            }
            lastTick_ = target;  // a fixed grid, so sleeping slightly long does not drift the rate
        } else {
            lastTick_ = now;
        }
        now = SDL_GetPerformanceCounter();
        float dt = static_cast<float>((now - lastReturn_) / freq);
        lastReturn_ = now;
        return std::min(dt, kMaxDt);
    }

    WindowPlacement Placement() const override {
        WindowPlacement p;
        Uint32 flags = SDL_GetWindowFlags(window_);
        p.fullscreen = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (p.fullscreen || (flags & SDL_WINDOW_MINIMIZED)) {
            p = windowed_;  // the size it had before, so it comes back as a window
            p.fullscreen = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            return p;
        }
        SDL_GetWindowPosition(window_, &p.x, &p.y);
        SDL_GetWindowSize(window_, &p.w, &p.h);
        p.valid = true;
        return p;
    }

private:
    enum class Kind { Down, Up, Move };

    static bool FitsADisplay(const WindowPlacement& p) {
        for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
            SDL_Rect r;
            if (SDL_GetDisplayBounds(d, &r) != 0) continue;
            // Its title bar must be on the display, or the player cannot move it back.
            if (p.x + p.w / 2 >= r.x && p.x + p.w / 2 < r.x + r.w && p.y >= r.y - 40 && p.y < r.y + r.h - 40)
                return true;
        }
        return false;
    }

    void ToggleFullscreen() {
        Uint32 flags = SDL_GetWindowFlags(window_);
        if (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) {
            SDL_SetWindowFullscreen(window_, 0);
        } else {
            windowed_ = Placement();
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        renderer_.UpdateView();
        renderer_.ForceRedraw();
    }
    struct PointerEvent {
        Kind kind;
        Vec2 p;
    };

    // Window coordinates (points) to canvas pixels, through the letterbox.
    Vec2 FromWindow(float wx, float wy) const {
        int ww = 0, wh = 0, ow = 0, oh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(sdlRenderer_, &ow, &oh);
        float kx = ww > 0 ? static_cast<float>(ow) / ww : 1, ky = wh > 0 ? static_cast<float>(oh) / wh : 1;
        float s = renderer_.viewScale();
        return {(wx * kx - renderer_.viewOffsetX()) / s, (wy * ky - renderer_.viewOffsetY()) / s};
    }

    void HandleFinger(Engine& engine, const SDL_TouchFingerEvent& f) {
        if (f.touchId == SDL_MOUSE_TOUCHID) return;  // a mouse copy; the mouse events count
        // The first finger down is the pointer until it lifts; other fingers are ignored.
        if (f.type == SDL_FINGERDOWN && !fingerActive_) {
            fingerActive_ = true;
            finger_ = f.fingerId;
        } else if (!fingerActive_ || f.fingerId != finger_) {
            return;
        }
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        Vec2 p = FromWindow(f.x * ww, f.y * wh);
        if (f.type == SDL_FINGERUP) fingerActive_ = false;
        Deliver(engine, {f.type == SDL_FINGERDOWN ? Kind::Down : f.type == SDL_FINGERUP ? Kind::Up : Kind::Move, p});
    }

    // One press or release per frame: a quick click whose press and release land in
    // the same frame still reaches the game as a press, then a release next frame.
    void Deliver(Engine& engine, const PointerEvent& ev) {
        bool edge = ev.kind != Kind::Move;
        if (!deferred_.empty() || (edge && edgeThisFrame_)) {
            deferred_.push_back(ev);
            return;
        }
        if (edge) edgeThisFrame_ = true;
        if (ev.kind == Kind::Down) engine.PointerDown(ev.p);
        else if (ev.kind == Kind::Up) engine.PointerUp(ev.p);
        else engine.PointerMove(ev.p);
    }

    WindowRenderer renderer_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    bool video_ = false, ttf_ = false;
    Uint64 lastTick_ = 0, lastReturn_ = 0, lastInput_ = 0;
    std::deque<PointerEvent> deferred_;
    bool edgeThisFrame_ = false;
    bool fingerActive_ = false;
    SDL_FingerID finger_ = 0;
    WindowPlacement windowed_;
};

}  // namespace

bool ShowMessage(const std::string& title, const std::string& text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr) == 0;
}

bool SetClipboard(const std::string& utf8) { return SDL_SetClipboardText(utf8.c_str()) == 0; }

std::unique_ptr<Window> CreateWindow(const std::string& title, const std::string& artDir, const FontPaths& fonts,
                                     int scale, const WindowPlacement& placement, const std::string& iconPicture,
                                     std::string& error) {
    auto w = std::make_unique<SdlWindow>(artDir, fonts);
    if (!w->Open(title, scale, placement, artDir + "/" + iconPicture + ".svg", error)) return nullptr;
    return w;
}

}  // namespace eng::sdl
