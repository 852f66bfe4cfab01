// The levels fitted along a stretch: the median and the fit against brute definitions on random
// profiles, the held levels and bounds, a bridge deck, and what the fit's assessment reports.
#include "level_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "random_draw.h"

namespace talvane {
namespace {

// NaN stands for a missing sample and for a point without a median. It compares unequal even to
// itself, so the checks below ask std::isnan before they compare levels.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// The two vectors run in parallel, and distance never decreases from one entry to the next.
struct Profile {
    std::vector<double> distance;
    std::vector<double> value;
};

// Rising on the whole, with noise, jumps either way, repeated distances and missing samples.
Profile random_profile(test::Draw& d)
{
    Profile p;
    const int n = d.below(40);
    double at = d.between(-5.0, 5.0), level = d.between(-10.0, 10.0);
    for (int k = 0; k < n; ++k) {
        at += d.chance(15) ? 0.0 : d.between(0.5, 1.5);
        level += d.between(-0.2, 0.4);
        p.distance.push_back(at);
        // The jump goes into the sample and not into level, so the next sample is back on the
        // trend: an outlier, not a lasting step.
        p.value.push_back(d.chance(15) ? none : level + (d.chance(10) ? d.between(-3.0, 6.0) : 0.0));
    }
    return p;
}

// Takes a copy to sort. The values must be at least one and free of NaN, which std::sort cannot
// order; an even count gives the mean of the middle two, so 1, 2, 4, 9 give 3.
double sorted_median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2.0;
}

// For each point, gathers the samples within half a window, estimates their slope from the medians
// of their first and last halves, moves each sample along that slope to the point and takes the
// median of the results.
std::vector<double> brute_median(const Profile& p, double window)
{
    std::vector<double> median;
    for (std::size_t k = 0; k < p.value.size(); ++k) {
        std::vector<std::size_t> in;
        // Both ends of the window count, so a window of 0 still takes in samples at a repeated
        // distance. A point whose own sample is missing can get a median from its neighbours.
        for (std::size_t j = 0; j < p.value.size(); ++j)
            if (std::abs(p.distance[j] - p.distance[k]) <= window / 2.0 && !std::isnan(p.value[j]))
                in.push_back(j);
        if (in.empty()) {
            median.push_back(none);
            continue;
        }
        double slope = 0.0;
        // An odd count leaves the middle sample out of both halves: five samples give 0 and 1
        // against 3 and 4. A single sample gives no halves, and the slope stays 0.
        const std::size_t split = in.size() / 2;
        if (split > 0) {
            std::vector<double> low_d, high_d, low_v, high_v;
            for (std::size_t m = 0; m < split; ++m) {
                low_d.push_back(p.distance[in[m]]);
                low_v.push_back(p.value[in[m]]);
                high_d.push_back(p.distance[in[in.size() - split + m]]);
                high_v.push_back(p.value[in[in.size() - split + m]]);
            }
            const double run = sorted_median(high_d) - sorted_median(low_d);
            // Repeated distances can put both halves at one place; the slope then stays 0 rather
            // than being divided by 0.
            if (run > 0.0)
                slope = (sorted_median(high_v) - sorted_median(low_v)) / run;
        }
        // Without the slope, a window cut short at an end would pull the median inward. Samples 0,
        // 1, 2 at distances 0, 1, 2 have a slope of 1, so at the first point they become 0, 0, 0
        // and the median is 0, not 1.
        std::vector<double> brought;
        for (const std::size_t j : in)
            brought.push_back(p.value[j] - slope * (p.distance[j] - p.distance[k]));
        median.push_back(sorted_median(brought));
    }
    return median;
}

// The least-squares non-decreasing fit at each point: the largest, over the runs that end at or
// after it, of the smallest mean of a run that starts at or before it.
std::vector<double> brute_nondecreasing(const std::vector<double>& value)
{
    std::vector<double> kept;
    for (const double v : value)
        if (!std::isnan(v))
            kept.push_back(v);
    std::vector<double> fit;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // For 1, 3, 2 at the middle point, the run starts at 1 and 3 have smallest means of 2 and
        // 2.5, so the fit is 2.5. The last point gets 2.5 too, and the first keeps 1.
        double best = -std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j <= i; ++j) {
            double lowest = std::numeric_limits<double>::infinity();
            double sum = 0.0;
            for (std::size_t k = j; k < kept.size(); ++k) {
                sum += kept[k];
                if (k >= i)
                    lowest = std::min(lowest, sum / static_cast<double>(k - j + 1));
            }
            best = std::max(best, lowest);
        }
        fit.push_back(best);
    }
    std::vector<double> out;
    // Moves on at present samples alone, which keeps the fit in step with the profile once the
    // missing ones are put back.
    std::size_t next = 0;
    for (const double v : value)
        out.push_back(std::isnan(v) ? none : fit[next++]);
    return out;
}

