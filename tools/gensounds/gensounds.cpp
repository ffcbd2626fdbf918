// gensounds: synthesises the game's sound effects and background loop.
//
// Writes 16-bit mono 44100 Hz PCM WAV files into the directory given as the
// only argument. Standard library only; output is deterministic.
//
//   gensounds data/sounds
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Buffer = std::vector<double>;

int samplesFor(double seconds) { return static_cast<int>(seconds * kRate + 0.5); }

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

double triangle(double phase) {
    // phase in cycles; returns -1..1
    double p = phase - std::floor(phase);
    return 4.0 * std::fabs(p - 0.5) - 1.0;
}

// Attack / exponential-decay envelope with a short release to zero at `len`.
double envAD(double t, double attack, double decay, double len) {
    if (t < 0.0 || t >= len) return 0.0;
    double a = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
    a = a * a * (3.0 - 2.0 * a);  // smoothstep attack
    double d = std::exp(-(t > attack ? t - attack : 0.0) / decay);
    const double rel = 0.012;  // final fade so the tail never clicks
    double r = t > len - rel ? (len - t) / rel : 1.0;
    return a * d * r;
}

// Simple deterministic noise source (LCG).
struct Noise {
    uint32_t state = 0x12345678u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state >> 8) / 8388608.0) - 1.0;
    }
};

// Add a tone to buf. timbre: 0 sine, 1 triangle, 2 bell (sine + inharmonic partials).
// If wrap is true, samples past the end are folded back to the start (for loops).
void addTone(Buffer& buf, double start, double hz, double len, double amp,
             double attack, double decay, int timbre, bool wrap = false,
             double glideTo = 0.0) {
    const int n0 = samplesFor(start);
    const int n = samplesFor(len);
    const int size = static_cast<int>(buf.size());
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double f = hz;
        if (glideTo > 0.0) f = hz * std::pow(glideTo / hz, t / len);
        phase += f / kRate;
        double s = 0.0;
        switch (timbre) {
            case 0: s = std::sin(kTwoPi * phase); break;
            case 1: s = triangle(phase); break;
            default:
                s = std::sin(kTwoPi * phase) +
                    0.35 * std::sin(kTwoPi * phase * 2.76) * std::exp(-t / (decay * 0.4)) +
                    0.18 * std::sin(kTwoPi * phase * 5.40) * std::exp(-t / (decay * 0.2));
                s /= 1.3;
                break;
        }
        int idx = n0 + i;
        if (wrap) idx %= size;
        else if (idx >= size) break;
        buf[idx] += amp * envAD(t, attack, decay, len) * s;
    }
}

void normalise(Buffer& buf, double peak) {
    double m = 0.0;
    for (double v : buf) m = std::max(m, std::fabs(v));
    if (m <= 0.0) return;
    for (double& v : buf) v *= peak / m;
}

// One-pole low-pass to soften the top end.
void lowpass(Buffer& buf, double cutoffHz, bool loop = false) {
    const double a = 1.0 - std::exp(-kTwoPi * cutoffHz / kRate);
    double y = 0.0;
    if (loop) {  // warm up over the tail so the loop point stays continuous
        for (size_t i = buf.size() - std::min<size_t>(buf.size(), kRate); i < buf.size(); ++i)
            y += a * (buf[i] - y);
    }
    for (double& v : buf) {
        y += a * (v - y);
        v = y;
    }
}

bool writeWav(const std::string& path, const Buffer& buf, int rate) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [f](uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [f](uint16_t v) {
        unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    const uint32_t dataBytes = static_cast<uint32_t>(buf.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (double v : buf) {
        double c = std::clamp(v, -1.0, 1.0);
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0))));
    }
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// ---- individual sounds -------------------------------------------------

Buffer makeBtn() {  // soft click / pop
    Buffer b(samplesFor(0.06));
    addTone(b, 0.0, 1100.0, 0.06, 1.0, 0.002, 0.018, 0, false, 520.0);
    addTone(b, 0.0, 2200.0, 0.03, 0.15, 0.001, 0.006, 0);
    normalise(b, 0.5);
    return b;
}

