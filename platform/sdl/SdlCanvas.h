// The drawing code shared by the offscreen renderer and the window: pictures,
// rectangles and text on an SDL_Renderer, with the 720x1280 canvas mapped into
// the output by a scale and an offset (letterboxing happens outside that rect).
// Internal to platform/sdl.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Renderer.h"
#include "platform/sdl/SdlBackend.h"

namespace eng::sdl {

// Makes SDL_ttf and SDL_image ready; false with `error` set when they are not.
bool InitDrawingLibraries(std::string& error);

class CanvasRenderer : public IRenderer {
public:
    CanvasRenderer(std::string artDir, const FontPaths& fonts);
    ~CanvasRenderer() override;

    // Reads both font files; false with `error` naming the missing one.
    bool LoadFonts(std::string& error);
    // Takes the renderer to draw with (not owned).
    void Attach(SDL_Renderer* r) {
        sdl_ = r;
        SDL_RendererInfo info;
        software_ = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    }
    bool software() const { return software_; }
    // A software target that keeps its pixels between frames redraws only what changed.
    void DrawRegions(bool on) { drawRegions_ = on && software_; }
    // Pictures are kept in these SDL pixel formats (0: as they load), pictures without a
    // transparent pixel in `opaque`. The window picks its own channel order, which blends
    // faster; screenshots keep the loaded one, so their bytes do not depend on the display.
    void SetTextureFormats(Uint32 withAlpha, Uint32 opaque) {
        textureFormat_ = withAlpha;
        opaqueFormat_ = opaque;
    }
    // Regions the last drawn frame was drawn in; 0 when it was drawn whole.
    size_t regionsDrawn() const { return regions_.size(); }
    // Frees every texture and font; call before the SDL_Renderer goes away.
    void ReleaseResources();

    // Where the canvas lands in the output, in output pixels; offsets are whole pixels.
    void SetView(float scale, float offX, float offY, int outW, int outH);
    float viewScale() const { return scale_; }
    float viewOffsetX() const { return offX_; }
    float viewOffsetY() const { return offY_; }

    void Begin(Color clear) override;
    void DrawPicture(const std::string& name, const Rect& dst, float angleDeg, Color tint, bool flipX) override;
    void FillRect(const Rect& dst, Color c) override;
    void DrawText(const std::string& utf8, float x, float y, int size, bool bold, Color c) override;
    Vec2 MeasureText(const std::string& utf8, int size, bool bold) override;
    Vec2 PictureSize(const std::string& name) override;
    void End() override;
    bool SavePNG(const std::string& path) override;

    // While set (a minimised window), frames draw nothing and are not finished.
    void SetSkipDrawing(bool skip) { skip_ = skip; }
    bool skipDrawing() const { return skip_; }
    // The next frame is drawn even if it repeats the last one (the window was uncovered, say).
    void ForceRedraw() { redraw_ = true; }
    // Frames drawn and presented; unchanged repeats of a frame are not counted.
    uint64_t framesDrawn() const { return framesDrawn_; }

    // Pictures rasterised so far (each an SVG read and drawn into pixels).
    uint64_t rastersMade() const { return rastersMade_; }

    // Text textures held now; the cache never holds more than kTextCacheCap.
    size_t textCacheSize() const { return textCache_.size(); }
    static constexpr size_t kTextCacheCap = 512;

protected:
    // Called by End() once everything is drawn: copy the frame and/or present it.
    virtual void FinishFrame() = 0;
    // Copies the canvas part of the output into lastFrame_.
    bool CaptureFrame();

    SDL_Renderer* sdl_ = nullptr;
    SDL_Surface* lastFrame_ = nullptr;
    bool inFrame_ = false;
    // Set by a target that keeps its pixels between frames: a frame then redraws only the
    // regions its changed drawing covers (`regions_` after End(); empty for a whole frame).
    bool drawRegions_ = false;
    std::vector<SDL_Rect> regions_;
    std::vector<size_t> regionStart_;  // by region: the first command that shows in it

private:
    struct Cmd {
        enum Kind : uint8_t { Clear, Picture, Fill, Text } kind;
        std::string text;  // picture name or text
        float x, y, w, h, angle;
        Color color;
        int size;
        bool flag;  // flipX or bold
        bool operator==(const Cmd&) const = default;
    };
    // An identical frame is still drawn now and then, in case the screen lost it unnoticed.
    static constexpr int kMaxReuse = 60;

