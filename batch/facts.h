// What a run found out about its centerline and its result, for the report.
#ifndef TALVANE_BATCH_FACTS_H
#define TALVANE_BATCH_FACTS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "centerline_shape.h"
#include "grid.h"
#include "network_walk.h"
#include "run_options.h"
#include "snapping.h"
#include "walk.h"

namespace talvane {

// centerline: as loaded, 1 = centerline.
CenterlineShape centerline_shape(Grid<const unsigned char> centerline);

struct WalkFacts {
    int centerline_pixels = 0;
    int path_length = 0;                    // path points valued, the start point included
    std::optional<PixelPosition> dead_end;  // the last point reached, when the walk met a dead end
    CenterlineShape shape;
    std::optional<NetworkFacts> network;    // with the network walk
    std::vector<std::string> gauge_names;   // the network's gauges as the user gave them, the ends first
    std::vector<std::string> gauge_stations;  // the names they are known by, empty for none
    std::vector<SnappedPoint> snapped;      // the ends and gauges --snap moved onto the centerline
    bool ground_metres = false;  // the network's distances in metres along the ground, not pixel sizes
};

struct FillFacts {
    bool pass_by_pass = false;  // the traced fill rather than the linear one
    std::int64_t filled = 0;    // river pixels that received a mean
    std::int64_t passes = 0;
};

struct PixelBox {
    int first_line = 0;
    int first_column = 0;
    int last_line = 0;
    int last_column = 0;
};

// box grown to hold the pixel; a box from the pixel alone when there is none yet.
void widen(std::optional<PixelBox>& box, int line, int column);

// "lines 3 to 9, columns 0 to 12".
std::string box_text(const PixelBox& box);
// A pixel as the options write it: "12,340".
std::string pixel_text(LineColumn p);

struct ResultFacts {
    std::int64_t unvalued_river = 0;       // river pixels that still hold no_value
    std::optional<PixelBox> unvalued_box;  // the smallest box holding them all
    std::optional<int> lowest_cm;          // over every pixel that holds a value
    std::optional<int> highest_cm;
};

// Gathers the facts of a result from the pixels that can hold a value, in any order.
class ResultTally {
public:
    // unvalued: told of every river pixel without a value as it is tallied, when given.
    explicit ResultTally(std::function<void(int line, int column)> unvalued = {}) : unvalued_(std::move(unvalued)) {}
    void river_pixel(int line, int column, int altitude_cm);
    void path_point(int altitude_cm);
    const ResultFacts& facts() const { return facts_; }

private:
    ResultFacts facts_;
    std::function<void(int line, int column)> unvalued_;
};

// Only the river pixels and the path's points can hold a value after a run, so only they are read.
// path_points: the path points reached; unvalued: as for ResultTally.
ResultFacts result_facts(Grid<const unsigned char> mask, Grid<const int> altitude, const Path& path, int path_points,
                         std::function<void(int line, int column)> unvalued = {});

}  // namespace talvane

#endif
