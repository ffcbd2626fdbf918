// Drawing on the page's canvas. A frame is collected as a list of commands and only
// sent to the canvas when it differs from the last one (or the page was resized):
// an idle shop costs no drawing at all. The page (site/shell.js) owns the canvas,
// the letterbox and the preloaded pictures and fonts; this side only says what to draw.
#include <emscripten.h>

#include "platform/Log.h"
#include "platform/web/WebBackend.h"

namespace eng::web {

namespace {

// Fits the canvas into the page and returns a number that changes whenever the
// letterbox or the pixel ratio does.
EM_JS(double, js_begin, (float r, float g, float b), { return SHOP.begin(r, g, b); });
EM_JS(void, js_end, (), { SHOP.end(); });
EM_JS(void, js_picture, (int id, float x, float y, float w, float h, float angle, float r, float g, float b, float a, int flip), {
    SHOP.picture(id, x, y, w, h, angle, r, g, b, a, flip);
});
EM_JS(void, js_fill, (float x, float y, float w, float h, float r, float g, float b, float a), {
    SHOP.fill(x, y, w, h, r, g, b, a);
});
EM_JS(void, js_text, (const char* text, float x, float y, int size, int bold, float r, float g, float b, float a), {
    SHOP.text(UTF8ToString(text), x, y, size, bold, r, g, b, a);
});
EM_JS(float, js_text_width, (const char* text, int size, int bold), { return SHOP.textWidth(UTF8ToString(text), size, bold); });
EM_JS(float, js_line_height, (int size, int bold), { return SHOP.lineHeight(size, bold); });
EM_JS(int, js_picture_id, (const char* name), { return SHOP.pictureId(UTF8ToString(name)); });
EM_JS(float, js_picture_w, (int id), { return SHOP.pics[id].w; });
EM_JS(float, js_picture_h, (int id), { return SHOP.pics[id].h; });

constexpr size_t kWidthCacheCap = 4096;

}  // namespace

CanvasRenderer::CanvasRenderer() = default;
CanvasRenderer::~CanvasRenderer() = default;

int CanvasRenderer::PictureId(const std::string& name) {
    auto it = pictureIds_.find(name);
    if (it != pictureIds_.end()) return it->second;
    int id = js_picture_id(name.c_str());
    if (id < 0) LogWarning("missing picture '" + name + "' (no art/" + name + ".svg in the build)");
    pictureIds_[name] = id;
    return id;
}

void CanvasRenderer::Begin(Color clear) {
    cmds_.clear();
    texts_.clear();
    clear_ = clear;
}

void CanvasRenderer::DrawPicture(const std::string& name, const Rect& dst, float angleDeg, Color tint, bool flipX) {
    int id = PictureId(name);
    if (tint.a <= 0) return;
    // A missing picture shows as a magenta box, as on the desktop.
    if (id < 0) {
        cmds_.push_back({Cmd::Fill, 0, dst.x, dst.y, dst.w, dst.h, 0, {1, 0, 1, 1}, 0, false});
        return;
    }
    cmds_.push_back({Cmd::Picture, id, dst.x, dst.y, dst.w, dst.h, angleDeg, tint, 0, flipX});
}

void CanvasRenderer::FillRect(const Rect& dst, Color c) {
    if (c.a <= 0) return;
    cmds_.push_back({Cmd::Fill, 0, dst.x, dst.y, dst.w, dst.h, 0, c, 0, false});
}

void CanvasRenderer::DrawText(const std::string& utf8, float x, float y, int size, bool bold, Color c) {
    if (utf8.empty() || c.a <= 0) return;
    cmds_.push_back({Cmd::Text, static_cast<int>(texts_.size()), x, y, 0, 0, 0, c, size, bold});
    texts_.push_back(utf8);
}

Vec2 CanvasRenderer::MeasureText(const std::string& utf8, int size, bool bold) {
    auto key = std::make_pair(size, bold);
    auto lh = lineHeights_.find(key);
    if (lh == lineHeights_.end()) lh = lineHeights_.emplace(key, js_line_height(size, bold)).first;
    if (utf8.empty()) return {0, lh->second};
    std::string wkey = std::to_string(size) + (bold ? "b" : "r") + utf8;
    auto w = widths_.find(wkey);
    if (w == widths_.end()) {
        if (widths_.size() >= kWidthCacheCap) widths_.clear();
        w = widths_.emplace(wkey, js_text_width(utf8.c_str(), size, bold)).first;
    }
    return {w->second, lh->second};
}

Vec2 CanvasRenderer::PictureSize(const std::string& name) {
    int id = PictureId(name);
    if (id < 0) return {0, 0};
    return {js_picture_w(id), js_picture_h(id)};
}

void CanvasRenderer::End() {
    double view = js_begin(clear_.r, clear_.g, clear_.b);
    bool same = !redraw_ && view == prevView_ && clear_ == prevClear_ && cmds_ == prev_ && texts_ == prevTexts_;
    if (same) {
        ++framesSkipped_;
        return;
    }
    // js_begin has cleared the canvas; the frame goes out in one pass.
    for (const Cmd& c : cmds_) {
        switch (c.kind) {
            case Cmd::Picture:
                js_picture(c.id, c.x, c.y, c.w, c.h, c.angle, c.color.r, c.color.g, c.color.b, c.color.a, c.flag);
                break;
            case Cmd::Fill:
                js_fill(c.x, c.y, c.w, c.h, c.color.r, c.color.g, c.color.b, c.color.a);
                break;
            case Cmd::Text:
                js_text(texts_[c.id].c_str(), c.x, c.y, c.size, c.flag, c.color.r, c.color.g, c.color.b, c.color.a);
                break;
        }
    }
    js_end();
    ++framesDrawn_;
    redraw_ = false;
    prevView_ = view;
    prevClear_ = clear_;
    prev_.swap(cmds_);
    prevTexts_.swap(texts_);
}

bool CanvasRenderer::SavePNG(const std::string& path) {
    LogWarning("the browser build keeps no frames; " + path + " is not written (take a page screenshot)");
    return false;
}

// ---- Sound ----

EM_JS(void, js_play, (const char* name, int music), { SHOP.play(UTF8ToString(name), music); });
EM_JS(void, js_mute, (int music, int muted), { SHOP.mute(music, muted); });

void WebAudio::PlayOneShot(const std::string& name) {
    if (!muted_[0]) js_play(name.c_str(), 0);
}
void WebAudio::PlayMusic(const std::string& name) { js_play(name.c_str(), 1); }
void WebAudio::SetMuted(AudioSource src, bool muted) {
    muted_[static_cast<int>(src)] = muted;
    js_mute(src == AudioSource::Music, muted);
}

}  // namespace eng::web