// Returns void because the ASSERT macros need it; a failed one leaves this helper, not the calling
// test. A NaN where a number is expected fails too, as it is near nothing.
void expect_same(const std::vector<double>& actual, const std::vector<double>& expected, std::uint32_t seed)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        if (std::isnan(expected[k]))
            ASSERT_TRUE(std::isnan(actual[k])) << "seed " << seed << " point " << k;
        else
            ASSERT_NEAR(actual[k], expected[k], 1e-9) << "seed " << seed << " point " << k;
    }
}

TEST(LevelFit, MedianAndFitAsTheirDefinitionsGive)
{
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
        test::Draw d(seed);
        const Profile p = random_profile(d);
        const double window = d.chance(20) ? 0.0 : d.between(0.0, 12.0);
        expect_same(moving_median(p.distance, p.value, window), brute_median(p, window), seed);
        // The fit gets the raw samples, not the medians, so a fault in one function cannot hide in
        // the other's result.
        expect_same(nondecreasing_fit(p.value), brute_nondecreasing(p.value), seed);
    }
}

TEST(LevelFit, HeldLevelsExactAndTheFitBetweenThem)
{
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
        test::Draw d(seed);
        const Profile p = random_profile(d);
        if (p.value.empty())
            continue;
        const double window = d.between(0.0, 6.0);
        std::vector<HeldLevel> held;
        double level = d.between(-8.0, 0.0);
        for (std::size_t k = 0; k < p.value.size(); ++k)
            if (d.chance(10)) {
                // Held levels never fall along the profile, and some repeat the one before, which
                // pins the stretch between them to a single level.
                level += d.chance(20) ? 0.0 : d.between(0.0, 3.0);
                held.push_back({k, level});
            }
        // A finite floor lies no higher than -8, where the held levels begin, so the floor and a
        // held level never contradict each other.
        const double floor_m = d.chance(50) ? -std::numeric_limits<double>::infinity() : d.between(-14.0, -8.0);
        const LevelFit fit = fit_levels({p.distance, p.value, held, window, floor_m});
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<double> smoothed = brute_median(p, window);
        const bool anything = std::isfinite(floor_m) || !held.empty() ||
                              std::any_of(smoothed.begin(), smoothed.end(), [](double v) { return !std::isnan(v); });
        // Checking the first level is enough here: when there is something to fit, the comparisons
        // in the loop below fail on a NaN at any point.
        ASSERT_EQ(std::isnan(fit.level_m.front()), !anything);
        if (!anything)
            continue;
        for (std::size_t k = 0; k < fit.level_m.size(); ++k) {
            ASSERT_GE(fit.level_m[k], floor_m);
            if (k > 0) {
                ASSERT_GE(fit.level_m[k], fit.level_m[k - 1]) << "point " << k;
            }
        }
        // Each stretch between held levels: the fit of its smoothed samples, kept within them.
        std::size_t begin = 0;
        double lower = floor_m;
        // Runs once more than there are held levels, for the stretch after the last one, which has
        // no upper bound.
        for (std::size_t h = 0; h <= held.size(); ++h) {
            const std::size_t end = h < held.size() ? held[h].index : p.value.size();
            const double upper = h < held.size() ? held[h].level_m : std::numeric_limits<double>::infinity();
            const std::vector<double> stretch(smoothed.begin() + static_cast<std::ptrdiff_t>(begin),
                                              smoothed.begin() + static_cast<std::ptrdiff_t>(end));
            const std::vector<double> expected = brute_nondecreasing(stretch);
            for (std::size_t k = 0; k < stretch.size(); ++k)
                if (!std::isnan(expected[k])) {
                    // A fit of 5 between held levels 1 and 3 must come out as 3. Points without a
                    // smoothed sample are covered by the floor and order checks above.
                    ASSERT_NEAR(fit.level_m[begin + k], std::clamp(expected[k], lower, upper), 1e-9) << "point " << begin + k;
                }
            if (h < held.size()) {
                // Compared exactly, since a held level is given and not computed. It then becomes
                // the lower bound of the next stretch, which starts one point further on.
                ASSERT_EQ(fit.level_m[end], held[h].level_m);
                lower = upper;
                begin = end + 1;
            }
        }
    }
}

