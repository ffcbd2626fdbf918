// The browser backend: drawing on the page's canvas, sound through Web Audio,
// input from pointer and key events. Only files under platform/web see emscripten.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>
#include <string>

#include "platform/App.h"
#include "platform/Engine.h"

namespace eng::web {

// Draws through the canvas 2D API of the page's <canvas id="game">. Pictures are the
// page's preloaded images of art/<name>.svg, text uses the page's two web fonts.
class CanvasRenderer : public IRenderer {
public:
    CanvasRenderer();
    ~CanvasRenderer() override;
    void Begin(Color clear) override;
    void DrawPicture(const std::string& name, const Rect& dst, float angleDeg, Color tint, bool flipX) override;
    void FillRect(const Rect& dst, Color c) override;
    void DrawText(const std::string& utf8, float x, float y, int size, bool bold, Color c) override;
    Vec2 MeasureText(const std::string& utf8, int size, bool bold) override;
    Vec2 PictureSize(const std::string& name) override;
    void End() override;
    // The page's own screenshot is the way to keep a frame; nothing is written here.
    bool SavePNG(const std::string& path) override;

    // The next frame is drawn even if it repeats the last one.
    void ForceRedraw() { redraw_ = true; }
    uint64_t framesDrawn() const { return framesDrawn_; }
    uint64_t framesSkipped() const { return framesSkipped_; }

private:
    struct Cmd {
        enum Kind : uint8_t { Picture, Fill, Text } kind;
        int id;            // picture index, or text index into texts_
        float x, y, w, h, angle;
        Color color;
        int size;
        bool flag;  // flipX or bold
        bool operator==(const Cmd&) const = default;
    };
    int PictureId(const std::string& name);
    std::unordered_map<std::string, int> pictureIds_;
    std::vector<Cmd> cmds_, prev_;
    std::vector<std::string> texts_, prevTexts_;
    Color clear_, prevClear_;
    double prevView_ = -1;
    bool redraw_ = true;
    uint64_t framesDrawn_ = 0, framesSkipped_ = 0;
    std::map<std::pair<int, bool>, float> lineHeights_;
    std::unordered_map<std::string, float> widths_;  // by size, weight and text
};

// Web Audio: clips of sounds/<name>.wav decoded once, started after the first tap
// (browsers keep sound off until then).
class WebAudio : public IAudio {
public:
    void PlayOneShot(const std::string& name) override;
    void PlayMusic(const std::string& name) override;
    void SetMuted(AudioSource src, bool muted) override;
    bool IsMuted(AudioSource src) const override { return muted_[static_cast<int>(src)]; }

private:
    bool muted_[2] = {false, false};
};

// Runs the game in the page (called from main). `beforeEngine` runs once the page
// knows whether it is a test run, before the engine is made.
int RunPage(const GameHooks& hooks, const std::function<void(bool test)>& beforeEngine);

}  // namespace eng::web
