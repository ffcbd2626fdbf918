// Pictures, rectangles and text through SDL_Renderer, shared by the window and
// the offscreen renderer that headless screenshots use.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/Log.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlCanvas.h"

namespace eng::sdl {

namespace {

// An SVG that holds still is rasterised at exactly its drawn pixel size; one whose
// size keeps changing draws from rasters on a half-octave ladder (longest side in
// pixels), so a growing animation creates only a handful of textures, each at most
// ~1.4x larger than drawn.
constexpr int kMinRaster = 8;
constexpr int kMaxRaster = 2048;
constexpr size_t kMaxExactPerPicture = 8;  // exact sizes kept per picture, the stalest goes
// Pixels of exact rasters kept spare per picture after they left those eight.
constexpr int64_t kSparePixelsPerPicture = 256 * 1024;
// Fonts open per pixel size; a window being resized asks for many sizes.
constexpr size_t kFontCap = 96;
constexpr int kMaxFontPixels = 1024;

Uint8 ToByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<Uint8>(std::lround(v * 255.0f));
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

bool FileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return static_cast<bool>(f);
}

}  // namespace

bool InitDrawingLibraries(std::string& error) {
    static bool imageReady = false;
    if (!imageReady) {
        // PNG is the only format that needs IMG_Init; SVG is built into SDL_image.
        if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
            error = std::string("SDL_image has no PNG support: ") + IMG_GetError();
            return false;
        }
        imageReady = true;
    }
    if (TTF_Init() != 0) {
        error = std::string("TTF_Init failed: ") + TTF_GetError();
        return false;
    }
    return true;
}

CanvasRenderer::CanvasRenderer(std::string artDir, const FontPaths& fonts)
    : artDir_(std::move(artDir)), fontPaths_(fonts) {}

CanvasRenderer::~CanvasRenderer() {
    ReleaseResources();
    if (lastFrame_) SDL_FreeSurface(lastFrame_);
}

bool CanvasRenderer::LoadFonts(std::string& error) {
    const std::string* paths[2] = {&fontPaths_.regular, &fontPaths_.bold};
    for (int i = 0; i < 2; ++i) {
        if (!ReadWholeFile(*paths[i], fontBytes_[i]) || fontBytes_[i].empty()) {
            error = "cannot read font " + *paths[i] + " (install fonts-nanum)";
            return false;
        }
    }
    if (!Font(16, false) || !Font(16, true)) {
        error = std::string("cannot open the fonts: ") + TTF_GetError();
        return false;
    }
    return true;
}

void CanvasRenderer::ReleaseResources() {
    redraw_ = true;
    for (auto& [name, pic] : pictures_) {
        for (auto& [bucket, r] : pic.rasters)
            if (r.tex) SDL_DestroyTexture(r.tex);
        for (auto& [size, e] : pic.exact)
            for (Raster& r : e.r)
                if (r.tex) SDL_DestroyTexture(r.tex);
        for (auto& [size, e] : pic.spare)
            for (Raster& r : e.r)
                if (r.tex) SDL_DestroyTexture(r.tex);
    }
    pictures_.clear();
    for (auto& [key, t] : tiles_) SDL_DestroyTexture(t.tex);
    tiles_.clear();
    for (auto& [key, t] : textCache_)
        if (t.tex) SDL_DestroyTexture(t.tex);
    textCache_.clear();
    textLru_.clear();
    for (auto& [key, f] : fonts_) TTF_CloseFont(f.font);
    fonts_.clear();
}

// Canvas rect to whole output pixels by rounding its edges, so rects that touch on
// the canvas also touch on screen, with no gap or overlap between them.
SDL_Rect CanvasRenderer::ToPixels(float x, float y, float w, float h) const {
    int x0 = static_cast<int>(std::lround(offX_ + x * scale_)), y0 = static_cast<int>(std::lround(offY_ + y * scale_));
    int x1 = static_cast<int>(std::lround(offX_ + (x + w) * scale_)), y1 = static_cast<int>(std::lround(offY_ + (y + h) * scale_));
    return {x0, y0, x1 - x0, y1 - y0};
}

SDL_Rect CanvasRenderer::CanvasPixels() const { return ToPixels(0, 0, kCanvasW, kCanvasH); }

void CanvasRenderer::SetView(float scale, float offX, float offY, int outW, int outH) {
    scale_ = scale > 0 ? scale : 1;
    offX_ = std::floor(offX);
    offY_ = std::floor(offY);
    outW_ = outW;
    outH_ = outH;
}

void CanvasRenderer::ExecClear(Color clear) {
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_Rect canvas = CanvasPixels();
    bool letterboxed = canvas.x > 0 || canvas.y > 0 || canvas.x + canvas.w < outW_ || canvas.y + canvas.h < outH_;
    if (!regions_.empty()) {
        // A clear ignores the clip: the same colours filled, within it.
        SDL_Rect whole{0, 0, outW_, outH_};
        SDL_SetRenderDrawColor(sdl_, 12, 12, 16, 255);
        if (letterboxed) SDL_RenderFillRect(sdl_, &whole);
        SDL_SetRenderDrawColor(sdl_, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), 255);
        SDL_RenderFillRect(sdl_, letterboxed ? &canvas : &whole);
    } else if (letterboxed) {
        // Dark bars around the canvas, whatever the scene's own background is.
        SDL_SetRenderDrawColor(sdl_, 12, 12, 16, 255);
        SDL_RenderClear(sdl_);
        SDL_SetRenderDrawColor(sdl_, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), 255);
        SDL_RenderFillRect(sdl_, &canvas);
    } else {
        SDL_SetRenderDrawColor(sdl_, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), 255);
        SDL_RenderClear(sdl_);
    }
}

