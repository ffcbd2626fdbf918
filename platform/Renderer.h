// Drawing and sound interfaces that the backends implement.
// Everything is in logical canvas pixels (720x1280, y down); a backend scales
// the canvas into its window with letterboxing. No backend type leaks past here,
// so a canvas-2D browser backend can implement the same calls.
#pragma once
#include <memory>
#include <string>

#include "platform/Math.h"

namespace eng {

// Logical size of the portrait phone canvas.
constexpr int kCanvasW = 720;
constexpr int kCanvasH = 1280;

class IRenderer {
public:
    virtual ~IRenderer() = default;
    virtual void Begin(Color clear) = 0;
    // Draws picture `name` (a file stem under data/art) stretched into `dst`,
    // rotated by `angleDeg` clockwise around its centre, multiplied by `tint`.
    virtual void DrawPicture(const std::string& name, const Rect& dst, float angleDeg, Color tint, bool flipX) = 0;
    virtual void FillRect(const Rect& dst, Color c) = 0;
    // One run of text with its top-left corner at (x, y); `size` is the pixel height of the font.
    virtual void DrawText(const std::string& utf8, float x, float y, int size, bool bold, Color c) = 0;
    // Width and line height of one run of text.
    virtual Vec2 MeasureText(const std::string& utf8, int size, bool bold) = 0;
    // Natural size of a picture in pixels, {0,0} when it cannot be loaded.
    virtual Vec2 PictureSize(const std::string& name) = 0;
    virtual void End() = 0;
    // Writes the last finished frame as PNG. False with a logged reason on failure.
    virtual bool SavePNG(const std::string& path) = 0;
};

// Two sources, as the game has them: one for effects, one for music.
enum class AudioSource { Effects = 0, Music = 1 };

class IAudio {
public:
    virtual ~IAudio() = default;
    // Plays clip `name` (a file stem under data/sounds) once on the effects source,
    // overlapping whatever is already playing.
    virtual void PlayOneShot(const std::string& name) = 0;
    // Starts clip `name` looping on the music source.
    virtual void PlayMusic(const std::string& name) = 0;
    virtual void SetMuted(AudioSource src, bool muted) = 0;
    virtual bool IsMuted(AudioSource src) const = 0;
};

// Text measurement without a real font: used where nothing is drawn, so the
// layout code still gets deterministic sizes (wide glyphs for Korean).
class NullRenderer : public IRenderer {
public:
    void Begin(Color) override {}
    void DrawPicture(const std::string&, const Rect&, float, Color, bool) override {}
    void FillRect(const Rect&, Color) override {}
    void DrawText(const std::string&, float, float, int, bool, Color) override {}
    Vec2 MeasureText(const std::string& utf8, int size, bool bold) override;
    Vec2 PictureSize(const std::string&) override { return {100, 100}; }
    void End() override {}
    bool SavePNG(const std::string& path) override;
};

// Records what was asked of it; used by the headless backend and tests.
class NullAudio : public IAudio {
public:
    void PlayOneShot(const std::string& name) override;
    void PlayMusic(const std::string& name) override { music = name; }
    void SetMuted(AudioSource src, bool m) override { muted[static_cast<int>(src)] = m; }
    bool IsMuted(AudioSource src) const override { return muted[static_cast<int>(src)]; }
    int played = 0;          // one-shots issued, muted or not
    int audible = 0;         // one-shots issued while the effects source was not muted
    std::string lastClip;
    std::string music;
    bool muted[2] = {false, false};
};

}  // namespace eng
