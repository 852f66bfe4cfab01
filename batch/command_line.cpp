// The command line of talvane-batch.
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <tuple>

#include "errors.h"
#include "gdal_availability.h"
#include "inputs.h"
#include "machine.h"
#include "number_text.h"
#include "version.h"

namespace talvane {

namespace {

// A value not of its option's form: the command line cannot be read.
[[noreturn]] void refuse_value(const std::string& option, const std::string& token, const std::string& what)
{
    throw UsageError(option + ": '" + token + "' " + what);
}

// A value of its option's form that no result can come of: bad input, as a file's would be.
[[noreturn]] void refuse_input(const std::string& option, const std::string& token, const std::string& what)
{
    throw InputError(option + ": '" + token + "' " + what);
}

// Two kinds of refusal come out of one reader. The text is converted by read_metres, which also
// words what is wrong; this function only adds the option's name and picks the exception type, so
// that callers need no check of their own.
double parse_metres(const std::string& option, const std::string& token)
{
    double metres = 0.0;
    std::string what_is_wrong;
    if (!read_metres(token, metres, what_is_wrong)) {
        // Text that is a number but not acceptable as metres counts as bad input, an InputError;
        // text that is no number at all counts as a command line that cannot be read, a
        // UsageError. The same split runs through refuse_value and refuse_input.
        if (is_a_number(token))
            throw InputError(option + ": " + what_is_wrong);
        throw UsageError(option + ": " + what_is_wrong);
    }
    return metres;
}

// Two numbers separated by a comma, such as "12,340" or "-5.25,40.5".
template <class Number = int>
std::pair<Number, Number> parse_pair(const std::string& option, const std::string& token, const char* form)
{
    // The split is at the first comma, so "12,340" gives "12" and "340", and further commas stay
    // in the second part.
    const std::size_t comma = token.find(',');
    std::pair<Number, Number> pair;
    // The missing comma has to be tested first: npos + 1 wraps to 0, so without that test "5"
    // would be read whole on both sides and pass as the pair 5,5. The finiteness tests matter for
    // doubles alone; an int converted to double is finite in any case.
    if (comma == std::string::npos ||
        !read_whole(std::string_view(token).substr(0, comma), pair.first) ||
        !read_whole(std::string_view(token).substr(comma + 1), pair.second) ||
        !std::isfinite(static_cast<double>(pair.first)) || !std::isfinite(static_cast<double>(pair.second)))
        refuse_value(option, token,
                     std::string("is not ") + form +
                         (std::is_integral_v<Number> ? ", two whole numbers separated by a comma"
                                                     : ", two numbers separated by a comma"));
    return pair;
}

// An empty token stands for an option that was not typed and gives nullopt. A typed empty value
// does not get this far, because refuse_empty_values has it refused during parsing.
std::optional<MapPoint> parse_map_point(const std::string& option, const std::string& token)
{
    if (token.empty())
        return std::nullopt;
    const auto [x, y] = parse_pair<double>(option, token, "X,Y");
    return MapPoint{x, y};
}

// Shared by refuse_empty_values and parse_arguments, so that both leave flags alone: a flag
// expects no argument, and its minimum is 0.
bool takes_value(const CLI::Option& option)
{
    return option.get_items_expected_min() > 0;  // not a flag
}

// The wording for an empty value, used both by the validator set on the options and by the check
// for a trailing "=" in parse_arguments, so the user reads the same text in either case.
std::string empty_value(const CLI::Option& option)
{
    // The type's name without the descriptions its checks add after a colon.
    const std::string type = option.get_type_name();
    // A type name with a set check on it, such as "fill|idw" followed by a colon and the set, is
    // cut to "fill|idw". Without a colon find gives npos, and substr then keeps the whole name.
    return "the value is empty; give " + type.substr(0, type.find(':'));
}

// Without GDAL, everything that needs it is refused before any file is touched. Asking loads GDAL,
// so it is asked only when a run needs it.
void check_gdal_needs(const BatchOptions& o, const std::vector<std::pair<std::string, bool>>& gis_options)
{
    // The result's name is checked with the other outputs' first: a directory or a descriptor's name
    // is the more useful message.
    for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--mask", o.mask_path},
                                       {"--centerline", o.centerline_path}, {"--dem", o.dem.path}})
        if (!path.empty() && !is_raw_name(path) && !gdal_available())
            throw UsageError(no_gdal_message(std::string(option) + " '" + path + "'"));
    // The pairs are tried in the caller's order, so when several of these options are given, the
    // first in that list is the one named in the refusal. Testing given first keeps GDAL unloaded
    // for a run that uses none of them.
    for (const auto& [option, given] : gis_options)
        if (given && !gdal_available())
            throw UsageError(no_gdal_message(option));
}

// The quicklook needs GDAL's module only to draw its labels, once the result is written: the
// module loads beside the work.
void check_quicklook_needs(const CLI::App& app)
{
    // The size and the path drawing count as asking too, even without --quicklook. This check runs
    // before settle_outputs, which refuses those two when no picture is asked for.
    const bool asked = app.count("--quicklook") > 0 || app.count("--quicklook-size") > 0 ||
                       app.count("--quicklook-path") > 0;
    if (asked && !gdal_may_be_available())
        throw UsageError(no_gdal_message("--quicklook"));
}

// Only the form is checked here, and a bad one is a UsageError. Lower bounds are left to the
// callers, which report them as InputError: band, quicklook size and --rem-k each need at least 1.
int parse_whole(const std::string& option, const std::string& token)
{
    int value = 0;
    if (!read_whole(token, value))
        refuse_value(option, token, "is not a whole number");
    return value;
}

// A band number, 1 for the first; a raw raster has only that one.
int parse_band(const std::string& option, const std::string& token, const std::string& raster_path)
{
    // Three outcomes: "x" is a UsageError from parse_whole, "0" an InputError from the test below,
    // and "2" is accepted unless the raster is a raw one, which has band 1 only.
    const int band = parse_whole(option, token);
    if (band < 1)
        refuse_input(option, token, "is not a band number: the first band is 1");
    if (band != 1 && is_raw_name(raster_path))
        refuse_input(option, token, "asks for a band of '" + raster_path + "', a raw raster of one band");
    return band;
}

PixelPosition parse_position(const std::string& option, const std::string& token)
{
    const auto [line, column] = parse_pair(option, token, "LINE,COL");
    return {line, column};
}