CanvasRenderer::Picture& CanvasRenderer::LoadPicture(const std::string& name) {
    auto it = pictures_.find(name);
    if (it != pictures_.end()) return it->second;
    Picture& p = pictures_[name];
    std::string base = artDir_ + "/" + name;
    if (ReadWholeFile(base + ".svg", p.bytes)) {
        SDL_RWops* rw = SDL_RWFromConstMem(p.bytes.data(), static_cast<int>(p.bytes.size()));
        SDL_Surface* s = rw ? IMG_LoadSVG_RW(rw) : nullptr;
        if (rw) SDL_RWclose(rw);
        if (s && s->w > 0 && s->h > 0) {
            p.loaded = true;
            p.svg = true;
            p.natW = s->w;
            p.natH = s->h;
        } else {
            LogWarning("picture " + base + ".svg does not load: " + IMG_GetError());
            p.bytes.clear();
        }
        if (s) SDL_FreeSurface(s);
        return p;
    }
    p.bytes.clear();
    if (FileExists(base + ".png")) {
        SDL_Surface* s = IMG_Load((base + ".png").c_str());
        if (s) ConvertForTarget(s, false);
        SDL_Texture* t = s && sdl_ ? SDL_CreateTextureFromSurface(sdl_, s) : nullptr;
        if (s && (t || !sdl_)) {
            p.loaded = true;
            p.natW = s->w;
            p.natH = s->h;
            if (t) {
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
                p.rasters[0] = {t, s->w, s->h};
            }
        } else {
            LogWarning("picture " + base + ".png does not load: " + IMG_GetError());
        }
        if (s) SDL_FreeSurface(s);
        return p;
    }
    LogWarning("missing picture '" + name + "' (no " + base + ".svg or .png)");
    return p;
}

// Pixels in the target's own channel order blend through SDL's fast path; SVG rasters
// come in another order, which blends pixel by pixel (rounding slightly differently).
// Opaque ones in exactly the target's format are copied row by row.
void CanvasRenderer::ConvertForTarget(SDL_Surface*& s, bool opaque) const {
    const Uint32 format = opaque && opaqueFormat_ ? opaqueFormat_ : textureFormat_;
    if (!format || s->format->format == format) return;
    if (SDL_Surface* c = SDL_ConvertSurfaceFormat(s, format, 0)) {
        SDL_FreeSurface(s);
        s = c;
    }
}

// SVG at (askW, askH), fitted inside that box with its own proportions; when exactW
// is set, then resampled once to exactly exactW x exactH.
bool CanvasRenderer::Rasterise(const Picture& p, int askW, int askH, int exactW, int exactH, Raster& out,
                               uint32_t tintRGB, int flip) {
    ++rastersMade_;
    SDL_RWops* rw = SDL_RWFromConstMem(p.bytes.data(), static_cast<int>(p.bytes.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, askW, askH) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) return false;
    if (exactW > 0 && (s->w != exactW || s->h != exactH)) {
        SDL_Surface* fit = SDL_CreateRGBSurfaceWithFormat(0, exactW, exactH, 32, s->format->format);
        if (fit && SDL_SoftStretchLinear(s, nullptr, fit, nullptr) == 0) {
            SDL_FreeSurface(s);
            s = fit;
        } else if (fit) {
            SDL_FreeSurface(fit);
        }
    }
    // A tint baked in once: a software renderer's colour modulation costs every frame.
    if (tintRGB != 0xFFFFFF && s->format->BytesPerPixel == 4 && SDL_LockSurface(s) == 0) {
        const unsigned tr = (tintRGB >> 16) & 255, tg = (tintRGB >> 8) & 255, tb = tintRGB & 255;
        for (int y = 0; y < s->h; ++y) {
            Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) {
                Uint8 r, g, b, a;
                SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
                row[x] = SDL_MapRGBA(s->format, static_cast<Uint8>(r * tr / 255), static_cast<Uint8>(g * tg / 255),
                                     static_cast<Uint8>(b * tb / 255), a);
            }
        }
        SDL_UnlockSurface(s);
    }
    // A mirror baked in once too: a software renderer mirrors through a copy of the
    // picture every time it draws one mirrored.
    if (flip != SDL_FLIP_NONE && s->format->BytesPerPixel == 4 && SDL_LockSurface(s) == 0) {
        Uint8* px = static_cast<Uint8*>(s->pixels);
        if (flip & SDL_FLIP_HORIZONTAL)
            for (int y = 0; y < s->h; ++y) {
                Uint32* row = reinterpret_cast<Uint32*>(px + y * s->pitch);
                std::reverse(row, row + s->w);
            }
        if (flip & SDL_FLIP_VERTICAL)
            for (int y = 0; y < s->h / 2; ++y)
                std::swap_ranges(px + y * s->pitch, px + y * s->pitch + s->w * 4, px + (s->h - 1 - y) * s->pitch);
        SDL_UnlockSurface(s);
    }
    out.opaque = false;
    if (s->format->BytesPerPixel == 4 && s->format->Amask && SDL_LockSurface(s) == 0) {
        out.opaque = true;
        for (int y = 0; y < s->h && out.opaque; ++y) {
            const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x)
                if ((row[x] & s->format->Amask) != s->format->Amask) {
                    out.opaque = false;
                    break;
                }
        }
        SDL_UnlockSurface(s);
    }
    ConvertForTarget(s, out.opaque);
    out.tex = SDL_CreateTextureFromSurface(sdl_, s);
    out.w = s->w;
    out.h = s->h;
    SDL_FreeSurface(s);
    if (!out.tex) return false;
    SDL_SetTextureBlendMode(out.tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(out.tex, SDL_ScaleModeLinear);
    return true;
}