TEST(LevelFit, ABridgeDeckLeavesNoStep)
{
    // A 6 m deck 4 pixels long over water rising 1 cm a pixel. Fitted alone, the deck pools with
    // the water upstream of it into a rise of tens of centimetres; the median along the window's
    // slope takes it out first, up to the profile's ends.
    std::vector<double> distance, sample;
    for (int k = 0; k < 400; ++k) {
        distance.push_back(k);
        sample.push_back(0.01 * k + (k >= 200 && k < 204 ? 6.0 : 0.0));
    }
    struct Case {
        const char* name;
        double smoothing;
        bool step;
    };
    // Unsmoothed, the deck's extra 24 m spread over about 69 samples, which puts the level some
    // 0.69 m above the water at the deck's start. In the wider window the deck is 4 samples of 31,
    // too few to carry the median.
    for (const Case c : {Case{"no smoothing", 0.0, true}, Case{"over 31 pixels", 31.0, false}}) {
        SCOPED_TRACE(c.name);
        const LevelFit fit = fit_levels({distance, sample, {}, c.smoothing});
        double worst = 0.0;
        for (int k = 0; k < 400; ++k)
            worst = std::max(worst, std::abs(fit.level_m[static_cast<std::size_t>(k)] - 0.01 * k));
        // The first case must go wrong by a clear margin; otherwise the second would prove nothing
        // about the smoothing.
        if (c.step)
            EXPECT_GT(worst, 0.3);
        else
            EXPECT_LT(worst, 0.015);
    }
}

TEST(LevelFit, AssessmentFindsTheStretchesLowered)
{
    const std::vector<double> sample{1.0, 1.1, 3.0, 3.5, none, 2.9, 1.2, 1.3, 1.0};
    const std::vector<double> level{1.0, 1.1, 1.1, 1.1, 1.1, 1.1, 1.2, 1.3, 1.3};
    const FitQuality q = assess_fit(sample, level, 0.5);
    // The missing sample is left out of the count but keeps its place in the indexes, so the
    // positions below are those in the vectors above.
    EXPECT_EQ(q.samples, 8u);
    EXPECT_NEAR(q.largest_adjustment_m, 2.4, 1e-12);
    EXPECT_EQ(q.largest_at, 3u);
    // The raised last sample counts here with its 0.3, though it is in no lowered stretch. The
    // other four samples equal their levels and add nothing but to the divisor.
    const double squares = 1.9 * 1.9 + 2.4 * 2.4 + 1.8 * 1.8 + 0.3 * 0.3;
    EXPECT_NEAR(q.rms_m, std::sqrt(squares / 8.0), 1e-12);
    // The missing sample ends a stretch; a sample raised (the last) is not lowered.
    ASSERT_EQ(q.lowered.size(), 2u);
    EXPECT_EQ(q.lowered[0].first, 2u);
    EXPECT_EQ(q.lowered[0].last, 3u);
    EXPECT_NEAR(q.lowered[0].largest_m, 2.4, 1e-12);
    EXPECT_EQ(q.lowered[1].first, 5u);
    EXPECT_EQ(q.lowered[1].last, 5u);
}

}  // namespace
}  // namespace talvane