// The walk, the fill's edges and the trace, from --like-console and the options that stand beside
// it; the network walk's options, refused with the chain walk, which has no use for them.
void settle_walk(const CLI::App& app, const std::string& walk, const std::string& max_gap,
                 const std::string& interpolate, const std::vector<std::string>& gauges, BatchOptions& o)
{
    // Both flags are registered without a variable, so how often they were typed is all there is
    // to ask; neither overrides the other.
    if (app.count("--fill-edges") > 0 && app.count("--no-fill-edges") > 0)
        throw UsageError("--fill-edges and --no-fill-edges: give one of them");
    if (o.like_console) {
        // Only what contradicts the console's rules is listed. "--walk chain" and
        // "--no-fill-edges" agree with them and are accepted beside --like-console. The walk's
        // text is empty unless typed, so the network default does not count as a departure.
        const std::pair<const char*, bool> departures[] = {{"--walk network", walk == "network"},
                                                           {"--fill-edges", app.count("--fill-edges") > 0}};
        for (const auto& [departure, given] : departures)
            if (given)
                throw UsageError("--like-console keeps the console program's rules; " + std::string(departure) +
                                 " departs from them");
    } else if (!o.trace_path.empty()) {
        throw UsageError("--trace shows the console program's fill pass by pass, after its own walk: it needs "
                         "--like-console");
    }
    // The conditional covers the whole "or": --like-console or a typed "chain" gives the chain
    // walk, and an empty text, meaning --walk was not typed, gives the network walk. The settling
    // steps that follow read o.walk and not the text.
    o.walk = o.like_console || walk == "chain" ? WalkKind::chain : WalkKind::network;
    // Edges are filled unless one of two things turns it off. --fill-edges only restates the
    // default, so it need not be looked at here; a plain --walk chain still fills them.
    o.fill_edges = !o.like_console && app.count("--no-fill-edges") == 0;
    if (o.walk == WalkKind::chain) {
        // The count is asked and not the value, because an option such as --gauge-field has a
        // default and its value cannot tell whether it was typed. CLI11's count throws for a name
        // that is not registered, so a renamed option has to be renamed in this list as well.
        for (const char* name :
             {"--max-gap", "--gauge", "--gauges", "--gauge-field", "--gauges-crs", "--interpolate", "--allow-decrease",
              "--profile", "--chainage"})
            if (app.count(name) > 0)
                throw UsageError(std::string(name) + " needs --walk network");
        // The chain walk leaves the gap, the interpolation and the gauges at the values
        // BatchOptions starts with; nothing below applies to it.
        return;
    }
    // Reads o.end and o.end_xy, which settle_end_positions fills; that step therefore has to come
    // before this one.
    if (!o.end && !o.end_xy)
        throw UsageError("--walk network needs --end or --end-xy: the route runs from the start to the end");
    if (!max_gap.empty()) {
        // Infinity and NaN are refused here together with unreadable text. NaN in particular has
        // to be caught at this point, since the comparison with 0 below is false for it and would
        // let it through.
        if (!read_whole(std::string_view(max_gap), o.max_gap) || !std::isfinite(o.max_gap))
            refuse_value("--max-gap", max_gap, "is not a distance of 0 pixels or more");
        if (o.max_gap < 0.0)
            refuse_input("--max-gap", max_gap, "is not a distance of 0 pixels or more");
    }
    // An untyped --interpolate leaves the text empty and falls to distance. Other words than the
    // two allowed were already refused by the set check while parsing.
    o.interpolation = interpolate == "steps" ? Interpolation::steps : Interpolation::distance;
    for (const std::string& g : gauges)
        o.gauges.push_back(parse_gauge("--gauge", g));
    if (!o.gauges_crs.empty() && o.gauges_path.empty())
        throw UsageError("--gauges-crs: '" + o.gauges_crs + "' is the system of the x and y of a --gauges file; none "
                         "is given");
}

// The pixel size: a whole number for the descriptor of a raw result or chainage, any number for the
// side of a grid's pixels.
std::optional<double> parse_pixel_size(const std::string& token, const BatchOptions& o)
{
    // Nullopt tells a pixel size that was not given from a typed 1, although --help shows 1 as the
    // default.
    if (token.empty())
        return std::nullopt;
    // One raw output is enough to require a whole number, because the raw raster's descriptor
    // holds it: with "--output r.tif --chainage c.raw", 2.5 is refused, while with "r.tif" alone
    // it is accepted.
    if (is_raw_name(o.output_path) || (!o.chainage_path.empty() && is_raw_name(o.chainage_path)))
        return parse_whole("--pixel-size", token);
    double side = 0.0;
    if (!read_whole(std::string_view(token), side) || !std::isfinite(side))
        refuse_value("--pixel-size", token, "is not a number");
    return side;
}

// The values of GIS rasters; a raw result holds whole centimetres whatever is asked.
std::optional<ValueType> parse_value_type(const std::string& token, const BatchOptions& o)
{
    // Nullopt leaves the choice of the default open, since it differs between a plain run and one
    // with --like-console.
    if (token.empty())
        return std::nullopt;
    // An exact comparison is enough: the case-insensitive transform on --ot has already replaced
    // "float32" by the spelling in its set, "Float32".
    const ValueType type = token == "Float32" ? ValueType::float32 : ValueType::int32;
    // --ot covers the result and the chainage together. "--output r.raw --chainage c.tif --ot
    // Float32" passes because the chainage can hold metres; "--output r.raw --ot Float32" alone
    // has nothing to apply to and is refused.
    const bool gis_chainage = !o.chainage_path.empty() && !is_raw_name(o.chainage_path);
    if (type == ValueType::float32 && is_raw_name(o.output_path) && !gis_chainage)
        refuse_value("--ot", token,
                     "asks for metres, and the result '" + o.output_path + "' is a raw raster of whole centimetres, "
                     "the console program's; name it .tif for a GeoTIFF");
    return type;
}

// The options of a run with a DEM, and of the centerline drawn from the mask, as typed.
struct DemTexts {
    // Numbers are kept as text until settle_dem_options reads them. An empty string means not
    // typed, and the default in DemOptions then stays. The band and the surface start with a
    // default text, so whether they were typed has to be asked through app.count.
    std::string band = "1", quantile, smoothing, bump, rem_distance, rem_surface = "fill", rem_nearest;
    std::vector<std::string> tributaries, tributaries_xy;
};

