// Where a pixel's altitude is decided: the altitudes laid on the tree of shortest paths, the route
// from gauge to gauge, then every arm from its lower end to its higher one, then every branch
// from the pixel it leaves, stretch by stretch toward the nearest gauge beyond it.
#ifndef TALVANE_CORE_VALUATION_H
#define TALVANE_CORE_VALUATION_H

#include <optional>
#include <span>
#include <vector>

#include "arms_and_loops.h"
#include "network_types.h"
#include "shortest_paths.h"

namespace talvane::network {

// Where no gauge lies beyond, the altitude of the pixel a branch leaves holds.
class Valuation {
public:
    // gauge_at: each pixel's gauge or none; gauge_altitude: each gauge's altitude in metres.
    Valuation(const NetworkWalkInput& input, const ShortestPaths& paths, const Tree& tree,
              const std::vector<int>& gauge_at, const std::vector<double>& gauge_altitude)
        : input_(input), paths_(paths), tree_(tree), gauge_at_(gauge_at), gauge_altitude_(gauge_altitude),
          altitude_m_(paths.parent.size(), 0.0)
    {
    }

    double altitude_m(int p) const { return altitude_m_[at(p)]; }

    // joined: the route's pixels and the arms'. Nothing, or where going upstream an altitude falls.
    std::optional<AltitudeDecreases> value(const std::vector<int>& route, const std::vector<ArmPath>& arms,
                                           const std::vector<bool>& joined);

    // After value: whether a gauge lies in the subtree p roots.
    bool gauge_beyond(int p) const { return gauge_beyond_[at(p)] != none; }

    // A loop around an island in a branch runs as an arm from its fork to where its sides meet
    // again, along a side no gauge lies beyond (held level with the fork until now); what hangs
    // from that side holds the level of the pixel it leaves.
    void value_loop(const ArmPath& loop);

private:
    // For every reached pixel, the gauge pixel nearest along the channel in the subtree it roots.
    std::vector<int> nearest_gauge_beyond() const;
    bool nearer(int a, int b) const;
    std::vector<double> distances(std::span<const int> path) const;
    // A valued pixel's altitude as an end of a stretch: a gauge's own.
    double end_altitude_m(int p) const;
    // The route from gauge to gauge.
    std::optional<AltitudeDecreases> value_route(const std::vector<int>& route);
    // Every branch from the pixel it leaves, stretch by stretch toward the nearest gauge beyond.
    std::optional<AltitudeDecreases> value_branches(const std::vector<int>& route, const std::vector<ArmPath>& arms,
                                                    const std::vector<bool>& joined);
    // An arm runs upstream from its lower end to its higher one, stretch by stretch between the
    // gauges on it; its ends keep their altitudes.
    std::optional<AltitudeDecreases> value_arm(const ArmPath& arm);
    // From path.front(), already valued, to path.back(): a gauge, or an arm's end already valued,
    // which keeps its altitude (write_last false). along: each pixel's distance along the channel.
    std::optional<AltitudeDecreases> stretch(std::span<const int> path, std::span<const double> along, bool write_last);
    // Everything in the subtree child roots takes anchor's altitude.
    void hold(int anchor, int child);

    const NetworkWalkInput& input_;
    const ShortestPaths& paths_;
    const Tree& tree_;
    const std::vector<int>& gauge_at_;
    const std::vector<double>& gauge_altitude_;
    std::vector<double> altitude_m_;
    std::vector<int> gauge_beyond_;
};

}  // namespace talvane::network

#endif