// Pictures that hold still get a raster at their exact drawn size (a resampling
// copy every frame costs a software renderer far more than a plain one); sizes
// that keep changing, as in a scale animation, draw from the nearest ladder raster.
// `asIs` asks for the picture unmirrored (a turned picture is mirrored as it turns).
const CanvasRenderer::Raster* CanvasRenderer::RasterFor(Picture& p, const std::string& name, int pixW, int pixH,
                                                       uint32_t tintRGB, int flip, bool asIs) {
    if (!p.svg) {
        auto it = p.rasters.find(0);
        return it == p.rasters.end() ? nullptr : &it->second;
    }
    pixW = std::clamp(pixW, 1, kMaxRaster);
    pixH = std::clamp(pixH, 1, kMaxRaster);
    flip &= 3;
    bool first = !p.drawn;
    p.drawn = true;
    auto warn = [&] {
        if (warned_.insert("raster:" + name).second) LogWarning("cannot rasterise picture '" + name + "': " + SDL_GetError());
    };
    // Sizes fit in 12 bits each; the tint takes the low 24.
    uint64_t key = (static_cast<uint64_t>(pixW) << 44) | (static_cast<uint64_t>(pixH) << 24) | (tintRGB & 0xFFFFFF);
    auto ex = p.exact.find(key);
    if (ex == p.exact.end()) {
        if (p.exact.size() >= kMaxExactPerPicture) {
            auto stalest = std::min_element(p.exact.begin(), p.exact.end(),
                                            [](const auto& a, const auto& b) { return a.second.lastFrame < b.second.lastFrame; });
            Retire(p, stalest->first, stalest->second);
            p.exact.erase(stalest);
        }
        ex = p.exact.emplace(key, Exact{}).first;
        ex->second.lastFrame = frameNo_;
    }
    Exact& e = ex->second;
    bool steady = e.lastFrame < frameNo_;  // asked for in an earlier frame too
    e.lastFrame = frameNo_;
    const bool mirrorSteady = e.asked[flip] != 0 && e.asked[flip] < frameNo_;
    e.asked[flip] = frameNo_;
    if (e.r[flip].tex) return &e.r[flip];
    const Raster* other = nullptr;
    for (const Raster& r : e.r)
        if (r.tex && !other) other = &r;
    if (other) {
        // The same pixels in another mirror: drawn mirrored now (which comes out the same),
        // baked in once this mirror is asked for again.
        if ((asIs || mirrorSteady) && !(e.failedMirrors & (1 << flip))) {
            if (MakeExact(p, key, e, flip, tintRGB)) return &e.r[flip];
            e.failedMirrors |= 1 << flip;
        }
        if (!asIs) return other;
    } else if ((first || steady) && !e.failed) {
        if (MakeExact(p, key, e, flip, tintRGB)) return &e.r[flip];
        e.failed = true;
        warn();
    }

    // Drawn from a stand-in this frame, exactly in a later one: the next frame draws it again.
    if (!e.failed && execIndex_ < provisional_.size()) provisional_[execIndex_] = 1;
    float longest = static_cast<float>(std::clamp(std::max(pixW, pixH), kMinRaster, kMaxRaster));
    int bucket = static_cast<int>(std::ceil(2.0 * std::log2(longest) - 1e-4));
    auto it = p.rasters.find(bucket);
    if (it != p.rasters.end()) return it->second.tex ? &it->second : nullptr;
    // The longest side at the bucket's size, in the picture's own proportions.
    float side = std::min(static_cast<float>(kMaxRaster), std::pow(2.0f, bucket / 2.0f));
    float k = side / static_cast<float>(std::max(p.natW, p.natH));
    int w = std::max(1, static_cast<int>(std::lround(p.natW * k)));
    int h = std::max(1, static_cast<int>(std::lround(p.natH * k)));
    Raster& r = p.rasters[bucket];
    if (!Rasterise(p, w, h, 0, 0, r)) {
        warn();
        return nullptr;
    }
    return &r;
}

// An exact raster for `e` in mirror `flip`: from the spare ones when one was made before.
bool CanvasRenderer::MakeExact(Picture& p, uint64_t key, Exact& e, int flip, uint32_t tintRGB) {
    auto sp = p.spare.find(key);
    if (sp != p.spare.end() && sp->second.r[flip].tex) {
        e.r[flip] = sp->second.r[flip];
        sp->second.r[flip] = {};
        p.sparePixels -= static_cast<int64_t>(e.r[flip].w) * e.r[flip].h;
        if (std::none_of(std::begin(sp->second.r), std::end(sp->second.r), [](const Raster& r) { return r.tex; }))
            p.spare.erase(sp);
        return true;
    }
    const int pixW = static_cast<int>(key >> 44), pixH = static_cast<int>((key >> 24) & 0xFFF);
    double k = std::max(pixW / static_cast<double>(p.natW), pixH / static_cast<double>(p.natH));
    int askW = std::max(1, static_cast<int>(std::ceil(p.natW * k - 1e-6)));
    int askH = std::max(1, static_cast<int>(std::ceil(p.natH * k - 1e-6)));
    if (!Rasterise(p, askW, askH, pixW, pixH, e.r[flip], tintRGB, flip)) return false;
    e.r[flip].tinted = tintRGB != 0xFFFFFF;
    e.r[flip].flip = flip;
    return true;
}