// Paths are bound straight to the options, numbers to the texts, which leaves the reading and the
// kind of refusal to settle_dem_options. CLI11 keeps references to o and t and writes through them
// when it parses, so both have to outlive the parse.
void add_dem_options(CLI::App& app, BatchOptions& o, DemTexts& t)
{
    // Puts the option under its own heading in --help and hands the same pointer back, so that
    // type_name, check and the rest can be chained on it.
    const auto dem_group = [](CLI::Option* option) { return option->group("From a DEM (--dem)"); };
    dem_group(app.add_option("--dem", o.dem.path,
                             "DEM in metres, any raster GDAL reads, resampled bilinearly onto the mask's grid when "
                             "its grid differs: the centerline's levels come from it, the ends' altitudes become "
                             "optional"))
        ->type_name("DEM.tif");
    dem_group(app.add_option("--dem-band", t.band, "Band of the DEM"))->type_name("N")->capture_default_str();
    dem_group(app.add_option("--dem-quantile", t.quantile,
                             "Share of a cross-section's DEM values below its sample of the water level; default 0.25"))
        ->type_name("SHARE");
    dem_group(app.add_option("--dem-smooth", t.smoothing,
                             "Window of the moving median along the channel, map units (metres on a longitude "
                             "and latitude grid, pixels without georeferencing); default 31 pixel sizes, which a "
                             "bridge deck up to 15 pixels long leaves without a step"))
        ->type_name("DISTANCE");
    dem_group(app.add_option("--dem-bump", t.bump,
                             "Report every stretch whose samples the fit lowers by more, metres; default 0.5"))
        ->type_name("METRES");
    dem_group(app.add_option("--rem", o.dem.rem_path,
                             "Relative elevation, DEM less water surface, Float32 metres on the mask's grid"))
        ->type_name("REM.tif");
    dem_group(app.add_option("--rem-distance", t.rem_distance,
                             "Only within this distance of the river, map units (metres on a longitude and latitude "
                             "grid); default everywhere"))
        ->type_name("DISTANCE");
    // The set check runs while parsing, so the settling step may treat whatever is not "idw" as
    // "fill".
    dem_group(app.add_option("--rem-surface", t.rem_surface,
                             "The water surface beyond the river: fill, the layer-by-layer mean over the DEM's "
                             "pixels; idw, the inverse-distance mean of the --rem-k nearest centerline levels"))
        ->type_name("fill|idw")
        ->check(CLI::IsMember({"fill", "idw"}))
        ->capture_default_str();
    dem_group(app.add_option("--rem-k", t.rem_nearest, "Centerline levels in each inverse-distance mean; default 8"))
        ->type_name("N");
    dem_group(app.add_option("--rem-quicklook", o.dem.rem_picture_path,
                             "PNG picture of the relative elevation over the DEM's hillshade, the first metres "
                             "above the water stretched, with a labelled colour bar and a world file"))
        ->type_name("FILE.png");
    dem_group(app.add_option("--depth", o.dem.depth_path,
                             "Water depth, water surface less DEM on river pixels, Float32 metres"))
        ->type_name("DEPTH.tif");
    // These options get a separate heading because they depend on a missing --centerline and not
    // on a DEM; settle_drawn_centerline checks that condition.
    const auto drawn = [](CLI::Option* option) { return option->group("Centerline drawn from the mask (no --centerline)"); };
    drawn(app.add_option("--tributary", t.tributaries,
                         "A tributary's upper end: a path from it joins the network (repeatable)"))
        ->type_name("LINE,COL");
    drawn(app.add_option("--tributary-xy", t.tributaries_xy, "A tributary's upper end in map coordinates (repeatable)"))
        ->type_name("X,Y");
    drawn(app.add_option("--centerline-out", o.derivation.centerline_out_path,
                         "Write the centerline drawn: a raster on the mask's grid, 1 = centerline, or a line layer "
                         "(.gpkg, .geojson, .shp) of the route and each tributary"))
        ->type_name("S.tif|S.gpkg");
}

// The DEM's options checked; whether the altitudes of the ends, optional with a DEM, are given is
// settled here.
void settle_dem_options(const CLI::App& app, const DemTexts& t, const std::string& start_altitude,
                        const std::string& end_altitude, BatchOptions& o)
{
    // A reference into o: the assignments to dem below change the caller's options directly.
    DemOptions& dem = o.dem;
    const bool with_dem = !dem.path.empty();
    // Without a DEM these options would have no effect, so the first one found in this order is
    // refused. Counting is needed because --dem-band and --rem-surface hold a default text even
    // when they were not typed.
    if (!with_dem)
        for (const char* name : {"--dem-band", "--dem-quantile", "--dem-smooth", "--dem-bump", "--rem",
                                 "--rem-distance", "--rem-surface", "--rem-k", "--depth", "--rem-quicklook"})
            if (app.count(name) > 0)
                throw UsageError(std::string(name) + " needs --dem");
    // The altitudes cannot be marked as required when they are registered, since a DEM lifts the
    // requirement; the rule is applied here instead, once it is known whether one was given.
    for (const auto& [option, given] : {std::pair{"--start-altitude", !start_altitude.empty()},
                                        std::pair{"--end-altitude", !end_altitude.empty()}})
        if (!given && !with_dem)
            throw UsageError(std::string(option) + " is required, unless --dem gives the levels");
    // Set with or without a DEM. settle_end_altitudes compares the two altitudes only when both
    // flags are true, so it has to run after this function.
    dem.start_altitude_given = !start_altitude.empty();
    dem.end_altitude_given = !end_altitude.empty();
    if (with_dem) {
        // Depends on settle_walk having settled o.walk. The message names whichever option brought
        // the chain walk about.
        if (o.walk != WalkKind::network)
            throw UsageError(std::string("--dem fits its levels along the network walk; ") +
                             (o.like_console ? "--like-console" : "--walk chain") + " walks the chain");
        if (is_raw_name(dem.path))
            refuse_value("--dem", dem.path, "is a raw raster of bytes; a DEM is read through GDAL");
        // The DEM's name is known not to be a raw one by now, so of parse_band's checks only the
        // form and the lower bound of 1 can refuse here.
        dem.band = parse_band("--dem-band", t.band, dem.path);
        if (!t.quantile.empty() && !read_whole(std::string_view(t.quantile), dem.quantile))
            refuse_value("--dem-quantile", t.quantile, "is not a number");
        // Written as a negated range so that NaN is refused: both comparisons are false for it,
        // which makes the negation true. With "quantile < 0 || quantile > 1" it would pass.
        // Infinity falls outside the range, and the limits 0 and 1 themselves are accepted.
        if (!(dem.quantile >= 0.0 && dem.quantile <= 1.0))
            refuse_input("--dem-quantile", t.quantile, "is not a share from 0 to 1");
        // Reads the two map distances and the bump height alike. Text that is no finite number is
        // a UsageError, a negative number an InputError, and 0 is accepted.
        const auto distance = [](const char* option, const std::string& token) {
            double value = 0.0;
            if (!read_whole(std::string_view(token), value) || !std::isfinite(value))
                refuse_value(option, token, "is not a distance");
            if (value < 0.0)
                refuse_input(option, token, "is below 0");
            return value;
        };
        // Assigned only when typed, so that an absent option stays distinguishable from a distance
        // of 0.
        if (!t.smoothing.empty())
            dem.smoothing = distance("--dem-smooth", t.smoothing);
        if (!t.rem_distance.empty())
            dem.rem_distance = distance("--rem-distance", t.rem_distance);
        if (!t.bump.empty())
            dem.bump_m = distance("--dem-bump", t.bump);
        dem.rem_surface = t.rem_surface == "idw" ? SurfaceBeyond::inverse_distance : SurfaceBeyond::fill;
        if (!t.rem_nearest.empty()) {
            dem.rem_nearest = parse_whole("--rem-k", t.rem_nearest);
            if (dem.rem_nearest < 1)
                refuse_input("--rem-k", t.rem_nearest, "is below 1 level");
        }
        // Has to follow the line that settles rem_surface. It asks the count and not the text,
        // like the other tests for options that do not belong together.
        if (app.count("--rem-k") > 0 && dem.rem_surface != SurfaceBeyond::inverse_distance)
            throw UsageError("--rem-k counts the levels of --rem-surface idw");
        // The pairs hold pointers to the paths in o, which saves copying the strings into the
        // list.
        for (const auto& [option, path] : {std::pair{"--rem", &dem.rem_path}, std::pair{"--depth", &dem.depth_path}})
            if (!path->empty() && is_raw_name(*path))
                refuse_value(option, *path, "is a raw raster; name it .tif for a GeoTIFF of Float32 metres");
        if (!dem.rem_picture_path.empty() && !has_extension(dem.rem_picture_path, ".png"))
            refuse_value("--rem-quicklook", dem.rem_picture_path, "does not end in .png");
        // --rem-k needs no mention here: it is accepted only with "--rem-surface idw", and that
        // option is itself refused when neither the raster nor the picture is asked for.
        if (dem.rem_path.empty() && dem.rem_picture_path.empty() &&
            (app.count("--rem-distance") > 0 || app.count("--rem-surface") > 0))
            throw UsageError(std::string(app.count("--rem-distance") > 0 ? "--rem-distance" : "--rem-surface") +
                             " shapes the --rem raster and its picture, neither of which is asked for");
    }
}