    SDL_Texture* SolidTile(Uint8 r, Uint8 g, Uint8 b);
    // The output pixels a command may touch (a little generous), and the regions that differ
    // between the last frame's commands and this one's; false when the whole frame is cheaper.
    SDL_Rect Bounds(const Cmd& c);
    bool ChangedRegions();
    void AddRegion(SDL_Rect r);
    SDL_Rect OpaqueCover(size_t k);
    void Exec(const Cmd& c);
    std::string TextKey(const std::string& utf8, int px, bool bold, Uint8 r, Uint8 g, Uint8 b) const;
    SDL_Rect ToPixels(float x, float y, float w, float h) const;
    SDL_Rect CanvasPixels() const;
    void ExecClear(Color clear);
    void ExecPicture(const std::string& name, const Rect& dst, float angleDeg, Color tint, bool flipX);
    void ExecFill(const Rect& dst, Color c);
    void ExecText(const std::string& utf8, float x, float y, int size, bool bold, Color c);

    struct Raster {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        bool opaque = false;  // no transparent pixel: can be copied without blending
        bool tinted = false;  // the tint is already in the pixels
        int flip = 0;         // SDL_RendererFlip already in the pixels
    };
    // A raster at exactly the size a picture is drawn at, so drawing it is a plain copy;
    // one per mirror, made as each is asked for.
    struct Exact {
        Raster r[4];              // by SDL_RendererFlip baked in
        uint64_t lastFrame = 0;   // the frame it was last asked for, in any mirror
        uint64_t asked[4] = {};   // the same by mirror
        bool failed = false;
        int failedMirrors = 0;    // bits by mirror
    };
    struct Spare {
        Raster r[4];
        uint64_t retired = 0;  // the frame it left the working set
    };
    struct Picture {
        bool loaded = false;
        bool svg = false;
        bool drawn = false;
        std::string bytes;              // SVG source, kept to rasterise at new sizes
        int natW = 0, natH = 0;
        std::map<int, Raster> rasters;  // SVG: by size bucket; PNG: one entry at 0
        std::map<uint64_t, Exact> exact;  // SVG: by pixel width and height and tint
        std::map<uint64_t, Spare> spare;  // exact rasters that left `exact`, same keys
        int64_t sparePixels = 0;
    };
    struct TextTex {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::list<std::string>::iterator lru;
    };

    Picture& LoadPicture(const std::string& name);
    // `tintRGB` 0xFFFFFF draws as is; another colour is baked into a still picture's raster.
    // `flip` (SDL_RendererFlip) is baked in the same way, once that mirror is steady; the
    // raster returned says which mirror it has in `flip`.
    const Raster* RasterFor(Picture& p, const std::string& name, int pixW, int pixH, uint32_t tintRGB = 0xFFFFFF,
                            int flip = 0, bool asIs = false);
    void ConvertForTarget(SDL_Surface*& s, bool opaque) const;
    bool MakeExact(Picture& p, uint64_t key, Exact& e, int flip, uint32_t tintRGB);
    void Retire(Picture& p, uint64_t key, Exact& e);
    bool Rasterise(const Picture& p, int askW, int askH, int exactW, int exactH, Raster& out,
                   uint32_t tintRGB = 0xFFFFFF, int flip = 0);
    TTF_Font* Font(int pixelSize, bool bold);
    void DrawMissing(const SDL_FRect& r);

    std::string artDir_;
    FontPaths fontPaths_;
    std::string fontBytes_[2];  // regular, bold: fonts open from memory at each size
    struct OpenFont {
        TTF_Font* font;
        uint64_t lastUse;
    };
    std::map<std::pair<int, bool>, OpenFont> fonts_;  // by pixel size and boldness
    uint64_t fontClock_ = 0;
    std::unordered_map<std::string, Picture> pictures_;
    // Translucent fills on a software renderer: opaque tiles of one colour each.
    static constexpr int kTileW = 256, kTileH = 64;
    static constexpr size_t kMaxTiles = 32;
    struct Tile {
        SDL_Texture* tex;
        uint64_t lastUse;
    };
    std::map<Uint32, Tile> tiles_;  // by 0xRRGGBB
    uint64_t tileClock_ = 0;
    bool software_ = false;
    std::unordered_map<std::string, TextTex> textCache_;
    std::list<std::string> textLru_;  // front: most recently drawn
    std::unordered_set<std::string> warned_;

    float scale_ = 1, offX_ = 0, offY_ = 0;
    int outW_ = kCanvasW, outH_ = kCanvasH;
    bool skip_ = false;
    std::vector<Cmd> cmds_, prevCmds_;
    float prevView_[3] = {0, 0, 0};
    int prevOut_[2] = {0, 0};
    bool redraw_ = true;
    // By command: drawn from a stand-in raster (this frame's, and the last frame's).
    std::vector<char> provisional_, prevProvisional_;
    size_t execIndex_ = SIZE_MAX;  // the command being drawn
    int reused_ = 0;
    uint64_t framesDrawn_ = 0;
    uint64_t frameNo_ = 0;  // frames begun
    uint64_t rastersMade_ = 0;
    Uint32 textureFormat_ = 0, opaqueFormat_ = 0;
};

}  // namespace eng::sdl
