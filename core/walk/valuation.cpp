// The altitudes laid stretch by stretch, each stretch from a pixel already valued to a gauge or to
// an arm's end already valued, by constant steps or in proportion to the distance.
#include "valuation.h"

#include <algorithm>
#include <cstddef>

#include "altitude_steps.h"

namespace talvane::network {

// The order matters: an arm starts and ends on altitudes laid before it, and a branch leaves a
// pixel of the route or of an arm. The first fall found ends the valuation, so pixels not yet
// reached keep their initial 0.0.
std::optional<AltitudeDecreases> Valuation::value(const std::vector<int>& route, const std::vector<ArmPath>& arms,
                                                  const std::vector<bool>& joined)
{
    if (auto fall = value_route(route))
        return fall;
    for (const ArmPath& arm : arms)
        if (auto fall = value_arm(arm))
            return fall;
    return value_branches(route, arms, joined);
}

// With no gauge between the loop's ends, value_arm makes one stretch from the lower end to the
// higher, which cannot fall, so its result is not looked at.
void Valuation::value_loop(const ArmPath& loop)
{
    value_arm(loop);
    // The next pixel of the loop is passed over because hold overwrites a whole subtree and would
    // level the altitudes just laid.
    for (std::size_t k = 1; k + 1 < loop.pixels.size(); ++k)
        for (const int c : tree_.children.of(loop.pixels[k]))
            if (c != loop.pixels[k + 1])
                hold(loop.pixels[k], c);
}

std::optional<AltitudeDecreases> Valuation::value_route(const std::vector<int>& route)
{
    altitude_m_[at(route.front())] = gauge_altitude_[0];
    std::size_t from = 0;
    // Pixels after the last gauge on the route would get no altitude here, and value_branches
    // skips them as joined, so the route has to end on a gauge.
    for (std::size_t k = 1; k < route.size(); ++k)
        if (gauge_at_[at(route[k])] != none) {
            // Both gauges belong to the path: gauges at positions 0, 4 and 9 give the stretches 0
            // to 4 and 4 to 9.
            const std::span<const int> path(route.begin() + static_cast<std::ptrdiff_t>(from),
                                            route.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            if (auto fall = stretch(path, distances(path), true))
                return fall;
            from = k;
        }
    return std::nullopt;
}

std::optional<AltitudeDecreases> Valuation::value_branches(const std::vector<int>& route,
                                                           const std::vector<ArmPath>& arms,
                                                           const std::vector<bool>& joined)
{
    std::vector<std::pair<int, int>> pending;  // (valued pixel, child to go on from)
    const auto go_on_from = [&](int p) {
        for (const int c : tree_.children.of(p))
            if (!joined[at(c)])
                pending.push_back({p, c});
    };
    for (const int r : route)
        go_on_from(r);
    for (const ArmPath& arm : arms)
        for (std::size_t k = 1; k + 1 < arm.pixels.size(); ++k)
            go_on_from(arm.pixels[k]);
    // Has to be filled before the loop below reads it; gauge_beyond answers from it afterwards.
    gauge_beyond_ = nearest_gauge_beyond();
    while (!pending.empty()) {
        const auto [anchor, child] = pending.back();
        pending.pop_back();
        const int gauge_pixel = gauge_beyond_[at(child)];
        // No gauge in the child's subtree means none further up either, so all of it is levelled
        // at once and nothing more is queued.
        if (gauge_pixel == none) {
            hold(anchor, child);
            continue;
        }
        std::vector<int> path;
        // The climb by parents ends at the anchor because the gauge lies in the subtree of the
        // anchor's child. It lists the gauge first, hence the reversal.
        for (int p = gauge_pixel; p != anchor; p = paths_.parent[at(p)])
            path.push_back(p);
        path.push_back(anchor);
        std::reverse(path.begin(), path.end());
        if (auto fall = stretch(path, distances(path), true))
            return fall;
        // Side children of each pixel just valued are queued with that pixel as anchor. At the
        // gauge itself all children are queued, so a farther gauge is reached by a new stretch
        // from this one.
        for (std::size_t k = 1; k < path.size(); ++k)
            for (const int c : tree_.children.of(path[k]))
                if (k + 1 == path.size() || c != path[k + 1])
                    pending.push_back({path[k], c});
    }
    return std::nullopt;
}

std::vector<int> Valuation::nearest_gauge_beyond() const
{
    std::vector<int> beyond(paths_.parent.size(), none);
    // Running the order backwards settles children before their parent, provided the order lists
    // parents first. A gauge pixel answers with itself, hiding the gauges beyond it.
    for (auto it = tree_.order.rbegin(); it != tree_.order.rend(); ++it) {
        const int p = *it;
        if (gauge_at_[at(p)] != none) {
            beyond[at(p)] = p;
            continue;
        }
        for (const int c : tree_.children.of(p)) {
            const int g = beyond[at(c)];
            if (g != none && (beyond[at(p)] == none || nearer(g, beyond[at(p)])))
                beyond[at(p)] = g;
        }
    }
    return beyond;
}

// Distances count from the tree's root; for two gauges in one subtree the shared part cancels. The
// lower gauge number wins a tie, so the choice does not hang on the order of children.
bool Valuation::nearer(int a, int b) const
{
    const double da = paths_.distance[at(a)];
    const double db = paths_.distance[at(b)];
    return da < db || (da == db && gauge_at_[at(a)] < gauge_at_[at(b)]);
}

std::vector<double> Valuation::distances(std::span<const int> path) const
{
    std::vector<double> along;
    for (const int p : path)
        along.push_back(paths_.distance[at(p)]);
    return along;
}

double Valuation::end_altitude_m(int p) const
{
    return gauge_at_[at(p)] != none ? gauge_altitude_[at(gauge_at_[at(p)])] : altitude_m_[at(p)];
}

std::optional<AltitudeDecreases> Valuation::value_arm(const ArmPath& arm)
{
    const int first = arm.pixels.front();
    const int last = arm.pixels.back();
    const double first_m = end_altitude_m(first);
    const double last_m = end_altitude_m(last);
    // Between ends of equal altitude, the one nearer the tree's root counts as the lower.
    const bool reversed = last_m < first_m || (last_m == first_m && paths_.distance[at(last)] < paths_.distance[at(first)]);
    std::vector<int> pixels = arm.pixels;
    std::vector<double> along = arm.along;
    if (reversed) {
        std::reverse(pixels.begin(), pixels.end());
        std::reverse(along.begin(), along.end());
        // Distances are counted anew from the other end: 0, 2, 5 reversed is 5, 2, 0 and becomes
        // 0, 3, 5.
        for (double& a : along)
            a = arm.along.back() - a;
    }
    std::size_t from = 0;
    // The arm's last pixel closes a stretch even without a gauge, and is then not written.
    for (std::size_t k = 1; k < pixels.size(); ++k)
        if (k + 1 == pixels.size() || gauge_at_[at(pixels[k])] != none) {
            const auto span = [&](const auto& all) {
                return std::span(all).subspan(from, k + 1 - from);
            };
            if (auto fall = stretch(span(pixels), span(along), k + 1 != pixels.size()))
                return fall;
            from = k;
        }
    return std::nullopt;
}

std::optional<AltitudeDecreases> Valuation::stretch(std::span<const int> path, std::span<const double> along,
                                                    bool write_last)
{
    const int anchor = path.front();
    const int anchor_gauge = gauge_at_[at(anchor)];
    const int upper = path.back();
    // A stretch runs as the chain walk runs between its two ends: from a gauge's own altitude,
    // not from what the steps before it reached there.
    if (anchor_gauge != none)
        altitude_m_[at(anchor)] = gauge_altitude_[at(anchor_gauge)];
    const double from_m = altitude_m_[at(anchor)];
    const double to_m = end_altitude_m(upper);
    // Tested before any pixel beyond the anchor is written; equal altitudes pass.
    if (to_m < from_m && !input_.allow_decrease) {
        const auto gauge_of = [&](int p) {
            return gauge_at_[at(p)] != none ? std::optional<int>(gauge_at_[at(p)]) : std::nullopt;
        };
        return AltitudeDecreases{gauge_of(anchor), input_.centerline[at(anchor)], from_m,
                                 gauge_of(upper),  input_.centerline[at(upper)],  to_m};
    }
    // Of five pixels, four are written after the anchor, or three when the last keeps its
    // altitude.
    const std::size_t written = write_last ? path.size() : path.size() - 1;
    if (input_.interpolation == Interpolation::steps) {
        SteppedAltitude running(from_m, to_m, static_cast<int>(path.size()));
        for (std::size_t k = 1; k < written; ++k) {
            running.advance();
            altitude_m_[at(path[k])] = running.current_m();
        }
        return std::nullopt;
    }
    const double from_distance = along.front();
    const double length = along.back() - from_distance;
    // From 10 m to 16 m over distances 2, 4 and 8, the middle pixel gets 10 + 6 * (2 / 6) = 12 m.
    // A path of two pixels never divides by the length.
    for (std::size_t k = 1; k + 1 < path.size(); ++k)
        altitude_m_[at(path[k])] = from_m + (to_m - from_m) * ((along[k] - from_distance) / length);
    if (write_last)
        altitude_m_[at(upper)] = to_m;
    return std::nullopt;
}

// Gauges in the subtree would be overwritten too, so callers pass only children with no gauge
// beyond.
void Valuation::hold(int anchor, int child)
{
    std::vector<int> stack{child};
    while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        altitude_m_[at(p)] = altitude_m_[at(anchor)];
        for (const int c : tree_.children.of(p))
            stack.push_back(c);
    }
}

}  // namespace talvane::network