// The options of a centerline drawn from the mask, refused when --centerline gives one.
void settle_drawn_centerline(const CLI::App& app, const DemTexts& t, BatchOptions& o)
{
    // A given centerline and the options that draw one exclude each other. After this return the
    // derivation's settings are left as they were.
    if (!o.centerline_path.empty()) {
        for (const char* name : {"--tributary", "--tributary-xy", "--centerline-out"})
            if (app.count(name) > 0)
                throw UsageError(std::string(name) + " draws the centerline from the mask; --centerline gives it");
        return;
    }
    // Only the network walk can follow a drawn centerline, so settle_walk has to have run.
    if (o.walk != WalkKind::network)
        throw UsageError("--centerline is required with --like-console: the chain walk follows a given centerline");
    if (!o.end && !o.end_xy)
        throw UsageError("a centerline drawn from the mask runs from --start to --end: give --end or --end-xy");
    for (const std::string& token : t.tributaries) {
        // The form is checked here and the position is not: whether the pixel lies on the raster
        // or the river cannot be told from the text.
        const auto [line, column] = parse_pair("--tributary", token, "LINE,COL");
        o.derivation.tributaries.push_back({line, column});
    }
    // The dereference relies on parse_map_point giving nullopt for an empty token only, and on
    // refuse_empty_values having refused such tokens while parsing.
    for (const std::string& token : t.tributaries_xy)
        o.derivation.tributaries_xy.push_back(*parse_map_point("--tributary-xy", token));
    if (is_raw_name(o.derivation.centerline_out_path))
        refuse_value("--centerline-out", o.derivation.centerline_out_path,
                     "is a raw raster; name it .tif for a GeoTIFF, or .gpkg, .geojson or .shp for a line layer");
}

// Which values count: --like-console's 1, or the lists given.
void settle_values(const CLI::App& app, const std::string& river_values, const std::string& centerline_values,
                   BatchOptions& o)
{
    // The third element of the tuple is a reference, so assigning to values in the loop body
    // writes into o.river_values or o.centerline_values.
    for (const auto& [option, text, values] :
         {std::tuple<const char*, const std::string&, CountedValues&>{"--river-values", river_values, o.river_values},
          {"--centerline-values", centerline_values, o.centerline_values}}) {
        // When the option was not typed, --like-console narrows the list to the single range 1 to
        // 1; otherwise the default that BatchOptions starts with is kept.
        if (app.count(option) == 0) {
            if (o.like_console)
                values = CountedValues({{1, 1}});
            continue;
        }
        // With --like-console the option is refused whatever its list says, even a list holding
        // just 1.
        if (o.like_console)
            throw UsageError(std::string("--like-console keeps the console program's rules, where only the value 1 "
                                         "counts; ") + option + " departs from them");
        std::string what_is_wrong;
        // A list that cannot be read gives nullopt, with the reason put into what_is_wrong; the
        // option's name is added to it here.
        const std::optional<CountedValues> read = read_counted_values(text, what_is_wrong);
        if (!read)
            throw UsageError(std::string(option) + ": " + what_is_wrong);
        values = *read;
    }
}

// Edits from one name to the other: a letter added, dropped, changed, or two side by side swapped.
std::size_t edits_between(std::string_view a, std::string_view b)
{
    // d[i][j] is the fewest edits that turn the first i letters of a into the first j letters of
    // b. Row 0 and column 0 stand for an empty beginning, hence the extra element in both
    // directions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Against an empty beginning, each letter costs one edit: i letters to drop here, j letters to
    // add in the next loop.
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The cheapest of dropping a letter of a, adding a letter of b, or going on from both
            // shorter beginnings, which is free when the letters are equal. The three entries read
            // were filled earlier in this row or in the one above.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbouring letters in the wrong order cost one edit and not two. For "gague"
            // and "gauge", at i = 4 and j = 4 the pairs "gu" and "ug" cross, so the cost is
            // d[2][2] + 1 = 1, where two changed letters would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The option a misspelled one most likely meant: the one it begins, or the nearest within a
// letter in four.
std::optional<std::string> closest_option(std::string_view given, const CLI::App& app)
{
    // Two candidates are gathered in one pass: the names that start with what was typed, and the
    // single nearest name by edits.
    std::vector<std::string> begun;
    std::optional<std::string> nearest;
    // One more than the edits allowed, as the comparison below is strict. A name of 4 letters may
    // differ by 1 edit, one of 8 by 2, and names shorter than 4 still get 1.
    std::size_t fewest = std::max<std::size_t>(1, given.size() / 4) + 1;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            // Fewer than 3 letters begin too many names to say anything. "over" begins "overwrite"
            // and is recognized this way, although the 5 missing letters are far beyond the edits
            // allowed.
            if (given.size() >= 3 && name.starts_with(given))
                begun.push_back(name);
            // Lowering the limit with each better name keeps the closest one; on a tie the name
            // registered first stays.
            if (const std::size_t edits = edits_between(given, name); edits < fewest) {
                fewest = edits;
                nearest = name;
            }
        }
    }
    // A beginning counts only when it is unambiguous. "cent" begins --centerline,
    // --centerline-values and others, so the nearest name decides instead, and there may be none.
    if (begun.size() == 1)
        return begun.front();
    return nearest;
}