// An exact raster leaving the picture's working set: kept spare while small, so a size that
// comes back (a twinkle's sizes cycle) is not rasterised again.
void CanvasRenderer::Retire(Picture& p, uint64_t key, Exact& e) {
    for (Raster& r : e.r) {
        if (!r.tex) continue;
        const int64_t pixels = static_cast<int64_t>(r.w) * r.h;
        Spare& sp = p.spare[key];
        if (sp.r[r.flip].tex || pixels > kSparePixelsPerPicture) {
            SDL_DestroyTexture(r.tex);
            continue;
        }
        while (p.sparePixels + pixels > kSparePixelsPerPicture) {
            auto stalest = std::min_element(p.spare.begin(), p.spare.end(),
                                            [](const auto& a, const auto& b) { return a.second.retired < b.second.retired; });
            for (Raster& old : stalest->second.r)
                if (old.tex) {
                    SDL_DestroyTexture(old.tex);
                    p.sparePixels -= static_cast<int64_t>(old.w) * old.h;
                }
            const bool same = stalest->first == key;
            p.spare.erase(stalest);
            if (same) break;
        }
        Spare& into = p.spare[key];
        into.r[r.flip] = r;
        into.retired = frameNo_;
        p.sparePixels += pixels;
    }
    for (Raster& r : e.r) r = {};
}

void CanvasRenderer::DrawMissing(const SDL_FRect& r) {
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, 255, 0, 255, 255);
    SDL_FRect inner{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    SDL_RenderDrawRectF(sdl_, &r);
    if (inner.w > 0 && inner.h > 0) SDL_RenderDrawRectF(sdl_, &inner);
}

