// Water levels along one stretch of channel fitted to the DEM's samples: a moving median over a
// distance takes out what a bridge deck or a weir lifts for a few pixels, then the least-squares
// fit that never falls going upstream; the levels given by gauges are held exactly.
#ifndef TALVANE_CORE_DEM_LEVEL_FIT_H
#define TALVANE_CORE_DEM_LEVEL_FIT_H

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace talvane {

// For each point, the median of the values (NaN left out) at points within window / 2 of it
// along the channel, each brought to the point along the window's slope (from the median of the
// window's lower half of points to that of its upper half), so that a steady rise keeps its level
// where the window is cut short by an end or by missing samples; NaN where the window holds no
// value. distance: non-decreasing.
std::vector<double> moving_median(std::span<const double> distance, std::span<const double> value, double window);

// The non-decreasing sequence nearest value in least squares (pool-adjacent-violators), each
// value of weight 1; NaN values are left out and come out NaN.
std::vector<double> nondecreasing_fit(std::span<const double> value);

struct HeldLevel {
    std::size_t index = 0;  // of the point it holds
    double level_m = 0.0;
};

struct LevelFitInput {
    std::span<const double> distance;  // along the channel from its lower end, non-decreasing
    std::span<const double> sample_m;  // NaN where the DEM gave none
    std::span<const HeldLevel> held;   // increasing indices, non-decreasing levels, none below floor_m
    double smoothing = 0.0;            // the moving median's window, in the distance's unit
    double floor_m = -std::numeric_limits<double>::infinity();  // no level below it (a junction's)
    // The first lead points only lend their samples to the median (a branch's, the route's below
    // its junction) and get no level; held indices lie beyond them.
    std::size_t lead = 0;
};

struct LevelFit {
    std::vector<double> smoothed_m;  // the moving median of the samples
    std::vector<double> level_m;     // the fit: NaN on the lead, and where nothing at all gives a level
};

// Between two held levels, the fit of the smoothed samples there, kept within the two; below the
// first, within the floor and it; above the last, not below it. A point without a smoothed sample
// takes the level linearly interpolated by distance between its nearest fitted neighbours, or
// the nearer one's where it has one only. The levels never fall along the distance.
LevelFit fit_levels(const LevelFitInput& input);

// Where the fit lowered the samples by more than a bump (a bridge, a weir).
struct LoweredStretch {
    std::size_t first = 0;
    std::size_t last = 0;
    double largest_m = 0.0;  // the most it lowered a sample of the stretch
};

struct FitQuality {
    std::size_t samples = 0;           // points with a sample
    double rms_m = 0.0;                // of the fit less the samples
    double largest_adjustment_m = 0.0; // the largest difference, either way
    std::size_t largest_at = 0;
    std::vector<LoweredStretch> lowered;  // runs of consecutive points each lowered by more than bump_m
};

FitQuality assess_fit(std::span<const double> sample_m, std::span<const double> level_m, double bump_m);

}  // namespace talvane

#endif
