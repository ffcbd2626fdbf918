/*
 * Does the time arithmetic of a repeating day of play and condenses many runs' level times into
 * percentile bands. LoadSessionPlan turns the feature data into seconds; Schedule then hands out
 * the session lengths to play, GapSeconds gives the pause after each, and RealTimeAt maps played
 * seconds back to real ones. LevelBands and BandPlot work at the other end, on times measured
 * after play, where a negative time means the level was not reached.
 */
#include "tools/player/Sessions.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/Tables.h"
#include "tools/player/Simulate.h"

double SessionPlan::PlayedPerDay() const {
    double s = 0;
    for (double v : sessionSeconds) s += v;
    return s;
}

// Sessions of 600 s and 1200 s in a day of 86400 s leave 84600 s, so 42300 s after each. Sessions
// longer than the day give 0, not a negative pause.
double SessionPlan::GapSeconds() const {
    if (sessionSeconds.empty()) return 0;
    return std::max(0.0, daySeconds - PlayedPerDay()) / static_cast<double>(sessionSeconds.size());
}

// Drops whole days first, then walks the sessions of the day that is left. With sessions of 600 s
// and 1200 s and gaps of 42300 s, 700 s played is 100 s into the second session: 600 + 42300 + 100
// = 43000.
double SessionPlan::RealTimeAt(double played) const {
    const double perDay = PlayedPerDay();
    if (perDay <= 0 || played <= 0) return std::max(0.0, played);
    const double dayLen = perDay + GapSeconds() * static_cast<double>(sessionSeconds.size());
    double day = std::floor(played / perDay);
    double rest = played - day * perDay;
    // With those sessions, exactly 1800 s played would floor to day 1 and read 86400; stepping
    // back a day gives 44100, the moment the second session closes.
    if (rest < 1e-6 && day > 0) {  // the very end of a day's last session (sums of frame steps)
        day -= 1;
        rest = perDay;
    }
    double real = day * dayLen;
    for (double s : sessionSeconds) {
        if (rest <= s) return real + rest;
        rest -= s;
        real += s + GapSeconds();
    }
    return real;
}

// Cycles through the sessions until the played time of `days` is used up, cutting the last one
// short: 1.5 days of 600 s and 1200 s give 600, 1200, 600, 300.
std::vector<double> SessionPlan::Schedule(double days) const {
    std::vector<double> out;
    const double perDay = PlayedPerDay();
    if (perDay <= 0) return out;
    double left = days * perDay;
    // The small bound keeps a rounding remainder from becoming one more, nearly empty session.
    for (size_t i = 0; left > 1e-9; i = (i + 1) % sessionSeconds.size()) {
        out.push_back(std::min(sessionSeconds[i], left));
        left -= out.back();
    }
    return out;
}

// A missing entry returns an empty plan, sessions longer than the day a filled one. Both set the
// error, so a caller must test the text, which is left untouched on success.
SessionPlan LoadSessionPlan(std::string& error) {
    SessionPlan p;
    const auto& mins = FeatureNode("offline.playerDay.sessionMinutes");
    const auto& hours = FeatureNode("offline.playerDay.dayHours");
    if (!mins.is_array() || mins.empty() || !hours.is_number()) {
        error = "data/offline.json: playerDay needs sessionMinutes and dayHours";
        return p;
    }
    for (auto& m : mins) p.sessionSeconds.push_back(m.get<double>() * 60);
    p.daySeconds = hours.get<double>() * 3600;
    if (p.PlayedPerDay() > p.daySeconds) error = "data/offline.json: playerDay's sessions are longer than its day";
    return p;
}

std::vector<LevelBand> LevelBands(const std::vector<std::vector<double>>& perLevel) {
    std::vector<LevelBand> out;
    for (auto& v : perLevel) {
        LevelBand b;
        b.p10 = Percentile(v, 10);
        b.p50 = Percentile(v, 50);
        b.p90 = Percentile(v, 90);
        b.runs = static_cast<int>(v.size());
        for (double x : v) b.reached += x >= 0;
        out.push_back(b);
    }
    return out;
}

std::string BandPlot(const std::vector<LevelBand>& bands, bool days) {
    const double W = 900, H = 500, L = 60, R = 30, T = 40, B = 50;
    const double unit = days ? 86400 : 3600;
    double maxT = 1;
    for (auto& b : bands)
        for (double v : {b.p10, b.p50, b.p90})
            if (v > 0) maxT = std::max(maxT, v / unit);
    maxT = std::ceil(maxT);
    const double maxL = std::max<double>(1, static_cast<double>(bands.size()) - 1);
    auto X = [&](double s) { return L + (W - L - R) * (s / unit) / maxT; };
    auto Y = [&](double lv) { return H - B - (H - T - B) * lv / maxL; };
    std::ostringstream s;
    s << "<svg xmlns='http://www.w3.org/2000/svg' width='" << W << "' height='" << H
      << "' font-family='sans-serif' font-size='12'>\n"
      << "<rect width='100%' height='100%' fill='#FFF8EC'/>\n"
      << "<text x='" << L << "' y='24' font-size='16'>Time to each level over the seeds: 10th to 90th percentile, median line</text>\n"
      << "<line x1='" << L << "' y1='" << H - B << "' x2='" << W - R << "' y2='" << H - B << "' stroke='#333'/>\n"
      << "<line x1='" << L << "' y1='" << T << "' x2='" << L << "' y2='" << H - B << "' stroke='#333'/>\n";
    for (int lv = 0; lv <= static_cast<int>(maxL); lv += 5)
        s << "<text x='" << L - 8 << "' y='" << Y(lv) + 4 << "' text-anchor='end'>" << lv << "</text>\n";
    const int step = std::max(1, static_cast<int>(maxT) / 14);
    for (int d = 0; d <= static_cast<int>(maxT); d += step)
        s << "<text x='" << X(d * unit) << "' y='" << H - B + 18 << "' text-anchor='middle'>" << d << (days ? "d" : "h")
          << "</text>\n";
    // The band: the 10th percentile left to right, then the 90th back, over the levels all three reach.
    std::ostringstream fwd, back, mid;
    std::vector<std::string> backPts;
    for (size_t l = 0; l < bands.size(); ++l) {
        const auto& b = bands[l];
        // A level without a median is left out; one whose 90th percentile never came is drawn out
        // to the right edge.
        if (b.p10 < 0 || b.p50 < 0) continue;
        fwd << X(b.p10) << "," << Y(static_cast<double>(l)) << " ";
        mid << X(b.p50) << "," << Y(static_cast<double>(l)) << " ";
        std::ostringstream one;
        one << X(b.p90 < 0 ? maxT * unit : b.p90) << "," << Y(static_cast<double>(l)) << " ";
        backPts.push_back(one.str());
    }
    for (auto it = backPts.rbegin(); it != backPts.rend(); ++it) back << *it;
    s << "<polygon fill='#7EC8E3' fill-opacity='0.45' stroke='none' points='" << fwd.str() << back.str() << "'/>\n"
      << "<polyline fill='none' stroke='#3A3F58' stroke-width='2' points='" << mid.str() << "'/>\n"
      << "<text x='" << W - R << "' y='" << H - 8 << "' text-anchor='end'>" << (days ? "real days" : "game hours")
      << "; left axis: userLevel</text>\n"
      << "</svg>\n";
    return s.str();
}
