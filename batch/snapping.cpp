// Points moved onto the centerline, and how far.
#include "snapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "network_walk.h"

namespace talvane {

PixelSpacing::PixelSpacing(const std::optional<Georeference>& grid, std::shared_ptr<const GroundSteps> ground)
    : ground_(std::move(ground)), grid_(grid)
{
    // Without a geotransform the defaults stay, one unit per column and per line, so distances
    // count pixels.
    if (!grid || !grid->geotransform)
        return;
    const std::array<double, 6>& g = *grid->geotransform;
    // The origin, g[0] and g[3], is left out: only differences between pixels are measured, and it
    // cancels out.
    x_per_column_ = g[1];
    x_per_line_ = g[2];
    y_per_column_ = g[4];
    y_per_line_ = g[5];
    map_units_ = true;
}

double PixelSpacing::between(LineColumn a, LineColumn b) const
{
    // Ground distances go before map units, here and in text(), so that a number and its unit
    // agree.
    if (ground_)
        return ground_->between(a, b);
    const double columns = a.column - b.column;
    const double lines = a.line - b.line;
    // The cross terms keep distances right on a rotated grid. With square pixels of 10 units, one
    // step diagonally is hypot(10, 10), about 14.14.
    return std::hypot(columns * x_per_column_ + lines * x_per_line_, columns * y_per_column_ + lines * y_per_line_);
}

std::string PixelSpacing::text(double distance) const
{
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", distance);
    if (ground_)
        return std::string(text) + " m";
    return std::string(text) + (map_units_ ? " map units" : distance == 1.0 ? " pixel" : " pixels");
}

std::string coordinates_text(MapPoint point)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g,%.10g", point.x, point.y);
    return text;
}

std::string PixelSpacing::pixel_text(LineColumn p, const std::optional<std::string>& given_in) const
{
    std::string text = std::to_string(p.line) + "," + std::to_string(p.column);
    const std::optional<MapPoint> centre = grid_ ? pixel_centre(*grid_, p.line, p.column) : std::nullopt;
    // A point given as line and column has no given_in and gets the bare position.
    if (!given_in || !centre)
        return text;
    text += " (centre " + coordinates_text(*centre);
    // An empty system is the mask's own, which the centre is already in; a centre that cannot be
    // converted just lacks the second pair.
    if (!given_in->empty())
        if (const std::optional<MapPoint> theirs = point_in_crs(*grid_, *centre, *given_in))
            text += "; " + coordinates_text(*theirs) + " in " + *given_in;
    return text + ")";
}

std::string snap_hint(double distance)
{
    char text[48];
    // Rounded up, as snap_gauges refuses a distance above snap: for 14.1421 the hint says 14.15,
    // where 14.14 would still fall short.
    std::snprintf(text, sizeof text, "%.2f", std::ceil(distance * 100.0) / 100.0);
    return std::string("; --snap ") + text + " moves it there";
}

// Needs names in the order of gauges, and at least the start among them.
std::vector<SnappedPoint> snap_gauges(std::span<const LineColumn> centerline, std::vector<Gauge>& gauges,
                                      const std::vector<std::string>& names, double snap, double max_gap,
                                      const PixelSpacing& spacing)
{
    std::vector<SnappedPoint> moved;
    if (snap <= 0.0 || centerline.empty())
        return moved;
    const auto on_centerline = [&](LineColumn p) {
        // The binary search relies on centerline being in raster order.
        return std::binary_search(centerline.begin(), centerline.end(), p);
    };
    const auto move = [&](std::size_t g, const std::optional<NearestPixel>& nearest) {
        if (!nearest || nearest->distance > snap)
            return;
        // Recorded before the gauge is overwritten, so that the move keeps where the point came
        // from.
        moved.push_back({static_cast<int>(g), names[g], gauges[g].at, nearest->at, nearest->distance,
                         spacing.text(nearest->distance)});
        gauges[g].at = nearest->at;
    };
    // The start is settled first, since what the network reaches is counted from it.
    if (!on_centerline(gauges[0].at))
        move(0, nearest_pixel(centerline, gauges[0].at, spacing, [](std::size_t) { return true; }));
    if (!on_centerline(gauges[0].at))
        return moved;  // the walk cannot start: it says where the start might lie
    std::optional<std::vector<bool>> reached;
    for (std::size_t g = 1; g < gauges.size(); ++g) {
        if (on_centerline(gauges[g].at))
            continue;
        // Worked out once, for the first gauge found off the centerline, and not at all when none
        // is.
        if (!reached)
            reached = reached_from(centerline, gauges[0].at, max_gap);
        // A nearer pixel that the start does not reach is passed over for a farther one that it
        // does.
        move(g, nearest_pixel(centerline, gauges[g].at, spacing, [&](std::size_t k) { return (*reached)[k]; }));
    }
    return moved;
}

}  // namespace talvane
