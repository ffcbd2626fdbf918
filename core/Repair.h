// Small repairs start-up applies to loaded values before they are used as indexes.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "platform/Log.h"

// Clamps a value used as an index, logging when it had to.
inline int ClampIndex(int v, int lo, int hi, const char* what) {
    if (v < lo || v > hi) {
        eng::LogWarning(std::string(what) + " was " + std::to_string(v) + ", clamped to " +
                        std::to_string(std::clamp(v, lo, hi)));
        return std::clamp(v, lo, hi);
    }
    return v;
}

template <class T>
void PadTo(std::vector<T>& v, size_t n, T fill) {
    if (v.size() < n) v.resize(n, fill);
}
