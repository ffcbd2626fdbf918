// The drawing-free and silent backends.
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Renderer.h"

namespace eng {

// An estimate without a font, always one line high: "ab" at size 20 gives 2 * 11 = 22 wide and 24
// high.
Vec2 NullRenderer::MeasureText(const std::string& utf8, int size, bool) {
    float w = 0;
    for (uint32_t cp : Utf8Decode(utf8)) w += cp >= 0x1100 ? size * 0.95f : size * 0.55f;
    return {w, size * 1.2f};
}

bool NullRenderer::SavePNG(const std::string& path) {
    LogError("cannot save " + path + ": this run draws nothing");
    return false;
}

void NullAudio::PlayOneShot(const std::string& name) {
    // Counted even when muted; `audible` leaves out the plays made while muted[0] is set.
    ++played;
    if (!muted[0]) ++audible;
    lastClip = name;
}

}  // namespace eng
