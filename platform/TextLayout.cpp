#include "platform/TextLayout.h"

#include <algorithm>

#include "platform/Files.h"

namespace eng {

std::vector<TextSpan> ParseRichText(const std::string& s, Color base, bool baseBold) {
    std::vector<TextSpan> out;
    std::vector<Color> colors{base};
    int boldDepth = baseBold ? 1 : 0;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) out.push_back({cur, colors.back(), boldDepth > 0});
        cur.clear();
    };
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '<') {
            size_t end = s.find('>', i);
            if (end != std::string::npos) {
                std::string tag = s.substr(i + 1, end - i - 1);
                Color c;
                bool known = true;
                if (tag.rfind("color=", 0) == 0 && Color::FromHex(tag.substr(6), c)) {
                    flush();
                    colors.push_back(c);
                } else if (tag == "/color") {
                    flush();
                    if (colors.size() > 1) colors.pop_back();
                } else if (tag == "b") {
                    flush();
                    ++boldDepth;
                } else if (tag == "/b") {
                    flush();
                    if (boldDepth > 0) --boldDepth;
                } else {
                    known = false;
                }
                if (known) {
                    i = end + 1;
                    continue;
                }
            }
        }
        cur += s[i++];
    }
    flush();
    return out;
}

std::string StripRichText(const std::string& s) {
    std::string out;
    for (auto& sp : ParseRichText(s, Color{}, false)) out += sp.text;
    return out;
}

namespace {

struct Piece {  // a glyph cluster with its style; the unit of wrapping
    std::string text;
    Color color;
    bool bold;
    bool space;
    bool breakAfter;  // a line may end after this piece
    bool wordBreak;   // ... and it ends a word (a space or a hyphen), which reads better
    bool newline;
};

bool IsWide(uint32_t cp) { return cp >= 0x1100; }  // Hangul, CJK: may break between any two

std::vector<Piece> ToPieces(const std::vector<TextSpan>& spans) {
    std::vector<Piece> ps;
    for (auto& sp : spans) {
        auto cps = Utf8Decode(sp.text);
        for (uint32_t cp : cps) {
            Piece p{Utf8Encode(cp), sp.color, sp.bold, cp == ' ', false, false, cp == '\n'};
            p.wordBreak = p.space || cp == '/' || cp == '-';
            p.breakAfter = p.wordBreak || IsWide(cp);
            ps.push_back(p);
        }
    }
    return ps;
}

struct Line {
    std::vector<Piece> pieces;
    float width = 0;
};

std::vector<Line> Wrap(IRenderer& r, const std::vector<Piece>& ps, int size, float maxW, bool wrap) {
    std::vector<Line> lines(1);
    auto widthOf = [&](const Piece& p) { return r.MeasureText(p.text, size, p.bold).x; };
    // Indexes in the current line after which it may break: at a word end if
    // there is one, else between two Korean syllables.
    size_t lastBreak = SIZE_MAX, lastWord = SIZE_MAX;
    for (const Piece& p : ps) {
        if (p.newline) {
            lines.emplace_back();
            lastBreak = lastWord = SIZE_MAX;
            continue;
        }
        float w = widthOf(p);
        Line& ln = lines.back();
        if (wrap && ln.width + w > maxW && !ln.pieces.empty() && !p.space) {
            Line next;
            size_t at = lastWord != SIZE_MAX ? lastWord : lastBreak;
            if (at != SIZE_MAX && at + 1 < ln.pieces.size()) {
                next.pieces.assign(ln.pieces.begin() + static_cast<long>(at) + 1, ln.pieces.end());
                ln.pieces.resize(at + 1);
            }
            // Drop trailing spaces of the finished line, leading ones of the next.
            while (!ln.pieces.empty() && ln.pieces.back().space) ln.pieces.pop_back();
            while (!next.pieces.empty() && next.pieces.front().space) next.pieces.erase(next.pieces.begin());
            ln.width = 0;
            for (auto& q : ln.pieces) ln.width += widthOf(q);
            for (auto& q : next.pieces) next.width += widthOf(q);
            lines.push_back(std::move(next));
            lastBreak = lastWord = SIZE_MAX;
            // The carried-over part may hold break points of its own.
            Line& carried = lines.back();
            for (size_t i = 0; i < carried.pieces.size(); ++i) {
                if (carried.pieces[i].breakAfter) lastBreak = i;
                if (carried.pieces[i].wordBreak) lastWord = i;
            }
        }
        Line& cur = lines.back();
        if (cur.pieces.empty() && p.space) continue;
        cur.pieces.push_back(p);
        cur.width += w;
        if (p.breakAfter) lastBreak = cur.pieces.size() - 1;
        if (p.wordBreak) lastWord = cur.pieces.size() - 1;
    }
    return lines;
}

}  // namespace

namespace {
constexpr int kWidthFloor = 6;  // pixels: below this a label is unreadable anyway
}  // namespace

TextLayoutResult LayoutText(IRenderer& r, const TextWidget& w, const Rect& box) {
    TextLayoutResult res;
    auto spans = ParseRichText(w.text, w.color, w.bold);
    auto pieces = ToPieces(spans);
    int size = std::max(1, w.fontSize);
    int minSize = std::max(1, std::min(w.minSize, size));
    std::vector<Line> lines;
    float lineH = 0;
    for (;;) {
        lines = Wrap(r, pieces, size, box.w, w.wrap);
        lineH = r.MeasureText("가", size, w.bold).y;
        float maxW = 0;
        for (auto& l : lines) maxW = std::max(maxW, l.width);
        bool fitsW = maxW <= box.w + 0.5f;
        bool fitsH = lineH * static_cast<float>(lines.size()) <= box.h + 0.5f || box.h <= 0;
        if ((fitsW && fitsH) || size <= minSize) {
            res.fits = fitsW && fitsH;
            // Width is never given up: a line that cannot wrap (a huge number) keeps
            // shrinking rather than running over its neighbours.
            if (fitsW || size <= kWidthFloor) break;
            size -= 1;
            minSize = size;
            continue;
        }
        size = std::max(minSize, size - std::max(1, size / 10));
    }
    // Lines that do not fit even at the smallest size are dropped whole, never cut mid-glyph.
    if (box.h > 0 && lineH > 0) {
        size_t maxLines = std::max<size_t>(1, static_cast<size_t>((box.h + 0.5f) / lineH));
        if (lines.size() > maxLines) lines.resize(maxLines);
    }
    res.fontSize = size;
    float totalH = lineH * static_cast<float>(lines.size());
    float y = box.y + (box.h - totalH) / 2;
    for (auto& l : lines) {
        float x = box.x;
        if (w.align == Align::Center) x = box.x + (box.w - l.width) / 2;
        else if (w.align == Align::Right) x = box.x + box.w - l.width;
        res.width = std::max(res.width, l.width);
        // Merge neighbouring pieces of one style into runs.
        TextRun run;
        bool open = false;
        float runX = x;
        for (auto& p : l.pieces) {
            if (open && (p.color == run.color) && p.bold == run.bold) {
                run.text += p.text;
            } else {
                if (open) {
                    runX += r.MeasureText(run.text, size, run.bold).x;
                    res.runs.push_back(run);
                }
                run = TextRun{p.text, p.color, p.bold, runX, y};
                open = true;
            }
        }
        if (open) res.runs.push_back(run);
        y += lineH;
    }
    res.height = totalH;
    return res;
}

}  // namespace eng
