// The median's window slides along the points, kept sorted; the fit pools adjacent values that
// fall until none does.
#include "level_fit.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace talvane {

namespace {

// Turns noisy samples along a channel into levels that do not fall with distance, then measures
// how far the two differ. fit_levels smooths the whole input with moving_median, runs
// nondecreasing_fit on the stretches between held levels, clamps the results to the bounds of
// their stretch and fills the gaps last, when the levels on both sides are known. NaN stands for
// "no value" throughout and is passed over, not counted. median_of reorders its input and needs at
// least one value, so its callers hand it filled scratch vectors.
double median_of(std::span<double> values)
{
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    // After nth_element the values before middle are no greater than upper, so their maximum is
    // the other middle value: for 4, 1, 3, 2, upper is 3, the maximum before it 2, the median 2.5.
    return (*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle)) + upper) / 2.0;
}

}  // namespace

std::vector<double> moving_median(std::span<const double> distance, std::span<const double> value, double window)
{
    const std::size_t n = value.size();
    std::vector<double> median(n, std::numeric_limits<double>::quiet_NaN());
    std::deque<std::size_t> in;  // the valued points of the window, in order
    std::vector<double> lower, upper, along, brought;
    std::size_t low = 0, high = 0;  // the window holds the points from low to high - 1
    const double half = window / 2.0;
    for (std::size_t k = 0; k < n; ++k) {
        // Both ends of the window only move forward because distance never decreases, so a point
        // enters and leaves once. Points at exactly window / 2 are inside.
        for (; high < n && distance[high] <= distance[k] + half; ++high)
            if (!std::isnan(value[high]))
                in.push_back(high);
        // Indices were pushed in rising order, so when low carries a value it is the front of the
        // queue.
        for (; distance[low] < distance[k] - half; ++low)
            if (!std::isnan(value[low]))
                in.pop_front();
        if (in.empty())
            continue;
        // The window's slope: from the median of its lower half to that of its upper half.
        double slope = 0.0;
        // With an odd count the middle point belongs to neither half; with a single value there is
        // no slope to take and it stays 0.
        const std::size_t split = in.size() / 2;
        if (split > 0) {
            const auto medians = [&](std::size_t from, std::size_t to, std::vector<double>& of, bool values) {
                of.clear();
                for (std::size_t m = from; m < to; ++m)
                    of.push_back(values ? value[in[m]] : distance[in[m]]);
                return median_of(of);
            };
            const double run = medians(in.size() - split, in.size(), along, false) - medians(0, split, along, false);
            // Points sharing one distance give a run of 0, which must not be divided by.
            if (run > 0.0)
                slope = (medians(in.size() - split, in.size(), upper, true) - medians(0, split, lower, true)) / run;
        }
        brought.clear();
        // With values 10, 11, 12, 13 at distances 0 to 3, the slope is (12.5 - 10.5) / (2.5 - 0.5)
        // = 1, and brought to distance 0 they all become 10. Their plain median, 11.5, would lift
        // the end of the channel.
        for (const std::size_t j : in)
            brought.push_back(value[j] - slope * (distance[j] - distance[k]));
        median[k] = median_of(brought);
    }
    return median;
}

std::vector<double> nondecreasing_fit(std::span<const double> value)
{
    struct Pool {
        double sum;
        std::size_t count;
        double mean() const { return sum / static_cast<double>(count); }
    };
    std::vector<Pool> pools;
    for (const double v : value) {
        if (std::isnan(v))
            continue;
        pools.push_back({v, 1});
        // A merged pool has a lower mean than the one it absorbed into, so it may now fall below
        // the pool before that, hence the loop. For 1, 3, 2, 4 the 3 and 2 merge and the fit is 1,
        // 2.5, 2.5, 4.
        while (pools.size() > 1 && pools[pools.size() - 2].mean() >= pools.back().mean()) {
            pools[pools.size() - 2].sum += pools.back().sum;
            pools[pools.size() - 2].count += pools.back().count;
            pools.pop_back();
        }
    }
    std::vector<double> fit(value.size(), std::numeric_limits<double>::quiet_NaN());
    std::size_t pool = 0, used = 0;
    for (std::size_t k = 0; k < value.size(); ++k) {
        if (std::isnan(value[k]))
            continue;
        // Pools counted valued points only, so skipping the same NaNs here keeps each point with
        // its own pool.
        fit[k] = pools[pool].mean();
        if (++used == pools[pool].count) {
            ++pool;
            used = 0;
        }
    }
    return fit;
}

