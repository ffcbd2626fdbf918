// Lays out a label inside its box: colour tags, wrapping at words (or between
// any two Korean syllables), and shrinking the font until the text fits.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

namespace eng {

struct TextRun {
    std::string text;
    Color color;
    bool bold = false;
    float x = 0, y = 0;  // top-left, canvas pixels
};

struct TextLayoutResult {
    std::vector<TextRun> runs;
    int fontSize = 0;
    bool fits = true;  // false when even the smallest size had to cut lines
    float width = 0, height = 0;
};

// Splits "<color=#RRGGBB>..</color>" and "<b>..</b>" into plain spans.
struct TextSpan {
    std::string text;
    Color color;
    bool bold;
};
std::vector<TextSpan> ParseRichText(const std::string& s, Color base, bool baseBold);
// The text with its tags removed.
std::string StripRichText(const std::string& s);

TextLayoutResult LayoutText(IRenderer& r, const TextWidget& w, const Rect& box);

}  // namespace eng
