/*
 * Turns the facts of a finished run into two reports: a JSON object for programs and lines of
 * plain text for people. report_json and summary read the same RunFacts and change nothing in it;
 * the small helpers above them build the pieces, and the network and the DEM have helpers of their
 * own. An optional fact that is missing becomes a null or a left-out key in the JSON, while in the
 * text its phrase is usually dropped. The two are written separately, so a new fact has to be
 * added to each.
 */
#include "report.h"

#include <cstdio>

#include "inputs.h"

namespace talvane {

namespace {

// Dividing by 100.0 and not 100 keeps the fraction: 1234 gives 12.34, where integer division would
// give 12.
double metres(int centimetres)
{
    return centimetres / 100.0;
}

// Runs snprintf twice: once without a buffer to learn the length, then into a string of just that
// size. The + 1 lets the terminating null fall on the string's own. The values go through C
// variable arguments, so each must match its conversion exactly, and a std::string has to be
// passed as c_str().
template <class... Values>
std::string formatted(const char* format, Values... values)
{
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// x and y are present even when the end has no map position; they are then null, so a reader can
// rely on the four keys.
nlohmann::ordered_json end_json(const EndFacts& end)
{
    nlohmann::ordered_json j = {{"line", end.pixel.line}, {"column", end.pixel.column}, {"x", nullptr}, {"y", nullptr}};
    if (end.map) {
        j["x"] = end.map->x;
        j["y"] = end.map->y;
    }
    return j;
}

// Ten significant digits keep millimetres on a projected coordinate in the millions, such as
// 4512345.125, and %g drops trailing zeros.
std::string end_text(const char* name, const EndFacts& end)
{
    std::string text = formatted("%s at line %d, column %d", name, end.pixel.line, end.pixel.column);
    if (end.map)
        text += formatted(" (x %.10g, y %.10g)", end.map->x, end.map->y);
    return text;
}

nlohmann::ordered_json place(LineColumn p)
{
    return {{"line", p.line}, {"column", p.column}};
}

// Both branches are made JSON values explicitly, because the conditional operator needs one common
// type.
nlohmann::ordered_json text_or_null(const std::string& text)
{
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

// Distances along the channel in pixel sizes, or metres on a grid in longitude and latitude.
nlohmann::ordered_json network_json(const NetworkFacts& n, const WalkFacts& walk)
{
    nlohmann::ordered_json j;
    // The unit is named just for metres; without this key the lengths and distances below are in
    // pixel sizes.
    if (walk.ground_metres)
        j["distance_unit"] = "m";
    j["route"] = {{"pixels", n.route_pixels}, {"length", n.route_length}};
    j["centerline_pixels_valued"] = {{"route", n.route_pixels}, {"branches", n.branch_pixels}};
    j["junctions"] = n.junctions;
    // Made an array before the loop, so that a network without branches reports [] and not null.
    // The other lists here are begun the same way.
    j["branches"] = nlohmann::ordered_json::array();
    for (const Branch& b : n.branches)
        j["branches"].push_back({{"id", b.id},
                                 {"junction", place(b.junction)},
                                 {"junction_distance", b.junction_distance},
                                 {"pixels", b.pixels},
                                 {"length", b.length}});
    j["arms"] = nlohmann::ordered_json::array();
    for (const Arm& a : n.arms)
        j["arms"].push_back({{"first_end", place(a.first_end)},
                             {"first_distance", a.first_distance},
                             {"second_end", place(a.second_end)},
                             {"second_distance", a.second_distance},
                             {"pixels", a.pixels},
                             {"length", a.length},
                             {"meets", {{"from", place(a.meets.from)}, {"to", place(a.meets.to)}, {"width", a.meets.width}}}});
    j["gaps_bridged"] = nlohmann::ordered_json::array();
    for (const GapBridged& g : n.gaps)
        j["gaps_bridged"].push_back({{"from", place(g.from)}, {"to", place(g.to)}, {"width", g.width}});
    j["staircase_pixels"] = n.staircase_pixels;
    j["pixels_beside_threads"] = n.beside_threads;
    j["gauges"] = nlohmann::ordered_json::array();
    // g.gauge is an index into both gauge_names and gauge_stations, so the two lists must run
    // parallel and have an entry for it. A gauge without a station name gets a null name here.
    for (const GaugePlace& g : n.gauges)
        j["gauges"].push_back({{"gauge", walk.gauge_names[static_cast<std::size_t>(g.gauge)]},
                               {"name", text_or_null(walk.gauge_stations[static_cast<std::size_t>(g.gauge)])},
                               {"line", g.at.line},
                               {"column", g.at.column},
                               {"branch", g.branch},
                               {"position", g.position},
                               {"distance", g.distance},
                               {"altitude_m", g.altitude_m}});
    // The count is reported whether or not there is a box; the box stays null until one is known.
    nlohmann::ordered_json unreached = {{"count", n.unreached_pixels}, {"bounding_box", nullptr}};
    if (const auto& box = n.unreached_box)
        unreached["bounding_box"] = {{"first_line", box->first.line},
                                     {"first_column", box->first.column},
                                     {"last_line", box->last.line},
                                     {"last_column", box->last.column}};
    j["unreached_centerline_pixels"] = unreached;
    return j;
}

}  // namespace

namespace {

// Optional parts are set to null first and overwritten when known. That keeps each key present
// and, as ordered_json writes keys in the order they were first added, also keeps its place in the
// output.
nlohmann::ordered_json dem_json(const DemFacts& d)
{
    nlohmann::ordered_json j;
    j["path"] = d.path;
    j["resampled_because"] = nullptr;
    if (d.resampled_because)
        j["resampled_because"] = *d.resampled_because;
    j["quantile"] = d.quantile;
    j["smoothing"] = d.smoothing;
    j["bump_m"] = d.bump_m;
    j["sampled_pixels"] = d.sampled;
    j["pixels_without_sample"] = d.without_sample;
    j["fit_rms_m"] = d.fit_rms_m;
    j["largest_adjustment"] = nullptr;
    // The position decides whether an adjustment is reported, not its size; without a position the
    // amount is left out as well.
    if (d.largest_adjustment_at)
        j["largest_adjustment"] = {{"m", d.largest_adjustment_m}, {"at", place(*d.largest_adjustment_at)}};
    j["lowered_stretches"] = nlohmann::ordered_json::array();
    for (const LoweredStretchFacts& s : d.lowered)
        j["lowered_stretches"].push_back({{"from", place(s.first)},
                                          {"to", place(s.last)},
                                          {"from_distance", s.first_distance},
                                          {"to_distance", s.last_distance},
                                          {"largest_m", s.largest_m}});
    j["gauges_contradicted"] = nlohmann::ordered_json::array();
    for (const GaugeAgainstDem& g : d.contradicted)
        j["gauges_contradicted"].push_back({{"gauge", g.gauge}, {"gauge_m", g.gauge_m}, {"dem_m", g.dem_m}});
    j["rem_quicklook"] = nullptr;
    if (d.rem_picture)
        j["rem_quicklook"] = {{"path", d.rem_picture->path}, {"bar_top_m", d.rem_picture->top_m},
                              {"labelled", d.rem_picture->labelled}};
    j["relief"] = nullptr;
    if (d.relief)
        j["relief"] = {{"rem_pixels", d.relief->rem_pixels},
                       {"depth_pixels", d.relief->depth_pixels},
                       {"river_pixels_dem_above_water", d.relief->dem_above_water}};
    return j;
}

std::string place_text(LineColumn p)
{
    return formatted("line %d, column %d", p.line, p.column);
}

// Builds one line on the fit, then an indented line for each lowered stretch, then lines on the
// relief picture and the relief when there are any. Each part ends its own line, so the caller
// appends the result as it is.
std::string dem_summary(const DemFacts& d)
{
    std::string text = "DEM " + d.path + (d.resampled_because ? " resampled onto the mask's grid" : "") + ": " +
                       counted(d.sampled, "centerline sample") +
                       formatted(", fit RMS %.3f m, largest adjustment %.2f m", d.fit_rms_m, d.largest_adjustment_m);
    // The stretches are listed under this count, each beginning with its own line break; the break
    // after the loop therefore closes the last line, whether or not there were stretches.
    text += "; " + counted(static_cast<long long>(d.lowered.size()), "stretch", "stretches") +
            formatted(" lowered by more than %.2f m", d.bump_m);
    for (const LoweredStretchFacts& s : d.lowered)
        text += formatted("\n  lowered by up to %.2f m from ", s.largest_m) + place_text(s.first) + " to " +
                place_text(s.last);
    text += "\n";
    if (d.rem_picture)
        text += "relief picture " + d.rem_picture->path + formatted(": colour bar from 0.00 m to %.2f m\n", d.rem_picture->top_m);
    // The number of depth pixels is not given here; it is found in the JSON alone.
    if (d.relief)
        text += counted(d.relief->rem_pixels, "pixel") + " with a height above the river; " +
                counted(d.relief->dem_above_water, "river pixel") + " whose DEM lies above the water\n";
    return text;
}

}  // namespace

// The order of the assignments is the order of the keys in the output, so moving one changes the
// report's layout. network, centerline_drawn and dem are left out when the run had none, while the
// other optional top-level entries are null.
nlohmann::ordered_json report_json(const RunFacts& f)
{
    nlohmann::ordered_json j;
    j["output"] = nullptr;  // a caller's own result raster has no path
    if (!f.output_path.empty())
        j["output"] = f.output_path;
    j["output_descriptor"] = nullptr;
    if (!f.output_descriptor_path.empty())
        j["output_descriptor"] = f.output_descriptor_path;
    j["output_type"] = text_or_null(f.output_type);
    j["start"] = end_json(f.start);
    j["end"] = nullptr;
    if (f.end)
        j["end"] = end_json(*f.end);
    // Stays an empty array when no point had to be moved. The distance is given as a value here,
    // whereas the text uses the ready-made distance_text.
    j["snapped"] = nlohmann::ordered_json::array();
    for (const SnappedPoint& s : f.walk.snapped)
        j["snapped"].push_back({{"point", s.name}, {"from", place(s.from)}, {"to", place(s.to)}, {"distance", s.distance}});
    j["raster"] = {{"lines", f.lines}, {"columns", f.columns}};
    j["centerline_pixels"] = f.walk.centerline_pixels;
    j["path_length"] = f.walk.path_length;
    j["dead_end"] = nullptr;
    if (f.walk.dead_end)
        j["dead_end"] = {{"line", f.walk.dead_end->line}, {"column", f.walk.dead_end->column}};
    j["forks"] = f.walk.shape.forks;
    j["staircase_corners"] = f.walk.shape.staircase_corners;
    if (f.walk.network)
        j["network"] = network_json(*f.walk.network, f.walk);
    j["fill"] = f.fill.pass_by_pass ? "pass by pass" : "linear";
    j["river_pixels_filled"] = f.fill.filled;
    // Same shape as the unreached centerline pixels of the network: a count, and a box that is
    // null when there is none.
    nlohmann::ordered_json unvalued = {{"count", f.result.unvalued_river}, {"bounding_box", nullptr}};
    if (const auto& box = f.result.unvalued_box)
        unvalued["bounding_box"] = {{"first_line", box->first_line},
                                    {"first_column", box->first_column},
                                    {"last_line", box->last_line},
                                    {"last_column", box->last_column}};
    j["river_pixels_without_value"] = unvalued;
    j["passes"] = f.fill.passes;
    j["altitude_range_m"] = nullptr;
    // Testing lowest_cm stands for both, so highest_cm must be set whenever lowest_cm is. The
    // values are turned into metres whatever the output type: 1234 is reported as 12.34.
    if (f.result.lowest_cm)
        j["altitude_range_m"] = {{"lowest", metres(*f.result.lowest_cm)}, {"highest", metres(*f.result.highest_cm)}};
    if (f.drawn) {
        j["centerline_drawn"] = {{"route_pixels", f.drawn->route_pixels},
                                 {"tributary_pixels", f.drawn->tributary_pixels}};
    }
    if (f.dem)
        j["dem"] = dem_json(*f.dem);
    j["quicklook"] = nullptr;
    if (f.quicklook) {
        // The picture can exist without a world file or a colour bar, so those entries begin as
        // null and are filled in one by one.
        j["quicklook"] = {{"path", f.quicklook->path},
                          {"world_file", nullptr},
                          {"bar_lowest_m", nullptr},
                          {"bar_highest_m", nullptr}};
        if (!f.quicklook->world_file_path.empty())
            j["quicklook"]["world_file"] = f.quicklook->world_file_path;
        if (const auto& bar = f.quicklook->bar) {
            j["quicklook"]["bar_lowest_m"] = bar->lowest_m;
            j["quicklook"]["bar_highest_m"] = bar->highest_m;
        }
    }
    j["wall_time_s"] = f.wall_time_s;
    // Warnings appear in the JSON but not in the summary, so a caller who shows just the text has
    // to print them separately.
    j["warnings"] = f.warnings;
    return j;
}

// Builds the text in the order a reader follows the run: raster and walk, network, fill,
// altitudes, DEM, ends, pictures and files written. Optional parts bring their own line breaks, so
// one can be absent without leaving a blank line.
std::string summary(const RunFacts& f)
{
    std::string text = formatted("%d lines x %d columns; centerline ", f.lines, f.columns) +
                       counted(f.walk.centerline_pixels, "pixel") + ", path " + counted(f.walk.path_length, "point") +
                       "\n";
    if (f.walk.dead_end)
        text += formatted("the walk stopped at a dead end at line %d, column %d\n", f.walk.dead_end->line,
                          f.walk.dead_end->column);
    // The casts make the arguments match %lld whatever integer type the counts have; variable
    // arguments are not converted to fit the format.
    text += formatted("forks %lld, staircase corners %lld\n", static_cast<long long>(f.walk.shape.forks),
                      static_cast<long long>(f.walk.shape.staircase_corners));
    // One long line. The unit is chosen by picking the whole format string, each taking the one
    // length: 1530.5 gives ", 1530.50 m long; " on a ground in metres and ", 1530.50 pixel sizes
    // long; " otherwise.
    if (const auto& n = f.walk.network)
        text += "network route " + counted(n->route_pixels, "pixel") +
                formatted(f.walk.ground_metres ? ", %.2f m long; " : ", %.2f pixel sizes long; ", n->route_length) +
                counted(static_cast<long long>(n->branches.size()), "branch", "branches") + " of " +
                counted(n->branch_pixels, "pixel") + " from " + counted(n->junctions, "junction") + "; " +
                counted(static_cast<long long>(n->arms.size()), "arm") + " between two junctions; " +
                counted(static_cast<long long>(n->gaps.size()), "gap") + " bridged; " +
                counted(n->staircase_pixels, "staircase pixel") + " taken in; " +
                counted(n->beside_threads, "pixel") + " beside the threads of thick lines; " +
                counted(static_cast<long long>(n->gauges.size()), "gauge") + "\n";
    // Gauges with a station name get a line each; the others are merely part of the count above.
    if (const auto& n = f.walk.network)
        for (const GaugePlace& g : n->gauges)
            if (const std::string& station = f.walk.gauge_stations[static_cast<std::size_t>(g.gauge)]; !station.empty())
                text += "gauge '" + station + "' (" + f.walk.gauge_names[static_cast<std::size_t>(g.gauge)] +
                        formatted(") at line %d, column %d: ", g.at.line, g.at.column) +
                        formatted("%.2f m\n", g.altitude_m);
    // No line break yet: both branches below finish this line.
    text += "filled " + counted(f.fill.filled, "river pixel") + " in " + counted(f.fill.passes, "pass", "passes");
    // The box, not the count, chooses the wording, so it must be set whenever a river pixel lacks
    // a value; otherwise the text would say that every one has a value.
    if (const auto& box = f.result.unvalued_box)
        text += "; " + counted(f.result.unvalued_river, "river pixel") +
                formatted(" without a value, lines %d to %d, columns %d to %d\n", box->first_line, box->last_line,
                          box->first_column, box->last_column);
    else
        text += "; every river pixel has a value\n";
    if (f.result.lowest_cm)
        text += formatted("altitudes from %.2f m to %.2f m\n", metres(*f.result.lowest_cm),
                          metres(*f.result.highest_cm));
    // tributary_pixels holds one entry per tributary, so its size is the number of tributaries and
    // not of pixels; the JSON gives the entries themselves.
    if (f.drawn)
        text += "centerline drawn from the mask: route " + counted(f.drawn->route_pixels, "pixel") + ", " +
                counted(static_cast<long long>(f.drawn->tributary_pixels.size()), "tributary", "tributaries") + "\n";
    if (f.dem)
        text += dem_summary(*f.dem);
    // The start of the walk is called the lower end and its end the upper end. Without an end the
    // line closes after the first.
    text += end_text("lower end", f.start);
    if (f.end)
        text += "; " + end_text("upper end", *f.end);
    text += "\n";
    for (const SnappedPoint& s : f.walk.snapped)
        text += s.name + " moved " + s.distance_text + formatted(" onto the centerline at line %d, column %d\n",
                                                                 s.to.line, s.to.column);
    // Put together piece by piece on one line, with the world file and the colour bar's range
    // added when present; the line break comes last.
    if (f.quicklook) {
        text += "quicklook " + f.quicklook->path;
        if (!f.quicklook->world_file_path.empty())
            text += " and its world file " + f.quicklook->world_file_path;
        if (const auto& bar = f.quicklook->bar)
            text += formatted(": colour bar from %.2f m to %.2f m", bar->lowest_m, bar->highest_m);
        text += "\n";
    }
    // With a descriptor file the line names both files and says nothing of the type. Without one,
    // Float32 is shown as metres and any other type as Int32 centimetres, so a further output type
    // needs its own wording here.
    if (f.output_descriptor_path.empty())
        text += formatted("wrote %s (%s) in %.2f s\n", f.output_path.c_str(),
                          f.output_type == "Float32" ? "Float32 metres" : "Int32 centimetres", f.wall_time_s);
    else
        text += formatted("wrote %s and %s in %.2f s\n", f.output_path.c_str(), f.output_descriptor_path.c_str(),
                          f.wall_time_s);
    return text;
}

}  // namespace talvane