// The first argument that looks like an option and is none, with the name it most likely meant.
std::optional<std::string> unknown_option_text(int argc, const char* const* argv, const CLI::App& app)
{
    // Starts after the program's name and stops at "--", behind which arguments are not options
    // even when they begin with a dash.
    for (int k = 1; k < argc && std::string_view(argv[k]) != "--"; ++k) {
        const std::string_view argument = argv[k];
        // A negative number such as "-5.25" begins with a dash but is a value, and a lone "-" is
        // too short to name an option.
        if (argument.size() < 2 || argument[0] != '-' || is_a_number(argument))
            continue;
        // Cut at "=" so that "--profil=p.csv" is looked up, and reported, as "--profil".
        const std::string name(argument.substr(0, argument.find('=')));
        if (app.get_option_no_throw(name) != nullptr)
            continue;
        // CLI11 keeps long names without their dashes, so the dashes are taken off before the
        // comparison. The view points into name, which has to live as long as it is used.
        const std::string_view bare = std::string_view(name).substr(name.find_first_not_of('-'));
        const std::optional<std::string> meant = closest_option(bare, app);
        return name + ": no such option" + (meant ? "; did you mean --" + *meant + "?" : "");
    }
    // No argument looks like an unknown option, for instance when the surplus is a stray word;
    // parse_arguments then falls back on CLI11's own message.
    return std::nullopt;
}

// The inputs' options as typed: which values count, the bands, and the size and pixel size of an
// input whose descriptor is missing.
struct InputTexts {
    // The bands start at "1", and settle_options compares with that text to see whether GDAL is
    // needed: typing "--mask-band 1" asks for nothing beyond the default. Size and pixel size are
    // empty when not typed.
    std::string river_values, centerline_values, mask_band = "1", centerline_band = "1", size, pixel_size;
};

void add_input_options(CLI::App& app, BatchOptions& o, InputTexts& t)
{
    app.add_option("--mask", o.mask_path,
                   "River mask, river where a pixel is not 0 (see --river-values): one byte per pixel with its size "
                   "in M.txt beside it, any raster GDAL reads, or polygon layers in any format GDAL reads, burned "
                   "onto --grid's grid or square pixels of --pixel-size over their extent")
        ->required()
        ->type_name("M.raw|M.tif|M.gpkg");
    app.add_option("--grid", o.grid_path,
                   "A raster whose size, geotransform and coordinate system a mask of polygon layers is burned "
                   "onto")
        ->type_name("RASTER");
    app.add_option("--centerline", o.centerline_path,
                   "Centerline, the same way: centerline where a pixel is not 0 (see --centerline-values); "
                   "without it, one is drawn from the mask")
        ->type_name("S.raw|S.tif");
    app.add_option("--river-values", t.river_values,
                   "The mask's values that are river, values or ranges (1,255 or 1-255); default every value but 0 "
                   "and the band's nodata")
        ->type_name("LIST");
    app.add_option("--centerline-values", t.centerline_values,
                   "The centerline's values that are centerline, the same way")
        ->type_name("LIST");
    app.add_option("--mask-band", t.mask_band, "Band of a mask that GDAL reads")->type_name("N")->capture_default_str();
    app.add_option("--centerline-band", t.centerline_band, "Band of a centerline that GDAL reads")
        ->type_name("N")
        ->capture_default_str();
}

// Apart from add_input_options only for the place in --help: add_options calls it after the
// outputs.
void add_missing_descriptor_options(CLI::App& app, InputTexts& t)
{
    app.add_option("--size", t.size, "Size of an input whose descriptor is missing")->type_name("LINES,COLUMNS");
    // default_str changes only what --help shows. The text itself stays empty when the option is
    // not typed, and parse_pixel_size relies on that to return nullopt.
    app.add_option("--pixel-size", t.pixel_size,
                   "Pixel size for the result's descriptor when the mask's descriptor is missing or lacks it; "
                   "without --grid, the side in map units of the pixels a mask of polygon layers is burned onto")
        ->type_name("N")
        ->default_str("1");
}

// The grid is refused for a raw mask first, then the bands are read. Both bands always go through
// parse_band, as their texts hold "1" when nothing was typed.
void settle_grid_and_bands(const InputTexts& t, BatchOptions& o)
{
    if (!o.grid_path.empty() && is_raw_name(o.mask_path))
        refuse_value("--grid", o.grid_path,
                     "is the grid of a mask of polygon layers; the mask '" + o.mask_path + "' is a raw raster");
    o.mask_band = parse_band("--mask-band", t.mask_band, o.mask_path);
    o.centerline_band = parse_band("--centerline-band", t.centerline_band, o.centerline_path);
}

// Settled last: whether the pixel size is whole depends on the outputs.
void settle_missing_descriptor(const InputTexts& t, BatchOptions& o)
{
    o.pixel_size = parse_pixel_size(t.pixel_size, o);
    if (!t.size.empty()) {
        // A size of 0 or below has the right form but describes no raster, so it is refused as bad
        // input: "100,0" is an InputError, "100" a UsageError.
        const auto [lines, columns] = parse_pair("--size", t.size, "LINES,COLUMNS");
        if (lines < 1 || columns < 1)
            refuse_input("--size", t.size, "needs at least 1 line and 1 column");
        o.size = RasterSize{lines, columns};
    }
}

// The ends of the centerline as typed.
struct EndTexts {
    // The altitudes stay available as typed, so that a refusal can quote the user's own digits and
    // not a reformatted number.
    std::string start, end, start_xy, end_xy, start_altitude, end_altitude;
};

void add_end_options(CLI::App& app, BatchOptions& o, EndTexts& t)
{
    // The pointer is kept because --start-xy has to name the option it excludes. CLI11 applies the
    // exclusion in both directions and refuses the pair while parsing.
    CLI::Option* const start_option =
        app.add_option("--start", t.start, "Lower end of the centerline, where the walk starts (0,0 = upper left)")
            ->type_name("LINE,COL");
    app.add_option("--start-xy", t.start_xy, "The lower end in map coordinates instead, in the mask's system")
        ->type_name("X,Y")
        ->excludes(start_option);
    app.add_option("--start-altitude", t.start_altitude, "Altitude of the lower end, metres")->type_name("METRES");
    CLI::Option* const end_option =
        app.add_option("--end", t.end, "Upper end of the centerline, checked to lie inside the raster")
            ->type_name("LINE,COL");
    app.add_option("--end-xy", t.end_xy, "The upper end in map coordinates instead")->type_name("X,Y")->excludes(
        end_option);
    app.add_option("--xy-crs", o.xy_crs,
                   "Coordinate system of --start-xy and --end-xy, any definition GDAL understands "
                   "(EPSG:4326: longitude,latitude)")
        ->type_name("CRS");
    app.add_option("--end-altitude", t.end_altitude, "Altitude of the upper end, metres, not below the lower end's")
        ->type_name("METRES");
}