void CanvasRenderer::ExecPicture(const std::string& name, const Rect& dstIn, float angleDeg, Color tint, bool flipX) {
    Rect dst = dstIn;
    int flip = flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    // A negative size mirrors, as a negative scale would.
    if (dst.w < 0) {
        dst.x += dst.w;
        dst.w = -dst.w;
        flip ^= SDL_FLIP_HORIZONTAL;
    }
    if (dst.h < 0) {
        dst.y += dst.h;
        dst.h = -dst.h;
        flip ^= SDL_FLIP_VERTICAL;
    }
    if (dst.w <= 0 || dst.h <= 0) return;
    SDL_FRect out{offX_ + dst.x * scale_, offY_ + dst.y * scale_, dst.w * scale_, dst.h * scale_};
    Picture& p = LoadPicture(name);
    if (!p.loaded) {
        DrawMissing(out);
        return;
    }
    Uint8 a = ToByte(tint.a);
    if (a == 0) return;
    SDL_Rect snapped = ToPixels(dst.x, dst.y, dst.w, dst.h);
    if (angleDeg == 0 && (snapped.w <= 0 || snapped.h <= 0)) return;
    const uint32_t rgb = (static_cast<uint32_t>(ToByte(tint.r)) << 16) | (static_cast<uint32_t>(ToByte(tint.g)) << 8) |
                         ToByte(tint.b);
    const Raster* r = angleDeg == 0 ? RasterFor(p, name, snapped.w, snapped.h, rgb, flip)
                                    : RasterFor(p, name, static_cast<int>(std::lround(out.w)), static_cast<int>(std::lround(out.h)),
                                                0xFFFFFF, 0, true);
    if (!r) {
        DrawMissing(out);
        return;
    }
    if (r->tinted)
        SDL_SetTextureColorMod(r->tex, 255, 255, 255);
    else
        SDL_SetTextureColorMod(r->tex, ToByte(tint.r), ToByte(tint.g), ToByte(tint.b));
    SDL_SetTextureAlphaMod(r->tex, a);
    SDL_SetTextureBlendMode(r->tex, r->opaque && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    flip ^= r->flip;  // what the raster does not have in it yet
    if (angleDeg == 0 && flip == SDL_FLIP_NONE)
        SDL_RenderCopy(sdl_, r->tex, nullptr, &snapped);
    else if (angleDeg == 0)
        SDL_RenderCopyEx(sdl_, r->tex, nullptr, &snapped, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    else
        SDL_RenderCopyExF(sdl_, r->tex, nullptr, &out, angleDeg, nullptr, static_cast<SDL_RendererFlip>(flip));
}

void CanvasRenderer::ExecFill(const Rect& dst, Color c) {
    Uint8 a = ToByte(c.a);
    if (a == 0 || dst.w == 0 || dst.h == 0) return;
    float x = dst.w < 0 ? dst.x + dst.w : dst.x, y = dst.h < 0 ? dst.y + dst.h : dst.y;
    SDL_Rect out = ToPixels(x, y, std::abs(dst.w), std::abs(dst.h));
    if (out.w <= 0 || out.h <= 0) return;
    if (a < 255 && software_) {
        if (SDL_Texture* tile = SolidTile(ToByte(c.r), ToByte(c.g), ToByte(c.b))) {
            // Tiles copied one to one: SDL blends a translucent fill pixel by pixel in
            // plain C, but has a fast path for a texture without an alpha channel.
            SDL_SetTextureAlphaMod(tile, a);
            for (int ty = 0; ty < out.h; ty += kTileH)
                for (int tx = 0; tx < out.w; tx += kTileW) {
                    SDL_Rect src{0, 0, std::min(kTileW, out.w - tx), std::min(kTileH, out.h - ty)};
                    SDL_Rect d{out.x + tx, out.y + ty, src.w, src.h};
                    SDL_RenderCopy(sdl_, tile, &src, &d);
                }
            return;
        }
    }
    SDL_SetRenderDrawBlendMode(sdl_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl_, ToByte(c.r), ToByte(c.g), ToByte(c.b), a);
    SDL_RenderFillRect(sdl_, &out);
}

SDL_Texture* CanvasRenderer::SolidTile(Uint8 r, Uint8 g, Uint8 b) {
    Uint32 key = (static_cast<Uint32>(r) << 16) | (static_cast<Uint32>(g) << 8) | b;
    ++tileClock_;
    auto it = tiles_.find(key);
    if (it != tiles_.end()) {
        it->second.lastUse = tileClock_;
        return it->second.tex;
    }
    if (tiles_.size() >= kMaxTiles) {
        auto stalest = std::min_element(tiles_.begin(), tiles_.end(),
                                        [](const auto& x, const auto& y) { return x.second.lastUse < y.second.lastUse; });
        SDL_DestroyTexture(stalest->second.tex);
        tiles_.erase(stalest);
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kTileW, kTileH, 32, SDL_PIXELFORMAT_RGB888);
    if (!s) return nullptr;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    SDL_Texture* t = SDL_CreateTextureFromSurface(sdl_, s);
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    tiles_[key] = {t, tileClock_};
    return t;
}

TTF_Font* CanvasRenderer::Font(int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, 1, kMaxFontPixels);
    auto key = std::make_pair(pixelSize, bold);
    ++fontClock_;
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        it->second.lastUse = fontClock_;
        return it->second.font;
    }
    if (fonts_.size() >= kFontCap) {
        // Text textures do not refer to their font, so any font may go; the stalest does.
        auto stalest = std::min_element(fonts_.begin(), fonts_.end(),
                                        [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        TTF_CloseFont(stalest->second.font);
        fonts_.erase(stalest);
    }
    const std::string& bytes = fontBytes_[bold ? 1 : 0];
    if (bytes.empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
    if (!f) {
        if (warned_.insert("font").second) LogError(std::string("cannot open font: ") + TTF_GetError());
        return nullptr;
    }
    // Light hinting keeps glyph widths proportional across sizes, so text measured
    // at canvas size matches text rasterised for a scaled window.
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    fonts_[key] = {f, fontClock_};
    return f;
}

std::string CanvasRenderer::TextKey(const std::string& utf8, int px, bool bold, Uint8 r, Uint8 g, Uint8 b) const {
    std::string key = utf8;
    key += '\x1f';
    key += std::to_string(px);
    key += bold ? 'b' : 'r';
    key += static_cast<char>(r);
    key += static_cast<char>(g);
    key += static_cast<char>(b);
    return key;
}

void CanvasRenderer::ExecText(const std::string& utf8, float x, float y, int size, bool bold, Color c) {
    if (utf8.empty() || size <= 0) return;
    Uint8 a = ToByte(c.a);
    if (a == 0) return;
    // Rasterise at the output's pixel size so text stays sharp in a big window.
    int px = std::clamp(static_cast<int>(std::lround(size * scale_)), 1, kMaxFontPixels);
    Uint8 r = ToByte(c.r), g = ToByte(c.g), b = ToByte(c.b);
    std::string key = TextKey(utf8, px, bold, r, g, b);
    auto it = textCache_.find(key);
    if (it != textCache_.end()) {
        textLru_.splice(textLru_.begin(), textLru_, it->second.lru);
    } else {
        TTF_Font* f = Font(px, bold);
        if (!f) return;
        // Rendered in its colour rather than white and tinted at draw time: a software
        // renderer copies an untinted texture several times faster.
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, utf8.c_str(), SDL_Color{r, g, b, 255});
        if (!s) return;  // zero-width text (only spaces the font lacks, for example)
        SDL_Texture* t = SDL_CreateTextureFromSurface(sdl_, s);
        int w = s->w, h = s->h;
        SDL_FreeSurface(s);
        if (!t) {
            if (warned_.insert("texttex").second) LogWarning(std::string("cannot make a text texture: ") + SDL_GetError());
            return;
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        while (textCache_.size() >= kTextCacheCap && !textLru_.empty()) {
            auto old = textCache_.find(textLru_.back());
            if (old != textCache_.end()) {
                SDL_DestroyTexture(old->second.tex);
                textCache_.erase(old);
            }
            textLru_.pop_back();
        }
        textLru_.push_front(key);
        it = textCache_.emplace(key, TextTex{t, w, h, textLru_.begin()}).first;
    }
    const TextTex& tt = it->second;
    SDL_SetTextureAlphaMod(tt.tex, a);
    // Whole output pixels: glyphs are already anti-aliased, resampling would blur them.
    SDL_Rect out{static_cast<int>(std::floor(offX_ + x * scale_ + 0.5f)), static_cast<int>(std::floor(offY_ + y * scale_ + 0.5f)),
                 tt.w, tt.h};
    SDL_RenderCopy(sdl_, tt.tex, nullptr, &out);
}

Vec2 CanvasRenderer::MeasureText(const std::string& utf8, int size, bool bold) {
    TTF_Font* f = Font(std::max(1, size), bold);
    if (!f) return {0, 0};
    if (utf8.empty()) return {0, static_cast<float>(TTF_FontHeight(f))};
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, utf8.c_str(), &w, &h) != 0) return {0, static_cast<float>(TTF_FontHeight(f))};
    return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 CanvasRenderer::PictureSize(const std::string& name) {
    Picture& p = LoadPicture(name);
    if (!p.loaded) return {0, 0};
    return {static_cast<float>(p.natW), static_cast<float>(p.natH)};
}

// Drawing is recorded during the frame and carried out at End(), so a frame that
// repeats the previous one exactly (an idle screen) costs neither drawing nor presenting.
void CanvasRenderer::Begin(Color clear) {
    inFrame_ = true;
    ++frameNo_;
    cmds_.clear();
    cmds_.push_back({Cmd::Clear, {}, 0, 0, 0, 0, 0, clear, 0, false});
}

void CanvasRenderer::DrawPicture(const std::string& name, const Rect& dst, float angleDeg, Color tint, bool flipX) {
    if (inFrame_) cmds_.push_back({Cmd::Picture, name, dst.x, dst.y, dst.w, dst.h, angleDeg, tint, 0, flipX});
}

void CanvasRenderer::FillRect(const Rect& dst, Color c) {
    if (inFrame_) cmds_.push_back({Cmd::Fill, {}, dst.x, dst.y, dst.w, dst.h, 0, c, 0, false});
}

void CanvasRenderer::DrawText(const std::string& utf8, float x, float y, int size, bool bold, Color c) {
    if (inFrame_) cmds_.push_back({Cmd::Text, utf8, x, y, 0, 0, 0, c, size, bold});
}

void CanvasRenderer::End() {
    if (!inFrame_) return;
    inFrame_ = false;
    if (skip_ || !sdl_) {
        redraw_ = true;  // whatever is on screen afterwards is stale
        return;
    }
    float view[3] = {scale_, offX_, offY_};
    const bool sameView = std::equal(view, view + 3, prevView_) && prevOut_[0] == outW_ && prevOut_[1] == outH_;
    // A frame that drew a picture from a stand-in raster is not the same as its repeat,
    // which draws the exact raster made meanwhile.
    const bool standIns = std::find(prevProvisional_.begin(), prevProvisional_.end(), 1) != prevProvisional_.end();
    bool same = !redraw_ && !standIns && cmds_ == prevCmds_ && sameView;
    if (same && ++reused_ < kMaxReuse) return;
    regions_.clear();
    // The periodic whole repeat, a forced redraw and a new view draw everything.
    if (drawRegions_ && !same && !redraw_ && sameView && !prevCmds_.empty() && !ChangedRegions()) regions_.clear();
    reused_ = 0;
    redraw_ = false;
    std::copy(view, view + 3, prevView_);
    prevOut_[0] = outW_;
    prevOut_[1] = outH_;
    // Each changed region is drawn again whole, every command that reaches it clipped to it:
    // the pixels come out as a whole frame's would, and the rest of the target keeps the last
    // frame. The regions do not overlap, so a command drawn in several of them blends once.
    provisional_.assign(cmds_.size(), 0);
    // Whatever a later opaque picture or fill covers whole is not drawn first in that region.
    regionStart_.assign(regions_.size(), 0);
    for (size_t k = cmds_.size(); k-- > 1;) {
        if (std::find(regionStart_.begin(), regionStart_.end(), 0) == regionStart_.end()) break;
        SDL_Rect cover = OpaqueCover(k);
        if (cover.w <= 0) continue;
        for (size_t i = 0; i < regions_.size(); ++i) {
            SDL_Rect in;
            if (regionStart_[i] == 0 && SDL_IntersectRect(&cover, &regions_[i], &in) && SDL_RectEquals(&in, &regions_[i]))
                regionStart_[i] = k;
        }
    }
    const SDL_Rect* clip = nullptr;
    for (execIndex_ = 0; execIndex_ < cmds_.size(); ++execIndex_) {
        const Cmd& c = cmds_[execIndex_];
        if (regions_.empty()) {
            Exec(c);
            continue;
        }
        const SDL_Rect b = Bounds(c);
        for (size_t i = 0; i < regions_.size(); ++i) {
            const SDL_Rect& region = regions_[i];
            if (execIndex_ < regionStart_[i] || !SDL_HasIntersection(&b, &region)) continue;
            if (clip != &region) SDL_RenderSetClipRect(sdl_, clip = &region);
            Exec(c);
        }
    }
    if (clip) SDL_RenderSetClipRect(sdl_, nullptr);
    execIndex_ = SIZE_MAX;
    provisional_.swap(prevProvisional_);
    cmds_.swap(prevCmds_);
    ++framesDrawn_;
    FinishFrame();
}

void CanvasRenderer::Exec(const Cmd& c) {
    const Rect r{c.x, c.y, c.w, c.h};
    switch (c.kind) {
        case Cmd::Clear: ExecClear(c.color); break;
        case Cmd::Picture: ExecPicture(c.text, r, c.angle, c.color, c.flag); break;
        case Cmd::Fill: ExecFill(r, c.color); break;
        case Cmd::Text: ExecText(c.text, c.x, c.y, c.size, c.flag, c.color); break;
    }
}

// The output pixels command `k` is sure to paint over with opaque ones (none when unsure):
// an opaque fill, or an unturned, untranslucent picture whose exact raster is known to
// have no transparent pixel and cannot be let go before it is drawn this frame.
SDL_Rect CanvasRenderer::OpaqueCover(size_t k) {
    const Cmd& c = cmds_[k];
    const SDL_Rect none{0, 0, 0, 0};
    if ((c.kind != Cmd::Fill && c.kind != Cmd::Picture) || ToByte(c.color.a) != 255 || c.angle != 0) return none;
    const float x = c.w < 0 ? c.x + c.w : c.x, y = c.h < 0 ? c.y + c.h : c.y;
    const SDL_Rect px = ToPixels(x, y, std::abs(c.w), std::abs(c.h));
    if (c.kind == Cmd::Fill || px.w <= 0 || px.h <= 0) return px;
    auto pic = pictures_.find(c.text);
    if (pic == pictures_.end() || !pic->second.svg || px.w > kMaxRaster || px.h > kMaxRaster) return none;
    Picture& p = pic->second;
    const uint32_t rgb = (static_cast<uint32_t>(ToByte(c.color.r)) << 16) | (static_cast<uint32_t>(ToByte(c.color.g)) << 8) |
                         ToByte(c.color.b);
    const uint64_t key = (static_cast<uint64_t>(px.w) << 44) | (static_cast<uint64_t>(px.h) << 24) | rgb;
    auto ex = p.exact.find(key);
    if (ex == p.exact.end()) return none;
    const Raster* r = nullptr;
    for (const Raster& m : ex->second.r)
        if (m.tex && !r) r = &m;
    if (!r || !r->opaque) return none;
    // Drawing this picture at other sizes first could push this raster out of the eight.
    const size_t uses = std::count_if(cmds_.begin(), cmds_.begin() + static_cast<std::ptrdiff_t>(k),
                                      [&](const Cmd& o) { return o.kind == Cmd::Picture && o.text == c.text; });
    return p.exact.size() + uses <= kMaxExactPerPicture ? px : none;
}

SDL_Rect CanvasRenderer::Bounds(const Cmd& c) {
    constexpr int kMargin = 2;  // rounding and anti-aliased edges
    SDL_Rect r{0, 0, outW_, outH_};
    switch (c.kind) {
        case Cmd::Clear: return r;
        case Cmd::Fill:
        case Cmd::Picture: {
            float x = c.w < 0 ? c.x + c.w : c.x, y = c.h < 0 ? c.y + c.h : c.y, w = std::abs(c.w), h = std::abs(c.h);
            if (c.kind == Cmd::Picture && c.angle != 0) {
                // Turned about its centre: within the circle through its corners.
                const float half = std::sqrt(w * w + h * h) / 2, cx = x + w / 2, cy = y + h / 2;
                x = cx - half;
                y = cy - half;
                w = h = 2 * half;
            }
            r = ToPixels(x, y, w, h);
            break;
        }
        case Cmd::Text: {
            const int px = std::clamp(static_cast<int>(std::lround(c.size * scale_)), 1, kMaxFontPixels);
            int w = 0, h = 0;
            auto it = textCache_.find(TextKey(c.text, px, c.flag, ToByte(c.color.r), ToByte(c.color.g), ToByte(c.color.b)));
            if (it != textCache_.end()) {
                w = it->second.w;
                h = it->second.h;
            } else if (TTF_Font* f = Font(px, c.flag)) {
                if (TTF_SizeUTF8(f, c.text.c_str(), &w, &h) != 0) w = h = 0;
                h = std::max(h, TTF_FontHeight(f));
            }
            r = {static_cast<int>(std::floor(offX_ + c.x * scale_ + 0.5f)), static_cast<int>(std::floor(offY_ + c.y * scale_ + 0.5f)),
                 w, h};
            break;
        }
    }
    return {r.x - kMargin, r.y - kMargin, r.w + 2 * kMargin, r.h + 2 * kMargin};
}

// Overlapping regions become one, so no pixel is drawn twice.
void CanvasRenderer::AddRegion(SDL_Rect in) {
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < regions_.size(); ++i)
            if (SDL_HasIntersection(&regions_[i], &in)) {
                SDL_UnionRect(&regions_[i], &in, &in);
                regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
    }
    regions_.push_back(in);
}

bool CanvasRenderer::ChangedRegions() {
    // Commands alike at both ends kept their place in the drawing order; only those between
    // differ, and a pixel none of them touches comes out as last time.
    const size_t n = cmds_.size(), m = prevCmds_.size();
    size_t head = 0;
    while (head < n && head < m && cmds_[head] == prevCmds_[head]) ++head;
    size_t tail = 0;
    while (tail < n - head && tail < m - head && cmds_[n - 1 - tail] == prevCmds_[m - 1 - tail]) ++tail;
    const SDL_Rect whole{0, 0, outW_, outH_};
    auto add = [&](const Cmd& c) {
        SDL_Rect b = Bounds(c), in;
        if (SDL_IntersectRect(&b, &whole, &in)) AddRegion(in);
    };
    // Between them, commands found in both lists in the same order are matched (looking a
    // little ahead where one list gained or lost commands); the others are the changes.
    constexpr size_t kLook = 48;
    size_t i = head, j = head;
    const size_t ie = m - tail, je = n - tail;
    while (i < ie && j < je) {
        if (prevCmds_[i] == cmds_[j]) {
            ++i, ++j;
            continue;
        }
        size_t gained = 0, lost = 0;
        for (size_t k = 1; k <= kLook && j + k < je && !gained; ++k)
            if (cmds_[j + k] == prevCmds_[i]) gained = k;
        for (size_t k = 1; k <= kLook && i + k < ie && !lost; ++k)
            if (prevCmds_[i + k] == cmds_[j]) lost = k;
        if (gained && (!lost || gained <= lost)) {
            for (size_t k = 0; k < gained; ++k) add(cmds_[j + k]);
            j += gained;
        } else if (lost) {
            for (size_t k = 0; k < lost; ++k) add(prevCmds_[i + k]);
            i += lost;
        } else {
            add(prevCmds_[i++]);
            add(cmds_[j++]);
        }
    }
    while (i < ie) add(prevCmds_[i++]);
    while (j < je) add(cmds_[j++]);
    // Pictures drawn from a stand-in last frame show their exact raster now, in place.
    for (size_t k = 0; k < m && k < prevProvisional_.size(); ++k)
        if (prevProvisional_[k]) add(prevCmds_[k]);
    // Each region is one more pass over the commands: past the cap, the two whose
    // union adds the least area become one.
    constexpr size_t kMaxRegions = 12;
    auto area = [](const SDL_Rect& r) { return static_cast<int64_t>(r.w) * r.h; };
    while (regions_.size() > kMaxRegions) {
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < regions_.size(); ++i)
            for (size_t j = i + 1; j < regions_.size(); ++j) {
                SDL_Rect u;
                SDL_UnionRect(&regions_[i], &regions_[j], &u);
                const int64_t grow = area(u) - area(regions_[i]) - area(regions_[j]);
                if (grow < best) best = grow, bi = i, bj = j;
            }
        SDL_Rect u;
        SDL_UnionRect(&regions_[bi], &regions_[bj], &u);
        regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(bj));
        regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(bi));
        AddRegion(u);  // the union may reach over a third
    }
    int64_t total = 0;
    for (const SDL_Rect& r : regions_) total += area(r);
    // Past half the output a whole frame costs about the same and presents in one piece.
    return !regions_.empty() && total * 2 < static_cast<int64_t>(outW_) * outH_;
}

