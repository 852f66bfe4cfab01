// Ends and gauges a little off the centerline, as stations on a bank are: moved to the nearest
// centerline pixel the walk reaches within --snap, or refused with where that pixel lies.
#ifndef TALVANE_BATCH_SNAPPING_H
#define TALVANE_BATCH_SNAPPING_H

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "georeference.h"
#include "network_types.h"

namespace talvane {

// "500000,0": a point as the user writes one.
std::string coordinates_text(MapPoint point);

// Distances between pixel centres: in metres along the ground on a grid in longitude and latitude
// (ground), in map units on another georeferenced grid, else in pixels; and pixels for messages.
class PixelSpacing {
public:
    PixelSpacing() = default;
    explicit PixelSpacing(const std::optional<Georeference>& grid, std::shared_ptr<const GroundSteps> ground = {});
    double between(LineColumn a, LineColumn b) const;
    // "2.00 pixels", "14.14 map units", "25.31 m".
    std::string text(double distance) const;
    // None but on a grid in longitude and latitude.
    const GroundSteps* ground() const { return ground_.get(); }
    // "17,3"; for a point the user gave in map coordinates (given_in: their system, empty for the
    // mask's), with the pixel's centre in them, to find it on a map: "17,3 (centre 500030,5)",
    // "17,3 (centre 500030,5; 3.00027,0.00005 in EPSG:4326)".
    std::string pixel_text(LineColumn p, const std::optional<std::string>& given_in) const;

private:
    double x_per_column_ = 1.0, x_per_line_ = 0.0, y_per_column_ = 0.0, y_per_line_ = 1.0;
    bool map_units_ = false;
    std::shared_ptr<const GroundSteps> ground_;
    std::optional<Georeference> grid_;
};

// A point moved onto the centerline: gauge 0 is the start, 1 the end, then the others.
struct SnappedPoint {
    int gauge = 0;
    std::string name;  // as the user gave it: "--start 3,4", "'g.csv' line 2"
    LineColumn from;
    LineColumn to;
    double distance = 0.0;  // in the spacing's units
    std::string distance_text;
};

// The nearest of candidates to point, of those where take(k) holds; none when none does.
struct NearestPixel {
    LineColumn at;
    double distance = 0.0;
};
template <class Take>
std::optional<NearestPixel> nearest_pixel(std::span<const LineColumn> candidates, LineColumn point,
                                          const PixelSpacing& spacing, Take take)
{
    std::optional<NearestPixel> best;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!take(k))
            continue;
        const double d = spacing.between(candidates[k], point);
        if (!best || d < best->distance)
            best = NearestPixel{candidates[k], d};
    }
    return best;
}

// "; --snap 2.00 moves it there": the smallest --snap, to the hundredth, that takes a point that far.
std::string snap_hint(double distance);

// Moves the start, the end and the gauges that lie off every centerline pixel to the nearest one
// within snap (the start to any, the others to one the network reaches from the start over gaps of
// at most max_gap), and tells each move. Points farther off stay, for the walk to refuse.
// centerline: every centerline pixel in raster order.
std::vector<SnappedPoint> snap_gauges(std::span<const LineColumn> centerline, std::vector<Gauge>& gauges,
                                      const std::vector<std::string>& names, double snap, double max_gap,
                                      const PixelSpacing& spacing);

}  // namespace talvane

#endif