void settle_end_positions(const CLI::App& app, const EndTexts& t, BatchOptions& o)
{
    // The requirement is "one of the two", which a required mark on either option could not
    // express. That both are given has already been ruled out by the exclusion.
    if (app.count("--start") == 0 && app.count("--start-xy") == 0)
        throw UsageError("--start or --start-xy is required: the lower end of the centerline");
    // With --start-xy only, o.start keeps its initial value and o.start_xy holds the position; a
    // reader of the options has to look at start_xy first.
    if (app.count("--start") > 0)
        o.start = parse_position("--start", t.start);
    if (!t.end.empty())
        o.end = parse_position("--end", t.end);
    o.start_xy = parse_map_point("--start-xy", t.start_xy);
    o.end_xy = parse_map_point("--end-xy", t.end_xy);
    // Comes after both map points are read, since it asks whether either of them is present.
    if (!o.xy_crs.empty() && !o.start_xy && !o.end_xy)
        throw UsageError("--xy-crs: '" + o.xy_crs + "' is the system of --start-xy and --end-xy; neither is given");
}

// After the DEM's options, which make the altitudes optional.
void settle_end_altitudes(const EndTexts& t, BatchOptions& o)
{
    if (!t.start_altitude.empty())
        o.start_altitude_m = parse_metres("--start-altitude", t.start_altitude);
    if (!t.end_altitude.empty())
        o.end_altitude_m = parse_metres("--end-altitude", t.end_altitude);
    // Only two typed altitudes are compared. With a DEM one may be absent, and its initial value
    // in o would say nothing about the river. Typed 10 and 8 for start and end are refused unless
    // --allow-decrease is given; equal altitudes pass.
    if (o.end_altitude_m < o.start_altitude_m && !o.allow_decrease && o.dem.start_altitude_given &&
        o.dem.end_altitude_given)
        throw InputError("--end-altitude: " + t.end_altitude + " m is below --start-altitude " + t.start_altitude +
                         " m; the upper end cannot lie lower than the lower end");
}

// The result's and its quicklook's options as typed.
struct OutputTexts {
    std::string value_type, quicklook_size, quicklook_path_drawing = "thin";
};

void add_output_options(CLI::App& app, BatchOptions& o, OutputTexts& t)
{
    app.add_option("--output", o.output_path,
                   "Result: .raw, centimetres as 32-bit little-endian integers, -99999 = no value, with its "
                   "descriptor R.txt beside it; .tif, a GeoTIFF on the mask's grid; other names, GDAL's format for "
                   "the extension; GIS rasters hold what --ot says")
        ->required()
        ->type_name("R.raw|R.tif");
    // Registered as a transform and not as a check, so that the value is also rewritten to the
    // set's spelling; parse_value_type compares against that spelling.
    app.add_option("--ot", t.value_type,
                   "Values of a GIS result and chainage: Float32, metres with NaN for no value (the default); "
                   "Int32, centimetres with -99999, scaled by 0.01 to metres for the readers that scale (the "
                   "default with --like-console, whose centimetres they are)")
        ->type_name("Float32|Int32")
        ->transform(CLI::IsMember({"Float32", "Int32"}, CLI::ignore_case));
    app.add_flag("--cog", o.cloud_optimized, "Write the .tif result as a Cloud-Optimized GeoTIFF with overviews");
    // One argument per --co, collected over all its occurrences. Without the limit, a list option
    // would also take the arguments that follow; without TakeAll, a second --co would be refused
    // as one value too many.
    app.add_option("--co", o.creation_options, "Creation option for GDAL's driver of the result, repeatable")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--quicklook", o.quicklook_path,
                   "PNG picture of the result and its world file (.pgw): altitudes in colour, river pixels "
                   "without a value in grey, the walked path, a labelled colour bar")
        ->type_name("FILE.png");
    // The default is copied into the text before capture_default_str reads it. --help then shows
    // the real default, and settle_outputs can parse the text whether or not the option was typed.
    t.quicklook_size = std::to_string(o.quicklook_size);
    app.add_option("--quicklook-size", t.quicklook_size, "Longer side of the quicklook at most, pixels")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--quicklook-path", t.quicklook_path_drawing,
                   "The walked path on the quicklook: none; thin, one picture pixel wide; full, every picture "
                   "pixel its pixels cover")
        ->type_name("none|thin|full")
        ->check(CLI::IsMember({"none", "thin", "full"}))
        ->capture_default_str();
}

void settle_outputs(const CLI::App& app, const OutputTexts& t, BatchOptions& o)
{
    // Both options concern a file written by GDAL, which a raw result is not. When both were
    // given, the message names --cog.
    if (is_raw_name(o.output_path) && (o.cloud_optimized || !o.creation_options.empty()))
        throw UsageError(std::string(o.cloud_optimized ? "--cog" : "--co") + ": the result '" + o.output_path +
                         "' is a raw raster; name it .tif for a GeoTIFF");
    // A name without an extension has no format at all, which the writer says with the formats it has.
    for (const std::string& path : {o.output_path, o.chainage_path})
        if (o.cloud_optimized && std::filesystem::path(path).has_extension() && !is_raw_name(path) &&
            !has_extension(path, ".tif") && !has_extension(path, ".tiff"))
            throw UsageError("--cog: '" + path + "' is not named .tif or .tiff, as a Cloud-Optimized GeoTIFF is");
    // The name must not be empty, while the value may be: "NAME=" passes and "=VALUE" does not. An
    // empty string has no "=" and is refused before front is reached.
    for (const std::string& option : o.creation_options)
        if (option.find('=') == std::string::npos || option.front() == '=')
            refuse_value("--co", option, "is not NAME=VALUE");
    if (!o.quicklook_path.empty() && !has_extension(o.quicklook_path, ".png"))
        refuse_value("--quicklook", o.quicklook_path, "does not end in .png");
    // Both texts hold a default, so only the count can show that the option was typed without a
    // picture to apply to.
    if (o.quicklook_path.empty() && app.count("--quicklook-size") > 0)
        refuse_value("--quicklook-size", t.quicklook_size, "is the size of the --quicklook picture, which is not asked for");
    if (o.quicklook_path.empty() && app.count("--quicklook-path") > 0)
        refuse_value("--quicklook-path", t.quicklook_path_drawing,
                     "is how the --quicklook picture draws the path, which is not asked for");
    // The set check leaves three words; what is neither "none" nor "full" is "thin".
    o.quicklook_path_drawing = t.quicklook_path_drawing == "none"   ? QuicklookPath::none
                               : t.quicklook_path_drawing == "full" ? QuicklookPath::full
                                                                    : QuicklookPath::thin;
    o.quicklook_size = parse_whole("--quicklook-size", t.quicklook_size);
    if (o.quicklook_size < 1)
        refuse_input("--quicklook-size", t.quicklook_size, "is below 1 pixel");
    o.value_type = parse_value_type(t.value_type, o);
}