Buffer makeBtn2() {  // refusal: low two-tone bonk
    Buffer b(samplesFor(0.18));
    addTone(b, 0.0, 233.0, 0.085, 1.0, 0.003, 0.05, 1, false, 210.0);
    addTone(b, 0.085, 165.0, 0.095, 1.0, 0.003, 0.06, 1, false, 150.0);
    lowpass(b, 1800.0);
    normalise(b, 0.5);
    return b;
}

Buffer makeCoin() {  // two quick bell tones
    Buffer b(samplesFor(0.25));
    addTone(b, 0.0, noteHz(83), 0.10, 0.8, 0.002, 0.05, 2);    // B5
    addTone(b, 0.06, noteHz(88), 0.19, 1.0, 0.002, 0.08, 2);   // E6
    normalise(b, 0.5);
    return b;
}

Buffer makeTable() {  // sparkly pickup chime
    Buffer b(samplesFor(0.30));
    const int notes[] = {84, 88, 91, 96, 100};  // C6 E6 G6 C7 E7
    for (int i = 0; i < 5; ++i) {
        double st = i * 0.035;
        addTone(b, st, noteHz(notes[i]), 0.30 - st, 0.7, 0.002, 0.07 + 0.01 * i, 2);
    }
    Noise nz;
    Buffer shimmer(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        shimmer[i] = nz.next() * 0.05 * envAD(t, 0.01, 0.08, 0.30);
    }
    for (size_t i = 0; i < b.size(); ++i) b[i] += shimmer[i];
    lowpass(b, 9000.0);
    normalise(b, 0.45);
    return b;
}

Buffer makeFull() {  // restock swoosh + thump
    const double len = 0.25;
    Buffer b(samplesFor(len));
    Noise nz;
    double y = 0.0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double cutoff = 300.0 + 3500.0 * std::sin(kPi * std::min(1.0, t / 0.16));
        double a = 1.0 - std::exp(-kTwoPi * cutoff / kRate);
        y += a * (nz.next() - y);
        double env = t < 0.16 ? std::sin(kPi * t / 0.16) : 0.0;
        b[i] = 0.6 * y * env;
    }
    addTone(b, 0.13, 95.0, 0.12, 1.0, 0.003, 0.04, 0, false, 55.0);
    normalise(b, 0.55);
    return b;
}

Buffer makeEmt() {  // purchase fanfare: three-note arpeggio
    Buffer b(samplesFor(0.5));
    const int notes[] = {72, 76, 79};  // C5 E5 G5
    for (int i = 0; i < 3; ++i) {
        double st = i * 0.09;
        double len = (i == 2) ? 0.5 - st : 0.16;
        addTone(b, st, noteHz(notes[i]), len, 0.6, 0.004, i == 2 ? 0.16 : 0.07, 1);
        addTone(b, st, noteHz(notes[i] + 12), len, 0.25, 0.004, i == 2 ? 0.12 : 0.05, 0);
    }
    addTone(b, 0.18, noteHz(84), 0.32, 0.2, 0.01, 0.12, 2);
    lowpass(b, 6000.0);
    normalise(b, 0.5);
    return b;
}

Buffer makeLevelUp() {  // celebratory jingle
    Buffer b(samplesFor(0.9));
    const int notes[] = {67, 72, 76, 79};  // G4 C5 E5 G5
    for (int i = 0; i < 4; ++i) {
        double st = i * 0.085;
        addTone(b, st, noteHz(notes[i]), 0.14, 0.55, 0.004, 0.06, 1);
    }
    const double cst = 0.36;
    const int chord[] = {72, 76, 79, 84};  // C major with octave
    for (int n : chord) {
        addTone(b, cst, noteHz(n), 0.9 - cst, 0.35, 0.008, 0.22, 1);
        addTone(b, cst, noteHz(n + 12), 0.9 - cst, 0.12, 0.008, 0.15, 2);
    }
    for (int i = 0; i < 4; ++i)  // twinkles on top
        addTone(b, cst + 0.06 * i, noteHz(96 + (i % 2) * 4), 0.2, 0.12, 0.002, 0.05, 2);
    lowpass(b, 7000.0);
    normalise(b, 0.55);
    return b;
}

