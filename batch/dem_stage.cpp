// The mask read whole, the centerline drawn from it, the DEM's levels put on the walked network,
// and the relief written from the filled result.
#include "dem_stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "cross_sections.h"
#include "distance_transform.h"
#include "errors.h"
#include "facts.h"
#include "line_layers.h"
#include "network_levels.h"
#include "number_text.h"
#include "picture.h"
#include "relief.h"
#include "unfollowed_branches.h"
#include "result_values.h"

namespace talvane {

namespace {

// Binary search, so pixels must be sorted in LineColumn's order and must hold p. For a p that is
// absent the result is the place where it would be inserted, which is another pixel's index or the
// size, and level_from_dem uses it as an index unchecked.
std::size_t pixel_index(const std::vector<LineColumn>& pixels, LineColumn p)
{
    return static_cast<std::size_t>(std::lower_bound(pixels.begin(), pixels.end(), p) - pixels.begin());
}

// The river pixel nearest to point; none in a mask without river.
std::optional<NearestPixel> nearest_river_pixel(const Raster<unsigned char>& mask, LineColumn point,
                                                const PixelSpacing& spacing)
{
    std::optional<NearestPixel> best;
    for (int i = 0; i < mask.lines(); ++i)
        for (int j = 0; j < mask.columns(); ++j) {
            if (mask(i, j) == 0)
                continue;
            const double d = spacing.between({i, j}, point);
            // The strict comparison keeps the first of several pixels at the same distance, in
            // line order and then column order, so that the same mask always gives the same point.
            if (!best || d < best->distance)
                best = NearestPixel{{i, j}, d};
        }
    return best;
}

}  // namespace

void RasterSource::read(int first_line, int line_count, std::uint8_t* out)
{
    const std::size_t columns = static_cast<std::size_t>(raster_.columns());
    std::memcpy(out, raster_.cells().data() + static_cast<std::size_t>(first_line) * columns,
                static_cast<std::size_t>(line_count) * columns);
}

Raster<unsigned char> read_whole(LineSource& source)
{
    Raster<unsigned char> raster(source.lines(), source.columns());
    // At least one line, or a source that prefers 0 would keep the loop below from advancing.
    const int strip = std::max(1, source.preferred_strip_lines());
    const std::size_t columns = static_cast<std::size_t>(source.columns());
    // Each strip lands at its own place in the raster, and the last one is cut to what is left: 10
    // lines in strips of 4 are read as 4, 4 and 2.
    for (int first = 0; first < source.lines(); first += strip)
        source.read(first, std::min(strip, source.lines() - first),
                    raster.cells().data() + static_cast<std::size_t>(first) * columns);
    // Only a pixel of exactly 1 counts, as the river the fill reads.
    for (unsigned char& c : raster.cells())
        c = c == 1 ? 1 : 0;
    return raster;
}

// A branch of the mask that the drawn centerline does not follow takes, through the fill, the level
// where it leaves the channel followed, whatever the DEM says: a tributary forgotten, most often.
// Told when it holds more than 2 % of the river's pixels or runs more than 20 pixels beyond the
// channel; a smaller one is a bay or the flank of a bend.
void tell_of_unfollowed_branches(const Raster<unsigned char>& mask, Raster<float> bank,
                                 const DrawnCenterline& drawn, const RunInputs& inputs, RunContext& run)
{
    constexpr std::int64_t share_told = 50;  // more than one river pixel in 50
    constexpr int length_told = 20;
    std::int64_t river_pixels = 0;
    for (const unsigned char c : mask.cells())
        river_pixels += c != 0 ? 1 : 0;
    // The ends of the drawn lines: both ends of the route and the first pixel of each tributary. A
    // tributary can be empty, and front() may not be called on it then.
    std::vector<LineColumn> ends{drawn.lines.route.front(), drawn.lines.route.back()};
    for (const auto& tributary : drawn.lines.tributaries)
        if (!tributary.empty())
            ends.push_back(tributary.front());
    for (const UnfollowedBranch& b : unfollowed_branches(mask.view(), std::move(bank), drawn.raster.view(), ends)) {
        // Either measure is enough to be told, and a branch is passed over only when it is within
        // both. Multiplying keeps the share exact where an integer division would drop the
        // remainder: of 1000 river pixels, a branch of 20 gives 1000 and stays within the limit,
        // one of 21 gives 1050 and is told.
        if (b.pixels * share_told <= river_pixels && b.length <= length_told)
            continue;
        std::string where = "line " + std::to_string(b.leaves.line) + ", column " + std::to_string(b.leaves.column);
        // Map coordinates lead the text when the grid can give them, with the line and column in
        // brackets after; otherwise the line and column stand alone.
        if (const std::optional<MapPoint> at = inputs.grid ? pixel_centre(*inputs.grid, b.leaves.line, b.leaves.column)
                                                           : std::nullopt) {
            char map[96];
            std::snprintf(map, sizeof map, "x %.10g, y %.10g", at->x, at->y);
            where = map + (" (" + where + ")");
        }
        char share[32];
        std::snprintf(share, sizeof share, "%.1f %%", 100.0 * static_cast<double>(b.pixels) / static_cast<double>(river_pixels));
        run.warn("the centerline drawn from the mask '" + inputs.mask_path + "' does not follow the branch of its river "
                 "that leaves the channel at " + where + ": its " + counted(b.pixels, "river pixel") + " (" + share +
                 " of the river, " + std::to_string(b.length) + " pixels beyond the channel) take the level there "
                 "from the fill, not from the DEM; --tributary-xy X,Y (or --tributary LINE,COLUMN) at its upper end "
                 "draws it");
    }
}

DrawnCenterline draw_centerline(const Raster<unsigned char>& mask, const RunInputs& inputs, RunContext& run)
{
    run.stage("drawing the centerline");
    // Points are numbered from here on as 0 for the start, 1 for the end and 2 onwards for the
    // tributaries in the order given. The names in messages, the vector of points and the point
    // that derive_centerline reports as not linked all rely on this numbering. inputs.end must be
    // set, as it is read without a test.
    const LineColumn start{inputs.ends.start_line, inputs.ends.start_column};
    const LineColumn end{inputs.end->line, inputs.end->column};
    const auto name = [&](int point) {
        if (point == 0)
            return inputs.start_name;
        if (point == 1)
            return inputs.end_name;
        // Point 2 is tributary 0. The pixel is read from inputs and not from points, so a message
        // shows what the user gave even after the point was moved to the river.
        return "--tributary " + pixel_text(inputs.tributaries[static_cast<std::size_t>(point - 2)]);
    };
    // A tributary is named by its pixel, wherever it was given.
    const auto given_in = [&](std::size_t point) {
        return point == 0 ? inputs.start_given_in : point == 1 ? inputs.end_given_in : std::nullopt;
    };
    const PixelSpacing& spacing = inputs.spacing;
    std::vector<LineColumn> points{start, end};
    points.insert(points.end(), inputs.tributaries.begin(), inputs.tributaries.end());
    // A point on the bank is drawn from the nearest river pixel within --snap; the walk then moves
    // the ends onto the line drawn, and tells how far.
    for (std::size_t k = 0; k < points.size(); ++k) {
        // A point already on the river stays where it is; the search over the whole mask runs only
        // for the others.
        if (mask(points[k].line, points[k].column) != 0)
            continue;
        const std::optional<NearestPixel> nearest = nearest_river_pixel(mask, points[k], spacing);
        // The distance and --snap are compared directly, so both must be in the units of spacing.
        // There is no nearest pixel when the mask has no river, and the message below then leaves
        // that part out.
        if (nearest && nearest->distance <= inputs.snap) {
            points[k] = nearest->at;
            continue;
        }
        throw InputError(name(static_cast<int>(k)) + " is not a river pixel of the mask '" + inputs.mask_path +
                         "': a centerline drawn from the mask runs through river pixels only" +
                         (nearest ? "; the nearest one is " + spacing.pixel_text(nearest->at, given_in(k)) + ", " +
                                        spacing.text(nearest->distance) + " away" + snap_hint(nearest->distance)
                                  : std::string()));
    }
    // Taken from points, not from inputs, so that the tributaries moved to the river are the ones
    // drawn.
    const std::vector<LineColumn> tributaries(points.begin() + 2, points.end());
    // Computed once for two uses: derive_centerline only views it, then
    // tell_of_unfollowed_branches takes it over. It must not be read after that move.
    Raster<float> bank = distance_to_bank(mask.view());
    const auto drawn = derive_centerline(mask.view(), bank.view(), points[0], points[1], tributaries);
    // Tested before the lines are taken out of the variant below, since std::get throws when the
    // variant holds the other alternative.
    if (const auto* unlinked = std::get_if<PointNotLinked>(&drawn))
        throw InputError("no chain of river pixels links " + name(unlinked->point) + " to " + inputs.start_name +
                         " in the mask '" + inputs.mask_path + "': the centerline cannot be drawn between them (where "
                         "the mask parts the water, at a bridge or a dam it shows as land or where the river leaves "
                         "the raster and comes back, give a --centerline, whose gaps --max-gap bridges)");
    const DerivedCenterline& centerline = std::get<DerivedCenterline>(drawn);
    DrawnCenterline result{centerline_raster(centerline, mask.lines(), mask.columns()), centerline, {}};
    result.facts.route_pixels = static_cast<int>(centerline.route.size());
    // An empty tributary is counted too, as 0 pixels, so that the counts keep the positions of the
    // tributaries given.
    for (const auto& tributary : centerline.tributaries)
        result.facts.tributary_pixels.push_back(static_cast<int>(tributary.size()));
    tell_of_unfollowed_branches(mask, std::move(bank), result, inputs, run);
    return result;
}

// Values that stand for no data in DEMs whose files forgot to say so: read as ground, they put
// the water or the heights thousands of metres off wherever they lie.
void tell_of_unmarked_nodata(Grid<const float> dem, const std::string& path, bool file, RunContext& run)
{
    // Compared for exact equality below, which works because each of these numbers has an exact
    // float form. A NaN equals none of them, so pixels already marked as without value are not
    // counted.
    constexpr std::array<float, 5> unmarked = {-9999.0f, -32768.0f, -32767.0f, -99999.0f,
                                               std::numeric_limits<float>::lowest()};
    std::array<std::int64_t, unmarked.size()> counts{};
    for (int i = 0; i < dem.lines; ++i)
        for (int j = 0; j < dem.columns; ++j)
            for (std::size_t k = 0; k < unmarked.size(); ++k)
                counts[k] += dem(i, j) == unmarked[k] ? 1 : 0;
    // One warning for each value found, with its own count, as a DEM can hold several of them.
    for (std::size_t k = 0; k < unmarked.size(); ++k)
        if (counts[k] > 0)
            run.warn("the DEM '" + path + "' holds " + shortest_text(unmarked[k]) + " on " +
                     counted(counts[k], "pixel") + ", a value that stands for no data, but not as its nodata: they "
                     "count as ground there; " +
                     (file ? "give the file its nodata (gdal_edit.py -a_nodata " + shortest_text(unmarked[k]) + " '" +
                                 path + "')"
                           : std::string("give them as NaN")));
}

RunInputs inputs_for_walk(const RunInputs& inputs)
{
    RunInputs walk = inputs;
    // level_from_dem reads the altitudes to hold from the inputs it is given, so it needs the
    // settled inputs and not the ones returned here: with these it would hold every gauge at 0 m.
    for (NamedGauge& g : walk.network->gauges)
        g.gauge.altitude_m = 0.0;
    return walk;
}

namespace {

// Each valued pixel's level in whole centimetres, as the fill takes it.
int level_centimetres(double level_m, LineColumn at)
{
    // Rounded to the nearest centimetre: 12.346 m becomes 1235.
    const double centimetres = std::round(level_m * 100.0);
    // Written as a negated "less than" so that NaN is refused along with levels too large for 32
    // bits, about 21.4 million metres. It must come before the cast, which is undefined for a
    // double out of int's range. A level equal to no_value is refused too, as it would read as a
    // pixel without a level.
    if (!(std::abs(centimetres) < static_cast<double>(std::numeric_limits<std::int32_t>::max())) ||
        centimetres == static_cast<double>(no_value))
        throw InputError("the level fitted at " + pixel_text(at) + ", " + metres_text(level_m) +
                         ", is beyond the range of the result in centimetres");
    return static_cast<int>(centimetres);
}

// Takes its own copy because nth_element reorders it. values must not be empty. With an even count
// the upper of the two middle values is returned: 3 for 1, 2, 3, 4.
double median_of(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A route whose DEM falls from its start to its end was given upside down: the fit, which never
// lets the water fall going upstream, would flatten it to one level. The lowest and highest
// quarters of the route's samples compared, so that a bridge or a pool does not count.
void check_route_rises(const NetworkWalk& walk, const std::vector<double>& sample_m, const RunInputs& inputs)
{
    std::vector<double> route;
    for (const int p : walk.profile) {
        const auto k = static_cast<std::size_t>(p);
        // Tributaries are left out, as only the route runs from the start to the end. NaN samples
        // are left out because they have no order, which nth_element needs.
        if (walk.pixels[k].branch == route_branch && !std::isnan(sample_m[k]))
            route.push_back(sample_m[k]);
    }
    // Ten samples give quarters of two: the first two are compared with the last two. Fewer than
    // four samples give 0, and the route is then accepted unchecked, which also keeps median_of
    // from an empty vector.
    const auto quarter = static_cast<std::ptrdiff_t>(route.size() / 4);
    if (quarter == 0)
        return;
    const double lower = median_of({route.begin(), route.begin() + quarter});
    const double upper = median_of({route.end() - quarter, route.end()});
    // A fall of up to bump_m is let through as noise: with 0.5 m, a start at 12.3 m and an end at
    // 12.0 m pass, while a start at 12.6 m is refused.
    if (lower <= upper + inputs.dem->bump_m)
        return;
    throw InputError("the DEM '" + inputs.dem->path + "' falls from " + inputs.start_name + " to " +
                     inputs.end_name + " (its water at about " + metres_text(lower) + " near the start, " +
                     metres_text(upper) + " near the end): the start is the river's lower end, downstream; swap "
                     "the two");
}

}  // namespace

// Samples the DEM across the river at each centerline pixel, fits levels to the samples with the
// gauges held, and writes them back into the walked river. The walk's pixels, the river's
// altitudes, the path and both copies of the network's facts all carry these levels, so a change
// to one must be made to the others. walked.network and inputs.dem must be set.
DemLevels level_from_dem(WalkedRiver& walked, const Raster<unsigned char>& mask, Grid<const float> dem,
                         const RunInputs& inputs, DemFacts& facts, RunContext& run)
{
    run.stage("sampling the DEM");
    const DemInputs& d = *inputs.dem;
    NetworkWalk& walk = *walked.network;
    const std::vector<LineColumn>& pixels = walked.centerline_pixels;
    DemLevels levels;
    {
        // The block frees the raster of cross-sections, four bytes for each pixel of the mask,
        // before the fits begin; only the samples are needed after it.
        const Raster<std::int32_t> sections = assign_cross_sections(mask.view(), pixels);
        levels.sample_m = sample_cross_sections(sections.view(), dem, pixels.size(), d.quantile);
    }
    // With both ends held, the altitudes given set the levels there, and the DEM's direction is
    // not checked.
    if (!d.start_held || !d.end_held)
        check_route_rises(walk, levels.sample_m, inputs);
    // held and held_gauge grow together, so one index h finds both the pixel held and the name of
    // its gauge.
    std::vector<HeldPixel> held;
    std::vector<std::size_t> held_gauge;  // which gauge each holds
    for (const GaugePlace& place_of : walk.facts.gauges) {
        // Gauges 0 and 1 are the start and the end, which count only if their altitudes are to be
        // held. Every other gauge is held.
        if ((place_of.gauge == 0 && !d.start_held) || (place_of.gauge == 1 && !d.end_held))
            continue;
        const auto g = static_cast<std::size_t>(place_of.gauge);
        held.push_back({pixel_index(pixels, place_of.at), inputs.network->gauges[g].gauge.altitude_m});
        held_gauge.push_back(g);
    }
    const NetworkLevels fit = fit_network_levels({&walk, pixels, levels.sample_m, held, d.smoothing});
    levels.level_m = fit.level_m;
    if (!held.empty()) {
        // A second fit without any gauge shows what the DEM alone gives, since the first is
        // already drawn to the altitudes held. With nothing held the two fits would be the same,
        // so it is skipped.
        const NetworkLevels free = fit_network_levels({&walk, pixels, levels.sample_m, {}, d.smoothing});
        for (std::size_t h = 0; h < held.size(); ++h) {
            const double dem_m = free.level_m[held[h].pixel];
            // NaN means that the DEM alone gives no level there, so it contradicts nothing. With a
            // bump of 0.5 m, a gauge at 101.2 m against 100.4 m is reported, and against 100.9 m
            // it is not.
            if (std::isnan(dem_m) || std::abs(dem_m - held[h].level_m) <= d.bump_m)
                continue;
            const std::string& name = inputs.network->gauges[held_gauge[h]].name;
            facts.contradicted.push_back({name, held[h].level_m, dem_m});
            run.warn("the gauge " + name + " at " + metres_text(held[h].level_m) + " is contradicted by the DEM '" +
                     d.path + "', which gives " + metres_text(dem_m) + " there; the gauge is held");
        }
    }

    // The fitted levels become the walk's altitudes, on the river and along the path.
    const auto altitudes = walked.river.altitudes();
    // Both are filled in the order of the profile, so the positions that assess_fit returns are
    // positions in walk.profile and need profile_pixel to become centerline pixels.
    std::vector<double> sample_along, level_along;
    for (std::size_t k = 0; k < walk.profile.size(); ++k) {
        const auto p = static_cast<std::size_t>(walk.profile[k]);
        if (std::isnan(levels.level_m[p]))
            throw InputError("the DEM '" + d.path + "' holds no value under the river along the centerline, and no "
                             "altitude is given to hold: give --start-altitude and --end-altitude, or a DEM over "
                             "the river");
        const int centimetres = level_centimetres(levels.level_m[p], pixels[p]);
        // The walk, the river and the path take the same rounded value, so they agree to the
        // centimetre: 12.346 m is 1235 on the first two and 12.35 on the path. levels.level_m
        // keeps the unrounded level.
        walk.pixels[p].altitude_cm = centimetres;
        altitudes[walked.river.rank(walked.river.centerline_pixels()[p])] = centimetres;
        // The path's points are counted from 1, as result_facts reads them too, so position k of
        // the profile is point k + 1.
        walked.path.altitudes_m[k + 1] = centimetres / 100.0;
        sample_along.push_back(levels.sample_m[p]);
        level_along.push_back(levels.level_m[p]);
    }
    // The network's facts are held twice, in the walk and in the facts of the walked river. Both
    // must lose the altitudes that the walk was run with.
    for (NetworkFacts* network : {&walk.facts, &*walked.facts.network})
        for (GaugePlace& g : network->gauges)
            g.altitude_m = levels.level_m[pixel_index(pixels, g.at)];

    const FitQuality quality = assess_fit(sample_along, level_along, d.bump_m);
    facts.sampled = static_cast<std::int64_t>(quality.samples);
    facts.without_sample = static_cast<std::int64_t>(walk.profile.size() - quality.samples);
    if (facts.without_sample > 0) {
        // The box is dereferenced below without a test: without_sample above 0 means that at least
        // one profile pixel has a NaN sample, provided assess_fit counts exactly the others as
        // samples.
        std::optional<PixelBox> box;
        for (const int p : walk.profile)
            if (std::isnan(levels.sample_m[static_cast<std::size_t>(p)]))
                widen(box, pixels[static_cast<std::size_t>(p)].line, pixels[static_cast<std::size_t>(p)].column);
        run.warn(counted(facts.without_sample, "centerline pixel") + " in " + box_text(*box) +
                 (facts.without_sample == 1 ? " has" : " have") + " no sample: no river pixel of " +
                 (facts.without_sample == 1 ? "its cross-section" : "their cross-sections") +
                 " has a value in the DEM '" + d.path +
                 "', and the levels there come from the samples beside them along the channel");
    }
    facts.fit_rms_m = quality.rms_m;
    facts.largest_adjustment_m = quality.largest_adjustment_m;
    const auto profile_pixel = [&](std::size_t k) { return static_cast<std::size_t>(walk.profile[k]); };
    // Without any sample there is no largest adjustment, and largest_at would point to no pixel
    // that means something.
    if (quality.samples > 0)
        facts.largest_adjustment_at = pixels[profile_pixel(quality.largest_at)];
    // Each stretch is turned from its first and last profile positions into pixels and their
    // distances along the network.
    for (const LoweredStretch& s : quality.lowered)
        facts.lowered.push_back({pixels[profile_pixel(s.first)], pixels[profile_pixel(s.last)],
                                 walk.pixels[profile_pixel(s.first)].distance,
                                 walk.pixels[profile_pixel(s.last)].distance, s.largest_m});
    return levels;
}

void KeptResult::write(int first_line, int line_count, const std::int32_t* values)
{
    const std::size_t columns = static_cast<std::size_t>(kept_.columns());
    // The strip goes to its own lines in kept_, so strips may come in any order. kept_ must have
    // the size of the result.
    float* const kept = kept_.cells().data() + static_cast<std::size_t>(first_line) * columns;
    for (std::size_t k = 0; k < static_cast<std::size_t>(line_count) * columns; ++k)
        kept[k] = metres_of(values[k]);
    // The result itself receives the centimetres unchanged; only the kept copy is in metres.
    result_.write(first_line, line_count, values);
}

ReliefFacts write_relief(Raster<float>& surface, const Raster<unsigned char>& mask,
                         Grid<const float> dem, const WalkedRiver& walked, const DemLevels& levels,
                         const DemInputs& inputs, ReliefSinks sinks, RunContext& run)
{
    run.stage("relief");
    const int lines = mask.lines(), columns = mask.columns();
    // The picture is made from the relative elevation, so it needs the surface beyond the river
    // just as the raster does.
    const bool rem = sinks.rem != nullptr || sinks.rem_picture != nullptr;
    // Depth is written on river pixels only and needs no surface beyond them, so the work is
    // skipped when it alone is asked for. Otherwise surface is changed in place and no longer
    // holds just the result after this call.
    if (rem) {
        std::vector<LineColumn> points;
        std::vector<double> points_m;
        // points and points_m run in step along the profile. The levels are the unrounded ones of
        // the fit.
        for (const int p : walked.network->profile) {
            points.push_back(walked.centerline_pixels[static_cast<std::size_t>(p)]);
            points_m.push_back(levels.level_m[static_cast<std::size_t>(p)]);
        }
        carry_surface(surface.grid(), {mask.view(), dem, inputs.rem_reach, inputs.rem_surface,
                                       inputs.rem_nearest, points, points_m, inputs.rem_reach_by_line});
    }
    ReliefFacts facts;
    // The first sink that is set chooses the strip size for all of them, in the order elevation,
    // depth, picture. At least one must be set, since the pointer is used without a test.
    LineSink<float>* const first_sink =
        sinks.rem != nullptr ? sinks.rem : sinks.depth != nullptr ? sinks.depth : sinks.rem_picture;
    const int strip = std::max(1, std::min(lines, first_sink->preferred_strip_lines()));
    std::vector<float> heights, depth;
    for (int first = 0; first < lines; first += strip) {
        run.stop_if_asked();
        const int count = std::min(strip, lines - first);
        // Refilled with NaN for each strip, because the loops below skip pixels without a value
        // and would otherwise leave the heights of the strip before in them.
        heights.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(columns), no_height);
        depth.assign(heights.size(), no_height);
        for (int i = first; i < first + count; ++i)
            for (int j = 0; j < columns; ++j) {
                const float z = dem(i, j), water = surface(i, j);
                if (std::isnan(z) || std::isnan(water))
                    continue;
                const std::size_t k = static_cast<std::size_t>(i - first) * static_cast<std::size_t>(columns) +
                                      static_cast<std::size_t>(j);
                // Ground at 105.2 m over water at 103.0 m gives 2.2 m. On a river pixel with the
                // DEM at 101.5 m the height is -1.5 m and the depth 1.5 m.
                heights[k] = z - water;
                ++facts.rem_pixels;
                if (mask(i, j) != 0) {
                    depth[k] = water - z;
                    ++facts.depth_pixels;
                    // A DEM above the water gives a negative depth, which is written as it is and
                    // counted: 103.4 m against 103.0 m gives -0.4 m.
                    facts.dem_above_water += depth[k] < 0.0f ? 1 : 0;
                }
            }
        for (LineSink<float>* sink : {sinks.rem, sinks.rem_picture})
            if (sink != nullptr)
                sink->write(first, count, heights.data());
        if (sinks.depth != nullptr)
            sinks.depth->write(first, count, depth.data());
    }
    // Finished only once the last strip has gone to every sink.
    for (LineSink<float>* sink : {sinks.rem, sinks.depth, sinks.rem_picture})
        if (sink != nullptr)
            sink->finish();
    // The loop counts heights even when only the depth is written; the facts must not report an
    // elevation that went nowhere.
    if (!rem)
        facts.rem_pixels = 0;
    return facts;
}

void write_centerline(const Raster<unsigned char>& centerline, LineSink<std::int32_t>& sink)
{
    const int strip = std::max(1, sink.preferred_strip_lines());
    const std::size_t columns = static_cast<std::size_t>(centerline.columns());
    std::vector<std::int32_t> values;
    for (int first = 0; first < centerline.lines(); first += strip) {
        const int count = std::min(strip, centerline.lines() - first);
        const auto* from = centerline.cells().data() + static_cast<std::size_t>(first) * columns;
        // Copies the strip while widening each byte to the 32-bit value the sink takes.
        values.assign(from, from + static_cast<std::size_t>(count) * columns);
        sink.write(first, count, values.data());
    }
    sink.finish();
}

void write_centerline_layer(const DerivedCenterline& centerline, const Georeference& grid, const std::string& path,
                            const std::string& shown_name)
{
    std::vector<NamedLine> lines;
    const auto line_of = [&](std::string name, const std::vector<LineColumn>& pixels) {
        NamedLine line{std::move(name), {}};
        // The centre is dereferenced without a test, so grid must have a geotransform.
        for (const LineColumn p : pixels)
            line.points.push_back(*pixel_centre(grid, p.line, p.column));
        return line;
    };
    lines.push_back(line_of("route", centerline.route));
    // Numbered by position before empty ones are passed over, so the names keep matching the order
    // given: with the second of three empty, the layer holds "tributary 1" and "tributary 3".
    for (std::size_t t = 0; t < centerline.tributaries.size(); ++t)
        if (!centerline.tributaries[t].empty())
            lines.push_back(line_of("tributary " + std::to_string(t + 1), centerline.tributaries[t]));
    write_line_layer(path, grid.crs_wkt, lines, shown_name);
}

}  // namespace talvane