void add_run_options(CLI::App& app, BatchOptions& o)
{
    app.add_flag("--overwrite", o.overwrite, "Replace existing outputs");
    app.add_option("--report", o.report_path, "Write the run's facts as JSON")->type_name("FILE.json");
    app.add_option("--trace", o.trace_path, "Fill pass by pass and write its trace, as the console program prints it")
        ->type_name("FILE");
    app.add_flag("--quiet", o.quiet, "No summary on standard output, no progress on standard error");
    // Set before the option is registered, this is the number used when --threads is not typed;
    // the range check applies to a typed number. The default shown is the phrase given below, so
    // the help text does not vary with the machine.
    o.threads = free_cores();
    app.add_option("--threads", o.threads,
                   "Threads that read raw inputs, each a band of lines; above 1, a raw result is written beside "
                   "the fill (the result is the same for any number)")
        ->type_name("N")
        ->check(CLI::Range(1, 1024))
        ->default_str("the free cores");
}

// The walk's options as typed.
struct WalkTexts {
    // All of these are empty when not typed. For walk that matters: settle_walk has to tell a
    // typed "network" from the default to refuse it beside --like-console.
    std::string walk, max_gap, interpolate, snap;
    std::vector<std::string> gauges;
};

void add_walk_options(CLI::App& app, BatchOptions& o, WalkTexts& t)
{
    app.add_flag("--like-console", o.like_console,
                 "The console program's rules exactly: the chain walk, steps, no edges filled, only the value 1 "
                 "counts, its centimetres and its warnings; the result is byte for byte its own");
    // No default is captured because it depends on --like-console; the description states both
    // cases.
    app.add_option("--walk", t.walk,
                   "network: the shortest route from --start to --end over forks, staircases and gaps, with "
                   "branches from it; chain: from --start pixel to next pixel, as the console program; default "
                   "network, chain with --like-console")
        ->type_name("chain|network")
        ->check(CLI::IsMember({"chain", "network"}));
    const auto network_only = [&](CLI::Option* option) {
        return option->group("Network walk (the default, not --walk chain)");
    };
    network_only(app.add_option("--max-gap", t.max_gap,
                                "Join centerline pixels at most this far apart (straight line, pixels); default 0"))
        ->type_name("PIXELS");
    network_only(app.add_option("--gauge", t.gauges, "A known water level on the centerline (repeatable)"))
        ->type_name("LINE,COL,METRES");
    network_only(app.add_option("--gauges", o.gauges_path,
                                "Gauges from a CSV file with a header row naming line, column (or x, y, with crs "
                                "for the system of a row's) and altitude_m, and name or station for the one a "
                                "row's gauge is known by, or from a point layer on a georeferenced mask"))
        ->type_name("FILE.csv");
    network_only(app.add_option("--gauges-crs", o.gauges_crs,
                                "Coordinate system of the x and y of the --gauges CSV's rows that name none; "
                                "default the mask's"))
        ->type_name("CRS");
    network_only(app.add_option("--gauge-field", o.gauge_field,
                                "The altitude field of the --gauges CSV or point layer (GeoPackage, Shapefile, ...)"))
        ->type_name("NAME")
        ->capture_default_str();
    network_only(app.add_option("--interpolate", t.interpolate,
                                "distance: linear in the distance along the channel; steps: a constant step per "
                                "route pixel between gauges, as the chain walk; default distance"))
        ->type_name("steps|distance")
        ->check(CLI::IsMember({"steps", "distance"}));
    network_only(app.add_flag("--allow-decrease", o.allow_decrease,
                              "Accept gauges whose water falls going upstream"));
    network_only(app.add_option("--profile", o.profile_path,
                                "Write every valued centerline pixel: branch, line, column, distance in pixel sizes "
                                "and in map units (both metres on a longitude and latitude grid), altitude, the gauge's name"))
        ->type_name("FILE.csv");
    network_only(app.add_option("--chainage", o.chainage_path,
                                "Write every river pixel's distance along the channel from the start, as --output "
                                "is written: in hundredths of a pixel size in a .raw, in map units as --ot says "
                                "in a GIS raster (metres on a longitude and latitude grid)"))
        ->type_name("C.raw|C.tif");
    // Outside the network group because the chain walk accepts it as well; settle_snap refuses it
    // only with --like-console.
    app.add_option("--snap", t.snap,
                   "Move an end or a gauge off the centerline to the nearest centerline pixel the walk reaches at "
                   "most this far (map units on a georeferenced mask, metres on one in longitude and latitude, "
                   "else pixels); default 0, none moves")
        ->type_name("DISTANCE");
    app.add_flag("--strict", o.strict, "Make every warning an error: nothing is written");
    // Neither of the two flags is bound to a variable. settle_walk asks how often each was typed
    // and settles o.fill_edges from that.
    app.add_flag("--fill-edges")->description(
                 "Fill river pixels on the raster's outermost lines and columns too, from their neighbours inside "
                 "(the default)");
    app.add_flag("--no-fill-edges")->description(
                 "Leave river pixels on the raster's outermost lines and columns without a value, as the console "
                 "program does");
}

void settle_snap(const std::string& snap, BatchOptions& o)
{
    // Not typed: o.snap keeps its initial value, and the refusal beside --like-console does not
    // apply.
    if (snap.empty())
        return;
    if (o.like_console)
        throw UsageError("--like-console keeps the console program's rules, where the walk starts where it is "
                         "told; --snap departs from them");
    // Finiteness is tested before the sign, as NaN would pass the comparison with 0 below.
    if (!read_whole(std::string_view(snap), o.snap) || !std::isfinite(o.snap))
        refuse_value("--snap", snap, "is not a distance");
    if (o.snap < 0.0)
        refuse_input("--snap", snap, "is below 0");
}

// An empty value is a mistake, never a way to leave an option out: "--start-xy ''" would
// otherwise pass for absent. Checked first, before the option's own checks see it.
void refuse_empty_values(CLI::App& app)
{
    // transform puts its validator ahead of those already on the option, where check would add it
    // behind them; this is why the function has to run after everything is registered. The message
    // is built now and captured. An empty string returned means the value is accepted, and the
    // empty description adds nothing to the type name.
    for (CLI::Option* option : app.get_options())
        if (takes_value(*option))
            option->transform(CLI::Validator(
                [what = empty_value(*option)](const std::string& value) { return value.empty() ? what : ""; }, ""));
}

