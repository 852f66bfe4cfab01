// Walking the centerline network for a batch run, and what the user reads about it.
#include "network_stage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <variant>

#include "errors.h"
#include "facts.h"
#include "number_text.h"

namespace talvane {

namespace {

std::string pixels_text(double distance)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", distance);
    return std::string(text) + (distance == 1.0 ? " pixel" : " pixels");
}

// Whole centimetres as metres, exactly: -1234 gives "-12.34".
std::string centimetres_as_metres(int centimetres)
{
    // Widened before the absolute value is taken, as the lowest int has no positive counterpart in
    // an int.
    const long long magnitude = std::llabs(static_cast<long long>(centimetres));
    char text[32];
    // The sign is written on its own because the quotient alone would lose it: -34 has 0 whole
    // metres, yet must read "-0.34".
    std::snprintf(text, sizeof text, "%s%lld.%02lld", centimetres < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

std::string metres_text(double metres)
{
    return shortest_text(metres) + " m";
}

std::string metres_to_the_centimetre(double metres)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f m", metres);
    return text;
}

// A --max-gap that bridges a gap of this width, in hundredths of a pixel.
std::string bridging(double width)
{
    char text[32];
    // Rounded up, not to the nearest: a width of 2.232 gives 223.2, then 224, so "2.24"; "2.23"
    // would fall short of the gap and leave it open.
    std::snprintf(text, sizeof text, "%.2f", std::ceil(width * 100.0) / 100.0);
    return text;
}

// Turns each kind of walk error into its message, with one overload for each alternative
// std::visit may pass. The errors' gauge numbers index the network's gauges directly: 0 is the
// start, 1 the end, the others follow. It holds only a reference to the inputs, so it must not
// outlive them.
class ErrorText {
public:
    ErrorText(const NetworkInputs& network) : network_(network) {}

    std::string operator()(const GaugeOffNetwork& e) const
    {
        std::string text = "the gauge " + name(e.gauge) + " does not lie on a centerline pixel that the network "
                                                          "reaches";
        if (e.on_unreached_centerline)
            text += " (its pixel is cut off from the start" + gap_hint() + ")";
        // Without a nearest pixel there is nothing to measure or name, so this return must come
        // before e.nearest is dereferenced below.
        if (!e.nearest)
            return text + ": the centerline holds no pixel";
        // A point on a piece of the centerline that nothing reaches is not moved: --max-gap joins it.
        const double distance = network_.spacing.between(gauge(e.gauge).at, *e.nearest);
        return text + ": the nearest one is " + place(e.gauge, *e.nearest) + ", " + network_.spacing.text(distance) +
               " away" +
               (e.on_unreached_centerline ? "" : snap_hint(distance)) +
               (network_.centerline_drawn ? "; the centerline drawn from the mask runs through the ends and the "
                                            "tributaries given: a gauge on another channel needs --tributary-xy X,Y "
                                            "(or --tributary) at that channel's upper end"
                                          : "");
    }
    std::string operator()(const EndUnreachable& e) const
    {
        // Gauge 1 is the end of the route. The gap is given in pixels, the unit --max-gap takes,
        // even where the map has units of its own.
        return "no route reaches the end " + name(1) +
               (network_.max_gap > 0.0 ? " over gaps of at most " + pixels_text(network_.max_gap)
                                       : std::string(" with no gap bridged")) +
               ": the reachable point nearest to it is " + place(1, e.nearest_reached) + ", " +
               pixels_text(e.distance_to_end) + " away, and a gap of " + pixels_text(e.gap_width) +
               " parts it from the rest of the centerline; --max-gap " + bridging(e.gap_width) + " bridges it";
    }
    std::string operator()(const AltitudeDecreases& e) const
    {
        return "the water falls going upstream, from " + anchor(e.lower_gauge, e.lower_at, e.lower_altitude_m) +
               " to " + anchor(e.upper_gauge, e.upper_at, e.upper_altitude_m) +
               "; give --allow-decrease if it truly does";
    }
    std::string operator()(const GaugesCoincide& e) const
    {
        return "the gauges " + name(e.first) + " and " + name(e.second) + " lie on the same pixel";
    }
    std::string operator()(const GaugeAltitudeOutOfRange& e) const
    {
        return "the gauge " + name(e.gauge) + ": " + metres_text(gauge(e.gauge).altitude_m) +
               " is beyond the range of the result in centimetres";
    }

private:
    // A gauge's altitude as the user gave it; a junction's, reached by the steps, to the centimetre.
    std::string anchor(std::optional<int> gauge, LineColumn at, double altitude_m) const
    {
        return gauge ? name(*gauge) + " at " + metres_text(altitude_m)
                     : "the junction at " + pixel_text(at) + " at " + metres_to_the_centimetre(altitude_m);
    }
    const Gauge& gauge(int g) const { return network_.gauges[static_cast<std::size_t>(g)].gauge; }
    // A pixel near gauge g, in map coordinates too where g was given in them.
    std::string place(int g, LineColumn p) const
    {
        return network_.spacing.pixel_text(p, network_.gauges[static_cast<std::size_t>(g)].given_in());
    }
    std::string name(int g) const { return network_.gauges[static_cast<std::size_t>(g)].label(); }
    std::string gap_hint() const
    {
        return network_.max_gap > 0.0 ? " over gaps of at most " + pixels_text(network_.max_gap) : "; see --max-gap";
    }

    const NetworkInputs& network_;
};

// No filled pixel lies farther along the channel than the farthest centerline pixel.
void check_chainage_range(const NetworkWalk& walk, const WholeChainage& whole, const PixelSpacing& spacing)
{
    double farthest = 0.0;
    for (const NetworkPixel& pixel : walk.pixels)
        if (pixel.altitude_cm)
            farthest = std::max(farthest, pixel.distance);
    const auto most = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // Compared as doubles, since a value beyond 2147483647 could not be held in the 32-bit integer
    // to begin with. The rounding comes first, so 2147483647.4 still passes.
    if (std::round(farthest * whole.per_pixel) > most) {
        char limit[32];
        // Rounded down so that the figure quoted does itself fit: at 30 units per pixel the limit
        // is 71582788.233..., shown as 71582788.23.
        std::snprintf(limit, sizeof limit, "%.2f", std::floor(most / whole.per_pixel * 100.0) / 100.0);
        const bool metres = spacing.ground() != nullptr;
        throw InputError("--chainage: the channel runs " + (metres ? spacing.text(farthest) : pixels_text(farthest)) +
                         " from the start, beyond the " + limit + (metres ? " m" : " pixel sizes") + " that its " +
                         whole.unit + " in 32-bit integers can hold");
    }
}

// A CSV field as it is, or quoted when it holds what would end or split it.
std::string csv_field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    // The field is wrapped in quotes and each quote inside it is doubled, so Weir "A" becomes
    // "Weir ""A""".
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

// An error value from the walk ends as an InputError and a failed allocation as a MemoryError,
// while pixels the walk could not reach bring only a warning. The result refers to centerline
// pixels by index, so it has meaning only beside the same span.
NetworkWalk walk_the_network(std::span<const LineColumn> centerline, const NetworkInputs& network, RunContext& run)
{
    // The first two gauges are passed apart as start and end, so the list must hold at least two.
    // The rest keep their order, which lets the walk's gauge numbers find their names again.
    std::vector<Gauge> others;
    for (std::size_t g = 2; g < network.gauges.size(); ++g)
        others.push_back(network.gauges[g].gauge);
    std::variant<NetworkWalk, NetworkWalkError> outcome;
    try {
        outcome = walk_network({centerline, network.gauges[0].gauge, network.gauges[1].gauge, others,
                                network.max_gap, network.interpolation, network.allow_decrease,
                                [&run] { run.stop_if_asked(); },
                                [&run](double fraction) { run.progress.advance(fraction); },
                                network.spacing.ground()});
    } catch (const std::bad_alloc&) {
        throw MemoryError("not enough memory for the network walk over " +
                          counted(static_cast<long long>(centerline.size()), "centerline pixel"));
    }
    if (auto* error = std::get_if<NetworkWalkError>(&outcome))
        throw InputError(std::visit(ErrorText(network), *error));
    NetworkWalk walk = std::move(std::get<NetworkWalk>(outcome));
    if (network.whole_chainage)
        check_chainage_range(walk, *network.whole_chainage, network.spacing);
    if (const auto& box = walk.facts.unreached_box)
        run.warn(counted(walk.facts.unreached_pixels, "centerline pixel") + " in " +
                 box_text({box->first.line, box->first.column, box->last.line, box->last.column}) +
                 (walk.facts.unreached_pixels == 1 ? " is" : " are") +
                 " cut off from the route and take no part" +
                 (network.max_gap > 0.0 ? "" : "; --max-gap bridges gaps in the centerline"));
    return walk;
}

// Flood-fills each connected stretch of centerline pixels outside the river mask and collects its
// shores, the pixels that touch centerline inside the river. A line that merely runs out onto land
// meets the river at one place and is passed over. Nothing but warnings comes of this; no level is
// changed.
void tell_of_lines_over_land(const CompactRiver& river, const RunInputs& inputs, RunContext& run)
{
    // A pixel the river does not hold counts as having no flags. The search below also asks for
    // neighbours off the grid, such as line -1 above the top row, so index_of must answer absent
    // for those.
    const auto flag_at = [&](int line, int column) {
        const std::size_t k = river.index_of(line, column);
        return k == CompactRiver::absent ? std::uint8_t{0} : river.flags()[k];
    };
    const auto over_land = [&](int line, int column) {
        return (flag_at(line, column) & (CompactRiver::centerline | CompactRiver::river)) == CompactRiver::centerline;
    };
    const auto in_river = [&](int line, int column) {
        const std::uint8_t both = CompactRiver::centerline | CompactRiver::river;
        return (flag_at(line, column) & both) == both;
    };
    // Shared by all stretches, so a pixel joins one stretch only and no stretch is reported twice.
    std::set<std::pair<int, int>> seen;
    for (const CompactRiver::Position p : river.centerline_pixels()) {
        const int line = static_cast<int>(p / static_cast<CompactRiver::Position>(river.columns()));
        const int column = static_cast<int>(p % static_cast<CompactRiver::Position>(river.columns()));
        // The land test comes first, so seen holds land pixels alone; a failed insert means an
        // earlier stretch already took this pixel.
        if (!over_land(line, column) || !seen.insert({line, column}).second)
            continue;
        // The stretch of centerline over land this pixel is on, and its pixels beside the river's centerline.
        std::vector<LineColumn> stretch{{line, column}}, shores;
        // The stretch serves as its own queue: pixels found are appended and visited later in this
        // loop. It goes by index and copies the pixel, because push_back may move the storage and
        // leave iterators and references dangling.
        for (std::size_t k = 0; k < stretch.size(); ++k) {
            const LineColumn at = stretch[k];
            bool shore = false;
            for (int dl = -1; dl <= 1; ++dl)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int l = at.line + dl, c = at.column + dc;
                    // A pixel is marked when it is queued, not when it is visited, so two
                    // neighbours cannot both queue it. The centre of the window (dl and dc both 0)
                    // is marked already.
                    if (over_land(l, c) && seen.insert({l, c}).second)
                        stretch.push_back({l, c});
                    shore = shore || in_river(l, c);
                }
            if (shore)
                shores.push_back(at);
        }
        // Sorting puts the two shores to compare at front and back. Shores at (10, 4) and (10, 9)
        // differ by 5 columns and count as two places; (10, 4) and (11, 5) differ by 1 each way
        // and count as one.
        std::sort(shores.begin(), shores.end());
        // A line that leaves the river and comes back meets its centerline at two places apart.
        if (stretch.size() <= 2 || shores.size() < 2 ||
            std::max(std::abs(shores.front().line - shores.back().line),
                     std::abs(shores.front().column - shores.back().column)) < 2)
            continue;
        const PixelSpacing& spacing = inputs.spacing;
        run.warn("the lines of '" + inputs.centerline_path + "' cross " +
                 counted(static_cast<long long>(stretch.size()), "pixel") + " that the mask '" + inputs.mask_path +
                 "' shows as land, from " + spacing.pixel_text(shores.front(), "") + " to " +
                 spacing.pixel_text(shores.back(), "") + ", " +
                 spacing.text(spacing.between(shores.front(), shores.back())) +
                 " apart (a bridge deck or a dam masked out?): the walk carries the levels along the line across "
                 "them, and the result gives those centerline pixels their levels");
    }
}

void write_profile(std::FILE* out, std::span<const LineColumn> centerline, const NetworkWalk& walk,
                   const RunInputs& inputs, const DemLevels* dem)
{
    const std::optional<Georeference>& grid = inputs.grid;
    // Pixel (0, 0) stands for the whole grid: the rows below dereference each pixel's centre
    // without a check, so one answer must hold for them all.
    const bool mapped = grid && pixel_centre(*grid, 0, 0).has_value();
    std::fputs(mapped ? "branch,line,column,x,y,distance,distance_m,altitude_m,gauge,gauge_name"
                      : "branch,line,column,distance,distance_m,altitude_m,gauge,gauge_name",
               out);
    std::fputs(dem != nullptr ? ",dem_m,level_m\n" : "\n", out);
    // An empty field where the DEM gave no sample.
    const auto field = [](double metres) { return std::isnan(metres) ? std::string() : shortest_text(metres); };
    std::map<LineColumn, std::string> stations;
    for (const GaugePlace& g : walk.facts.gauges)
        stations[g.at] = csv_field(inputs.network->gauges[static_cast<std::size_t>(g.gauge)].station);
    for (const int p : walk.profile) {
        // One index serves walk.pixels, the centerline and the DEM's levels, so all three must
        // come from the same centerline in the same order.
        const NetworkPixel& pixel = walk.pixels[static_cast<std::size_t>(p)];
        const LineColumn at = centerline[static_cast<std::size_t>(p)];
        // Carries its own trailing comma, so that x and y vanish together with their header
        // columns when the grid gives no coordinates.
        std::string xy;
        if (mapped) {
            const MapPoint centre = *pixel_centre(*grid, at.line, at.column);
            xy = shortest_text(centre.x) + "," + shortest_text(centre.y) + ",";
        }
        const auto station = pixel.gauge ? stations.find(at) : stations.end();
        std::string levels;
        if (dem != nullptr)
            for (const std::vector<double>* column : {&dem->sample_m, &dem->level_m}) {
                levels += ',';
                levels += field((*column)[static_cast<std::size_t>(p)]);
            }
        // Every pixel in the profile must have an altitude, as it is dereferenced unchecked. The
        // distance is written twice: 14.5 with a pixel side of 10 gives 14.5 and 145.
        std::fprintf(out, "%d,%d,%d,%s%s,%s,%s,%d,%s%s\n", pixel.branch, at.line, at.column, xy.c_str(),
                     shortest_text(pixel.distance).c_str(),
                     shortest_text(pixel.distance * inputs.pixel_side).c_str(),
                     centimetres_as_metres(*pixel.altitude_cm).c_str(), pixel.gauge ? 1 : 0,
                     station != stations.end() ? station->second.c_str() : "", levels.c_str());
    }
}

}  // namespace talvane
