// What the network walk takes and gives: the centerline and its gauges, every pixel valued, the
// facts a report tells of the network, and the reasons a walk fails.
#ifndef TALVANE_CORE_NETWORK_TYPES_H
#define TALVANE_CORE_NETWORK_TYPES_H

#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "centerline_index.h"
#include "ground_steps.h"

namespace talvane {

struct Gauge {
    LineColumn at;
    double altitude_m = 0.0;
};

// A gauge's pixel holds its level exactly (level_centimetres). Between gauges, altitudes become
// whole centimetres as the chain walk makes them with steps (the product by 100 truncated toward
// zero), and rounded to the nearest with distance, whose values owe nothing to the chain walk and
// would otherwise lose a centimetre to the rounding of a division.
enum class Interpolation {
    steps,     // a constant step per pixel between consecutive gauges, as the chain walk
    distance,  // linear in the distance along the channel between consecutive gauges
};

// Gauges are numbered 0 for the start, 1 for the end, 2 + k for gauges[k].
struct NetworkWalkInput {
    std::span<const LineColumn> centerline;  // every centerline pixel once, in raster order
    Gauge start;
    Gauge end;
    std::span<const Gauge> gauges;
    double max_gap = 0.0;  // pixels: centerline pixels at most this far apart are joined
    Interpolation interpolation = Interpolation::steps;
    bool allow_decrease = false;
    // Called now and then on the calling thread, through the searches that take long and between
    // the walk's parts; it may throw to stop the walk (its caller stopped by Ctrl+C, say), which
    // then leaves nothing behind. Empty: the walk goes on to its end.
    std::function<void()> check_stop = {};
    // Told now and then on the calling thread the fraction of the walk done, 0 to 1, through the
    // searches across gaps that may take minutes. Empty: nobody is told.
    std::function<void(double)> progress = {};
    // Where pixels differ in size on the ground: distances along the channel in its length unit,
    // the route and gaps still chosen in pixel sizes. None: pixel sizes.
    const GroundSteps* ground = nullptr;
};

// Every gauge in the order of its number: the start, the end, then the input's gauges.
inline std::vector<Gauge> numbered_gauges(const NetworkWalkInput& input)
{
    std::vector<Gauge> gauges{input.start, input.end};
    gauges.insert(gauges.end(), input.gauges.begin(), input.gauges.end());
    return gauges;
}

inline constexpr int route_branch = 0;
inline constexpr int unreached_branch = -1;

// One centerline pixel; distances are along the channel from the start, in pixel sizes or the
// input's ground unit.
struct NetworkPixel {
    std::optional<int> altitude_cm;  // nothing where the network does not reach
    double distance = 0.0;
    int branch = unreached_branch;   // route_branch, a branch's id from 1, or unreached_branch
    int position = 0;                // on the route its index from the start, on a branch its steps from the junction
    bool gauge = false;
};

struct GapBridged {
    LineColumn from;  // the side nearer the start
    LineColumn to;
    double width = 0.0;
};

struct Branch {
    int id = 0;
    LineColumn junction;
    double junction_distance = 0.0;
    int pixels = 0;
    double length = 0.0;  // the farthest pixel's distance from the junction along the branch
};

// A side arm around an island: two branches that meet, at 8-neighbours or across a gap of at most
// max_gap between two of their dead ends, make one arm between the two places where it joins the
// route or an arm found before it. An island in a branch makes an arm from the fork where the
// branch splits around it to where the side held level with the fork meets the other side.
struct Arm {
    LineColumn first_end;  // the end nearer the start along the channel
    double first_distance = 0.0;
    LineColumn second_end;
    double second_distance = 0.0;
    int pixels = 0;        // between its two ends
    double length = 0.0;   // along the arm from end to end
    GapBridged meets;      // where its two branches meet; width 1 or sqrt(2) at 8-neighbours
};

struct GaugePlace {
    int gauge = 0;
    LineColumn at;
    int branch = route_branch;
    int position = 0;
    double distance = 0.0;
    double altitude_m = 0.0;
};

struct Box {
    LineColumn first;  // lowest line and column
    LineColumn last;   // highest line and column
};

// What the walk found, for a report.
struct NetworkFacts {
    int route_pixels = 0;
    double route_length = 0.0;  // pixel sizes
    int branch_pixels = 0;
    int junctions = 0;
    std::vector<Branch> branches;
    std::vector<Arm> arms;  // in the order they were found, the longest first
    std::vector<GapBridged> gaps;
    int staircase_pixels = 0;  // corners of staircases taken into the line they turn
    int beside_threads = 0;    // pixels of thick stretches valued from the thread pixel nearest them
    std::vector<GaugePlace> gauges;
    int unreached_pixels = 0;
    std::optional<Box> unreached_box;
};

struct NetworkWalk {
    std::vector<NetworkPixel> pixels;  // in the order of the input's centerline
    // Indices of the valued pixels: the route from the start to the end, then each branch in
    // turn, nearest the junction first, each pixel beside a thread after its thread pixel.
    std::vector<int> profile;
    NetworkFacts facts;
};

// A gauge (the start and the end too) off every centerline pixel the network reaches.
struct GaugeOffNetwork {
    int gauge = 0;
    bool on_unreached_centerline = false;
    std::optional<LineColumn> nearest;  // the nearest centerline pixel the network reaches
    double distance = 0.0;              // straight-line pixels to it
};

// The end lies on the centerline, but no route reaches it over gaps of at most max_gap.
struct EndUnreachable {
    LineColumn nearest_reached;     // the reached pixel nearest the end in a straight line
    double distance_to_end = 0.0;
    double gap_width = 0.0;         // from there to the nearest centerline pixel not reached
};

// Going upstream, an altitude falls: from the lower anchor (a gauge, or the junction or fork
// where a branch's stretch begins) to the upper gauge, or on an arm to the end it rejoins.
struct AltitudeDecreases {
    std::optional<int> lower_gauge;  // nothing when the stretch begins at a junction or a fork
    LineColumn lower_at;
    double lower_altitude_m = 0.0;
    std::optional<int> upper_gauge;  // nothing when an arm's stretch ends where the arm rejoins
    LineColumn upper_at;
    double upper_altitude_m = 0.0;
};

struct GaugesCoincide {
    int first = 0;
    int second = 0;
};

struct GaugeAltitudeOutOfRange {
    int gauge = 0;
};

using NetworkWalkError =
    std::variant<GaugeOffNetwork, EndUnreachable, AltitudeDecreases, GaugesCoincide, GaugeAltitudeOutOfRange>;

}  // namespace talvane

#endif
