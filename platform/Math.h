// Small value types shared by the engine layer and the game.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

namespace eng {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3() = default;
    Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // Moves from `from` toward `to` by at most `maxStep`, never overshooting.
    static Vec3 MoveTowards(const Vec3& from, const Vec3& to, float maxStep) {
        Vec3 d = to - from;
        float len = d.Length();
        if (len <= maxStep || len == 0.0f) return to;
        return from + d * (maxStep / len);
    }
};

// Colour channels are floats 0..1, as the game code thinks of them.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    // Parses "RRGGBB" or "RRGGBBAA" with or without a leading '#'. Returns false on bad input.
    static bool FromHex(const std::string& hex, Color& out);
};

// Axis-aligned rectangle; x,y is the top-left corner in canvas pixels (y down).
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(float px, float py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

inline float Lerp(float a, float b, float t) {
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    return a + (b - a) * t;
}

}  // namespace eng
