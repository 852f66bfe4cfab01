// The command line of talvane-batch.
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <string_view>

#include "version.h"
#include "walk.h"

namespace talvane {

namespace {

[[noreturn]] void refuse_value(const std::string& option, const std::string& token, const std::string& what)
{
    throw UsageError(option + ": '" + token + "' " + what);
}

// The whole token must be the number; a leading plus sign is taken as people write it.
template <class Number>
bool read_whole(std::string_view text, Number& value)
{
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    return error == std::errc{} && end == last;
}

double parse_metres(const std::string& option, const std::string& token)
{
    double metres = 0.0;
    if (!read_whole(token, metres) || !std::isfinite(metres))
        refuse_value(option, token,
                     token.find(',') != std::string::npos ? "is not a number (use a full stop as decimal point)"
                                                          : "is not a number");
    if (!centimetres_fit(metres))
        refuse_value(option, token, "is beyond the range of the result in centimetres");
    return metres;
}

// Two whole numbers separated by a comma, such as "12,340".
std::pair<int, int> parse_pair(const std::string& option, const std::string& token, const char* form)
{
    const std::size_t comma = token.find(',');
    std::pair<int, int> pair;
    if (comma == std::string::npos ||
        !read_whole(std::string_view(token).substr(0, comma), pair.first) ||
        !read_whole(std::string_view(token).substr(comma + 1), pair.second))
        refuse_value(option, token, std::string("is not ") + form + ", two whole numbers separated by a comma");
    return pair;
}

int parse_whole(const std::string& option, const std::string& token)
{
    int value = 0;
    if (!read_whole(token, value))
        refuse_value(option, token, "is not a whole number");
    return value;
}

PixelPosition parse_position(const std::string& option, const std::string& token)
{
    const auto [line, column] = parse_pair(option, token, "LINE,COL");
    return {line, column};
}

}  // namespace

CommandLine parse_options(int argc, const char* const* argv)
{
    CLI::App app{"Estimates the altitude of a river's water surface over the whole river mask from the mask, "
                 "its centerline and the altitudes of the centerline's two ends, without a dialog.",
                 "talvane-batch"};
    app.set_version_flag("--version", std::string("talvane-batch ") + version);
    app.get_formatter()->column_width(34);

    BatchOptions o;
    std::string start, end, start_altitude, end_altitude, size, pixel_size;
    app.add_option("--mask", o.mask_path, "River mask, one byte per pixel, 1 = river; its size in M.txt beside it")
        ->required()
        ->type_name("M.raw");
    app.add_option("--centerline", o.centerline_path, "Centerline, one byte per pixel, 1 = centerline")
        ->required()
        ->type_name("S.raw");
    app.add_option("--start", start, "Lower end of the centerline, where the walk starts (0,0 = upper left)")
        ->required()
        ->type_name("LINE,COL");
    app.add_option("--start-altitude", start_altitude, "Altitude of the lower end, metres")
        ->required()
        ->type_name("METRES");
    app.add_option("--end", end, "Upper end of the centerline, checked to lie inside the raster")
        ->type_name("LINE,COL");
    app.add_option("--end-altitude", end_altitude, "Altitude of the upper end, metres, not below the lower end's")
        ->required()
        ->type_name("METRES");
    app.add_option("--output", o.output_path,
                   "Result: 32-bit little-endian centimetres, -99999 = no value; its descriptor R.txt beside it")
        ->required()
        ->type_name("R.raw");
    app.add_option("--size", size, "Size of an input whose descriptor is missing")->type_name("LINES,COLUMNS");
    app.add_option("--pixel-size", pixel_size,
                   "Pixel size for the result's descriptor when the mask's descriptor is missing or lacks it")
        ->type_name("N")
        ->default_str("1");
    app.add_flag("--overwrite", o.overwrite, "Replace existing outputs");
    app.add_option("--report", o.report_path, "Write the run's facts as JSON")->type_name("FILE.json");
    app.add_option("--trace", o.trace_path, "Fill pass by pass and write its trace, as the console program prints it")
        ->type_name("FILE");
    app.add_flag("--quiet", o.quiet, "No summary on standard output, no progress bar");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, app.help()};
    } catch (const CLI::CallForAllHelp&) {
        return {std::nullopt, app.help("", CLI::AppFormatMode::All)};
    } catch (const CLI::CallForVersion& version_text) {
        return {std::nullopt, std::string(version_text.what()) + "\n"};
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }

    o.start = parse_position("--start", start);
    if (!end.empty())
        o.end = parse_position("--end", end);
    o.start_altitude_m = parse_metres("--start-altitude", start_altitude);
    o.end_altitude_m = parse_metres("--end-altitude", end_altitude);
    if (o.end_altitude_m < o.start_altitude_m)
        throw UsageError("--end-altitude: " + end_altitude + " m is below --start-altitude " + start_altitude +
                         " m; the upper end cannot lie lower than the lower end");
    if (!pixel_size.empty())
        o.pixel_size = parse_whole("--pixel-size", pixel_size);
    if (!size.empty()) {
        const auto [lines, columns] = parse_pair("--size", size, "LINES,COLUMNS");
        if (lines < 1 || columns < 1)
            refuse_value("--size", size, "needs at least 1 line and 1 column");
        o.size = RasterSize{lines, columns};
    }
    return {o, {}};
}

}  // namespace talvane