namespace {

// Fills the points without a level from their nearest levelled neighbours along the distance.
void interpolate_gaps(std::span<const double> distance, std::vector<double>& level)
{
    std::size_t previous = level.size();  // none yet
    for (std::size_t k = 0; k < level.size(); ++k) {
        if (std::isnan(level[k]))
            continue;
        if (previous == level.size()) {
            std::fill(level.begin(), level.begin() + static_cast<std::ptrdiff_t>(k), level[k]);
        } else {
            const double span = distance[k] - distance[previous];
            for (std::size_t g = previous + 1; g < k; ++g) {
                // Levels 10 and 14 at distances 0 and 4 give 11 at distance 1. Where both
                // neighbours share one distance, the gap takes the level of the earlier.
                const double t = span > 0.0 ? (distance[g] - distance[previous]) / span : 0.0;
                level[g] = level[previous] + t * (level[k] - level[previous]);
            }
        }
        previous = k;
    }
    if (previous != level.size())
        std::fill(level.begin() + static_cast<std::ptrdiff_t>(previous) + 1, level.end(), level[previous]);
}

}  // namespace

LevelFit fit_levels(const LevelFitInput& input)
{
    const std::size_t n = input.sample_m.size();
    LevelFit fit;
    fit.smoothed_m = moving_median(input.distance, input.sample_m, input.smoothing);
    fit.level_m.assign(n, std::numeric_limits<double>::quiet_NaN());
    // The stretches between held levels, each fitted alone within its two bounds.
    std::size_t begin = input.lead;
    double lower = input.floor_m;
    for (std::size_t h = 0; h <= input.held.size(); ++h) {
        const bool last = h == input.held.size();
        // The held point itself is left out of the stretch. Held indices must increase and be no
        // less than lead, or end - begin would wrap around.
        const std::size_t end = last ? n : input.held[h].index;
        const double upper = last ? std::numeric_limits<double>::infinity() : input.held[h].level_m;
        const std::span<const double> stretch(fit.smoothed_m.data() + begin, end - begin);
        const std::vector<double> fitted = nondecreasing_fit(stretch);
        for (std::size_t k = 0; k < fitted.size(); ++k)
            if (!std::isnan(fitted[k]))
                fit.level_m[begin + k] = std::clamp(fitted[k], lower, upper);
        if (!last) {
            fit.level_m[end] = upper;
            lower = upper;
            begin = end + 1;
        }
    }
    // The lead is cut off first so that its NaN levels are not filled from the points beyond it.
    std::vector<double> fitted(fit.level_m.begin() + static_cast<std::ptrdiff_t>(input.lead), fit.level_m.end());
    interpolate_gaps(input.distance.subspan(input.lead), fitted);
    // With no sample and no held level, only the floor can give a level.
    if (!fitted.empty() && std::isnan(fitted.front()) && std::isfinite(input.floor_m))
        fitted.assign(fitted.size(), input.floor_m);
    std::copy(fitted.begin(), fitted.end(), fit.level_m.begin() + static_cast<std::ptrdiff_t>(input.lead));
    return fit;
}

FitQuality assess_fit(std::span<const double> sample_m, std::span<const double> level_m, double bump_m)
{
    FitQuality quality;
    double squares = 0.0;
    bool in_stretch = false;
    for (std::size_t k = 0; k < sample_m.size(); ++k) {
        const double difference = level_m[k] - sample_m[k];
        // A missing sample or level also ends a lowered stretch, so a stretch never spans a gap.
        if (std::isnan(difference)) {
            in_stretch = false;
            continue;
        }
        ++quality.samples;
        squares += difference * difference;
        if (std::abs(difference) > quality.largest_adjustment_m) {
            quality.largest_adjustment_m = std::abs(difference);
            quality.largest_at = k;
        }
        // Raised samples give a negative lowering; they count in the rms and the largest
        // adjustment.
        const double lowering = -difference;
        if (lowering > bump_m) {
            if (!in_stretch)
                quality.lowered.push_back({k, k, lowering});
            LoweredStretch& stretch = quality.lowered.back();
            stretch.last = k;
            stretch.largest_m = std::max(stretch.largest_m, lowering);
        }
        in_stretch = lowering > bump_m;
    }
    if (quality.samples > 0)
        quality.rms_m = std::sqrt(squares / static_cast<double>(quality.samples));
    return quality;
}

}  // namespace talvane
