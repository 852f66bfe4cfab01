// The walk's profile lists the route and then each branch nearest its junction first: every run
// of one branch is one fit.
#include "network_levels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvane {

// Fits levels over a whole channel network, one run of the profile at a time, by handing
// fit_levels a local copy of the run and writing the results back by pixel. The route must come
// first in the profile, because a branch takes the level already fitted at its junction as its
// floor. A branch's copy is preceded by route samples, the lead, so indices into the fit are
// shifted by its length.
NetworkLevels fit_network_levels(const NetworkLevelInput& input)
{
    const NetworkWalk& walk = *input.walk;
    const std::size_t n = walk.pixels.size();
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    NetworkLevels levels{std::vector<double>(n, none), std::vector<double>(n, none)};
    std::vector<double> held_level(n, none);
    for (const HeldPixel& h : input.held)
        held_level[h.pixel] = h.level_m;
    const auto pixel_at = [&](LineColumn p) {
        // The search needs a sorted centerline that contains p, and the index found is used for
        // walk.pixels, so both must share one order.
        return static_cast<std::size_t>(std::lower_bound(input.centerline.begin(), input.centerline.end(), p) -
                                        input.centerline.begin());
    };

    std::vector<double> distance, sample;
    std::vector<HeldLevel> held;
    for (std::size_t first = 0; first < walk.profile.size();) {
        const int branch = walk.pixels[static_cast<std::size_t>(walk.profile[first])].branch;
        std::size_t end = first;
        while (end < walk.profile.size() && walk.pixels[static_cast<std::size_t>(walk.profile[end])].branch == branch)
            ++end;
        distance.clear();
        sample.clear();
        held.clear();
        double floor_m = -std::numeric_limits<double>::infinity();
        if (branch != route_branch) {
            // The route's samples below the junction lend themselves to the branch's median, so
            // that a short branch is smoothed as much as the route.
            const Branch& b = walk.facts.branches[static_cast<std::size_t>(branch) - 1];
            const std::size_t junction = pixel_at(b.junction);
            floor_m = levels.level_m[junction];
            const std::size_t on_route = static_cast<std::size_t>(walk.pixels[junction].position);
            std::size_t from = on_route;
            // Goes down the route by half a window: with a junction at 100 and smoothing of 10,
            // samples from 95 up are lent.
            while (from > 0 && walk.pixels[static_cast<std::size_t>(walk.profile[from - 1])].distance >=
                                   b.junction_distance - input.smoothing / 2.0)
                --from;
            for (std::size_t k = from; k <= on_route; ++k) {
                const auto p = static_cast<std::size_t>(walk.profile[k]);
                distance.push_back(walk.pixels[p].distance);
                sample.push_back(input.sample_m[p]);
            }
        }
        const std::size_t lead = distance.size();
        double highest_held = floor_m;
        for (std::size_t k = first; k < end; ++k) {
            const auto p = static_cast<std::size_t>(walk.profile[k]);
            distance.push_back(walk.pixels[p].distance);
            sample.push_back(input.sample_m[p]);
            // fit_levels needs held levels that never fall, so one below the floor or an earlier
            // held level does not bound the fit.
            if (!std::isnan(held_level[p]) && held_level[p] >= highest_held) {
                // Indices count from the start of the copy: with lead 3 and first 10, k = 12 is
                // point 5.
                held.push_back({lead + k - first, held_level[p]});
                highest_held = held_level[p];
            }
        }
        LevelFitInput fit_input{distance, sample, held, input.smoothing, floor_m};
        fit_input.lead = lead;
        const LevelFit fit = fit_levels(fit_input);
        for (std::size_t k = first; k < end; ++k) {
            const auto p = static_cast<std::size_t>(walk.profile[k]);
            levels.smoothed_m[p] = fit.smoothed_m[lead + k - first];
            // A held pixel gets its given level here even when it was kept out of the fit. The
            // lead is not copied back, so the route's own results stay.
            levels.level_m[p] = std::isnan(held_level[p]) ? fit.level_m[lead + k - first] : held_level[p];
        }
        first = end;
    }
    return levels;
}

}  // namespace talvane