// Gentle 8-bar loop, 120 bpm, 16 seconds. Notes that ring past the end are
// folded back to the start so the loop is seamless.
Buffer makeBgm() {
    const double beat = 0.5;
    const double bar = 4 * beat;
    Buffer b(samplesFor(8 * bar));
    // Chords as MIDI notes (root position triads around C4).
    const int chords[8][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62},
                              {60, 64, 67}, {57, 60, 64}, {50, 53, 57}, {55, 59, 62}};
    const int bass[8] = {48, 45, 41, 43, 48, 45, 38, 43};
    for (int c = 0; c < 8; ++c) {
        const double st = c * bar;
        for (int k = 0; k < 3; ++k)  // soft pad
            addTone(b, st, noteHz(chords[c][k]), bar + 0.4, 0.10, 0.35, 1.6, 0, true);
        for (int q = 0; q < 4; ++q) {  // bass on each beat, softer off-beats
            double amp = (q % 2 == 0) ? 0.22 : 0.14;
            int note = (q == 2) ? bass[c] + 7 : bass[c];
            addTone(b, st + q * beat, noteHz(note), beat * 0.95, amp, 0.01, 0.25, 1, true);
        }
        for (int e = 0; e < 8; ++e) {  // broken-chord sparkle in eighths
            int note = chords[c][e % 3] + 12;
            addTone(b, st + e * beat / 2, noteHz(note), 0.4, 0.035, 0.004, 0.12, 2, true);
        }
    }
    // Melody: (start beat, length in beats, midi note)
    struct N { double s, l; int m; };
    const N mel[] = {
        {0, 1, 76}, {1, 0.5, 74}, {1.5, 0.5, 72}, {2, 1, 74}, {3, 1, 76},
        {4, 1.5, 72}, {5.5, 0.5, 74}, {6, 2, 76},
        {8, 1, 77}, {9, 1, 76}, {10, 1, 74}, {11, 1, 72},
        {12, 1, 74}, {13, 0.5, 76}, {13.5, 0.5, 74}, {14, 2, 71},
        {16, 1, 76}, {17, 0.5, 79}, {17.5, 0.5, 77}, {18, 1, 76}, {19, 1, 72},
        {20, 1, 72}, {21, 1, 74}, {22, 2, 76},
        {24, 1, 74}, {25, 1, 72}, {26, 1, 69}, {27, 1, 74},
        {28, 1.5, 74}, {29.5, 0.5, 71}, {30, 2, 72},
    };
    for (const N& n : mel) {
        double len = n.l * beat + 0.25;
        addTone(b, n.s * beat, noteHz(n.m), len, 0.20, 0.02, 0.5, 1, true);
        addTone(b, n.s * beat, noteHz(n.m + 12), len, 0.04, 0.02, 0.3, 0, true);
    }
    lowpass(b, 3500.0, true);
    normalise(b, 0.251);  // about -12 dBFS
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output-directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    struct Item { const char* name; Buffer (*fn)(); };
    const Item items[] = {
        {"btn", makeBtn},     {"btn2", makeBtn2},   {"coin", makeCoin},
        {"table", makeTable}, {"full", makeFull},   {"emt", makeEmt},
        {"levelup", makeLevelUp}, {"bgm", makeBgm},
    };
    int failures = 0;
    for (const Item& it : items) {
        const std::string path = dir + "/" + it.name + ".wav";
        Buffer buf = it.fn();
        if (!writeWav(path, buf, kRate)) {
            std::fprintf(stderr, "gensounds: cannot write %s\n", path.c_str());
            ++failures;
        } else {
            std::printf("wrote %s (%.3f s)\n", path.c_str(), static_cast<double>(buf.size()) / kRate);
        }
    }
    return failures == 0 ? 0 : 1;
}