std::vector<OptionDescription> describe_options(const CLI::App& app)
{
    std::vector<OptionDescription> described;
    // Follows the order of registration, which is also that of --help. Help and version are
    // recognized by their pointers and left out.
    for (const CLI::Option* option : app.get_options())
        if (option != app.get_help_ptr() && option != app.get_version_ptr()) {
            const bool flag = option->get_items_expected_max() == 0;
            // The form without what the validators add after a colon.
            const std::string form = flag ? std::string() : option->get_type_name();
            // Takes the first long name, so an option registered with a short name alone would
            // break this line; those registered here have a long one.
            described.push_back({option->get_lnames().front(), flag, option->get_required(),
                                 form.substr(0, form.find(':')), option->get_description(), option->get_default_str()});
        }
    return described;
}

// The command line parsed into the options' texts; the text to print instead of a run when it asks
// for help or the version.
std::optional<std::string> parse_arguments(CLI::App& app, int argc, const char* const* argv)
{
    // "--report=" would take the next argument for its value.
    for (int k = 1; k < argc && std::string_view(argv[k]) != "--"; ++k) {
        const std::string_view argument = argv[k];
        // Matches only when the first "=" is the last character: "--report=" is caught, while
        // "--co=NAME=" is not, because its value is "NAME=". The name without the "=" is then
        // looked up, and an unknown one is left for the parse to refuse.
        const CLI::Option* const option =
            argument.starts_with("--") && argument.find('=') == argument.size() - 1
                ? app.get_option_no_throw(std::string(argument.substr(0, argument.size() - 1)))
                : nullptr;
        if (option != nullptr && takes_value(*option))
            throw UsageError(option->get_name() + ": " + empty_value(*option));
    }
    // The order of the handlers matters. Help, version and surplus arguments are all kinds of
    // ParseError in CLI11, so the general handler has to come last or it would turn a request for
    // help into a UsageError.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return app.help();
    } catch (const CLI::CallForAllHelp&) {
        return app.help("", CLI::AppFormatMode::All);
    } catch (const CLI::CallForVersion& version_text) {
        return std::string(version_text.what()) + "\n";
    } catch (const CLI::ExtrasError& e) {
        // The parse's own message is used only when no misspelled option is found among the
        // arguments.
        throw UsageError(unknown_option_text(argc, argv, app).value_or(e.what()));
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    // Nothing to print: the texts and options are filled, and the run goes on to settle_options.
    return std::nullopt;
}

// The options registered in the order --help lists them.
struct OptionTexts {
    // One object for the texts of all groups, filled by the parse through the references that
    // add_options hands to CLI11, then only read while settling.
    InputTexts inputs;
    EndTexts ends;
    OutputTexts outputs;
    WalkTexts walk;
    DemTexts dem;
};

void add_options(CLI::App& app, BatchOptions& o, OptionTexts& t)
{
    add_input_options(app, o, t.inputs);
    add_end_options(app, o, t.ends);
    add_output_options(app, o, t.outputs);
    add_missing_descriptor_options(app, t.inputs);
    add_run_options(app, o);
    add_walk_options(app, o, t.walk);
    add_dem_options(app, o, t.dem);
    // Last, because it goes through the options registered so far; one added after it would accept
    // an empty value and pass for not typed.
    refuse_empty_values(app);
}

// The options checked and settled in the order their refusals are told.
void settle_options(const CLI::App& app, const OptionTexts& t, BatchOptions& o)
{
    // The order carries data as well as messages. settle_end_positions fills the ends that
    // settle_walk asks for; settle_walk settles o.walk for the DEM and drawn centerline steps;
    // settle_dem_options sets the flags that settle_end_altitudes reads. Moving a step ahead of
    // what it depends on would make it judge initial values.
    check_gdal_needs(o, {{"--mask-band", t.inputs.mask_band != "1"},
                         {"--centerline-band", t.inputs.centerline_band != "1"},
                         {"--start-xy", app.count("--start-xy") > 0},
                         {"--end-xy", app.count("--end-xy") > 0},
                         {"--xy-crs", app.count("--xy-crs") > 0},
                         {"--grid", app.count("--grid") > 0},
                         {"--gauges-crs", !o.gauges_crs.empty()},
                         {"--cog", app.count("--cog") > 0},
                         {"--co", app.count("--co") > 0}});
    check_quicklook_needs(app);
    settle_end_positions(app, t.ends, o);
    settle_grid_and_bands(t.inputs, o);
    settle_outputs(app, t.outputs, o);
    settle_walk(app, t.walk.walk, t.walk.max_gap, t.walk.interpolate, t.walk.gauges, o);
    settle_values(app, t.inputs.river_values, t.inputs.centerline_values, o);
    settle_snap(t.walk.snap, o);
    settle_dem_options(app, t.dem, t.ends.start_altitude, t.ends.end_altitude, o);
    settle_drawn_centerline(app, t.dem, o);
    settle_end_altitudes(t.ends, o);
    settle_missing_descriptor(t.inputs, o);
}

// parse_options's work. described: when given, the options a run takes (--help and --version are
// not among them) are put there, and nothing is parsed.
CommandLine read_command_line(int argc, const char* const* argv, std::vector<OptionDescription>* described)
{
    CLI::App app{"Estimates the altitude of a river's water surface over the whole river mask from the mask, "
                 "its centerline and the altitudes of the centerline's two ends, without a dialog.",
                 "talvane-batch"};
    app.set_version_flag("--version", std::string("talvane-batch ") + version);
    app.get_formatter()->column_width(34);
    // Both objects are written to during the parse through references held by app, so they have to
    // exist until parse_arguments has returned.
    BatchOptions o;
    OptionTexts texts;
    add_options(app, o, texts);
    // Has to come before the parse: the caller passes only a program name, and parsing that would
    // fail on the required --mask and --output.
    if (described != nullptr) {
        *described = describe_options(app);
        return {};
    }
    // A text without options tells the caller to print it and not to run; further down, options
    // with an empty text mean the opposite. Nothing is settled for a help request, so other
    // options on the same line are not judged by settle_options.
    if (std::optional<std::string> answer = parse_arguments(app, argc, argv))
        return {std::nullopt, std::move(*answer)};
    settle_options(app, texts, o);
    return {o, {}};
}

}  // namespace

CommandLine parse_options(int argc, const char* const* argv)
{
    return read_command_line(argc, argv, nullptr);
}

// Registers the options exactly as a real run does and reads them back, so that the descriptions
// cannot drift from what the command line accepts. The argument list holds a program name only and
// is not parsed.
std::vector<OptionDescription> option_descriptions()
{
    const char* const program[] = {"talvane-batch"};
    std::vector<OptionDescription> described;
    read_command_line(1, program, &described);
    return described;
}

}  // namespace talvane