bool CanvasRenderer::CaptureFrame() {
    if (!sdl_) return false;
    SDL_Rect r = CanvasPixels();
    SDL_Rect whole{0, 0, outW_, outH_};
    SDL_Rect clipped;
    if (!SDL_IntersectRect(&r, &whole, &clipped)) return false;
    if (lastFrame_ && (lastFrame_->w != clipped.w || lastFrame_->h != clipped.h)) {
        SDL_FreeSurface(lastFrame_);
        lastFrame_ = nullptr;
    }
    if (!lastFrame_) lastFrame_ = SDL_CreateRGBSurfaceWithFormat(0, clipped.w, clipped.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!lastFrame_) return false;
    if (SDL_RenderReadPixels(sdl_, &clipped, SDL_PIXELFORMAT_ARGB8888, lastFrame_->pixels, lastFrame_->pitch) != 0) {
        if (warned_.insert("readback").second) LogWarning(std::string("cannot read the frame back: ") + SDL_GetError());
        SDL_FreeSurface(lastFrame_);
        lastFrame_ = nullptr;
        return false;
    }
    return true;
}

bool CanvasRenderer::SavePNG(const std::string& path) {
    if (!lastFrame_) {
        LogError("cannot save " + path + ": no finished frame yet");
        return false;
    }
    if (IMG_SavePNG(lastFrame_, path.c_str()) != 0) {
        LogError("cannot save " + path + ": " + IMG_GetError());
        return false;
    }
    return true;
}

