// The simulator's day of a player: a few sessions with the game closed between
// them. Pure arithmetic, so the schedule can be tested without playing.
#pragma once
#include <string>
#include <vector>

struct SessionPlan {
    std::vector<double> sessionSeconds;  // played in this order, every day
    double daySeconds = 86400;
    // Seconds played in one day.
    double PlayedPerDay() const;
    // The closed time after each session: the rest of the day, split evenly.
    double GapSeconds() const;
    // Real seconds since the first start at `played` seconds of play (the gaps
    // before it included; a session's end counts as still inside it).
    double RealTimeAt(double played) const;
    // Sessions of `days` days in order (each entry a session's length).
    std::vector<double> Schedule(double days) const;
};

// The plan of data/offline.json's playerDay; an error text names a bad entry.
SessionPlan LoadSessionPlan(std::string& error);

// One line per level of the many-seed summary: the 10th, 50th and 90th
// percentile of `perLevel[l]` (seconds, negative for "never") and how many reached it.
struct LevelBand {
    double p10 = -1, p50 = -1, p90 = -1;
    int reached = 0, runs = 0;
};
std::vector<LevelBand> LevelBands(const std::vector<std::vector<double>>& perLevel);
// An SVG of the band (10th to 90th percentile, median as a line) of time to each
// level; `days` labels the time axis in days, else in hours.
std::string BandPlot(const std::vector<LevelBand>& bands, bool days);