namespace {

class OffscreenRenderer : public CanvasRenderer {
public:
    using CanvasRenderer::CanvasRenderer;
    ~OffscreenRenderer() override {
        ReleaseResources();
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (surface_) SDL_FreeSurface(surface_);
        if (ttf_) TTF_Quit();
    }
    bool Open(std::string& error) {
        if (!InitDrawingLibraries(error)) return false;
        ttf_ = true;
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kCanvasW, kCanvasH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface_) {
            error = std::string("cannot make the canvas surface: ") + SDL_GetError();
            return false;
        }
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface_);
        if (!r) {
            error = std::string("cannot make the software renderer: ") + SDL_GetError();
            return false;
        }
        Attach(r);
        SetView(1, 0, 0, kCanvasW, kCanvasH);
        return LoadFonts(error);
    }

protected:
    void FinishFrame() override {
        SDL_RenderFlush(sdl_);
        CaptureFrame();
    }

private:
    SDL_Surface* surface_ = nullptr;
    bool ttf_ = false;
};

}  // namespace

// Drawing into a surface needs no video subsystem, so this also works with no
// display at all (and without SDL_VIDEODRIVER=dummy).
std::unique_ptr<IRenderer> CreateOffscreenRenderer(const std::string& artDir, const FontPaths& fonts, std::string& error) {
    auto r = std::make_unique<OffscreenRenderer>(artDir, fonts);
    if (!r->Open(error)) return nullptr;
    return r;
}

}  // namespace eng::sdl
