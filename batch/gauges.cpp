// Gauges from the command line and from CSV files.
#include "gauges.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

#include "errors.h"
#include "number_text.h"
#include "run_options.h"

namespace talvane {

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The fields of one line of comma-separated values. A field may stand in double quotes, as spreadsheets write
// a name that holds a comma, with a doubled quote for a quote inside it; nothing when a quote is not closed or
// text follows the closing one.
std::optional<std::vector<std::string>> fields(std::string_view line)
{
    std::vector<std::string> out;
    for (std::size_t from = 0;;) {
        std::size_t comma = line.find(',', from);
        std::string_view field = trimmed(line.substr(from, comma == std::string_view::npos ? std::string_view::npos
                                                                                           : comma - from));
        if (field.starts_with('"')) {
            const std::size_t opening = line.find('"', from);
            std::string unquoted;
            std::size_t at = opening + 1;
            for (;; ++at) {
                if (at >= line.size())
                    return std::nullopt;
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"')
                        ++at;
                    else
                        break;
                }
                unquoted += line[at];
            }
            comma = line.find(',', at + 1);
            const std::string_view after =
                line.substr(at + 1, comma == std::string_view::npos ? std::string_view::npos : comma - at - 1);
            if (!trimmed(after).empty())
                return std::nullopt;
            out.push_back(std::move(unquoted));
        } else {
            out.emplace_back(field);
        }
        if (comma == std::string_view::npos)
            return out;
        from = comma + 1;
    }
}

// Line, column and altitude from their texts; what is wrong when they cannot be used.
std::optional<Gauge> gauge_from(std::string_view line, std::string_view column, std::string_view altitude,
                                std::string& what_is_wrong)
{
    Gauge g;
    if (!read_whole(line, g.at.line) || !read_whole(column, g.at.column)) {
        what_is_wrong = "the line and the column must be whole numbers";
        return std::nullopt;
    }
    if (!read_metres(altitude, g.altitude_m, what_is_wrong))
        return std::nullopt;
    return g;
}

}  // namespace

NamedGauge parse_gauge(const std::string& option, const std::string& token)
{
    const auto parts = fields(token);
    std::string what_is_wrong = "is not LINE,COLUMN,ALTITUDE_M";
    if (parts && parts->size() == 3) {
        if (const auto g = gauge_from((*parts)[0], (*parts)[1], (*parts)[2], what_is_wrong))
            return {*g, option + " " + token, std::nullopt, "", ""};
        // A level out of the result's range is well written: no result can hold it.
        LineColumn at;
        if (read_whole((*parts)[0], at.line) && read_whole((*parts)[1], at.column) && is_a_number((*parts)[2]))
            throw InputError(option + ": '" + token + "': " + what_is_wrong);
    }
    throw UsageError(option + ": '" + token + "': " + what_is_wrong);
}

std::vector<NamedGauge> read_gauges_csv(const std::string& path, const std::string& altitude_field)
{
    const auto lower_case = [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name;
    };
    const std::string altitude_name = lower_case(altitude_field);
    std::ifstream in(path);
    if (!in)
        throw FileError("cannot open the gauges '" + path + "': " + std::strerror(errno));
    std::string text;
    int number = 0;
    std::optional<std::size_t> line_at, column_at, x_at, y_at, altitude_at, station_at, crs_at;
    std::size_t columns = 0;
    std::vector<NamedGauge> gauges;
    const auto where = [&] { return "'" + path + "' line " + std::to_string(number); };
    while (std::getline(in, text)) {
        ++number;
        // The byte order mark a spreadsheet puts at the start of a CSV saved as UTF-8.
        if (number == 1 && text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        if (trimmed(text).empty())
            continue;
        const auto quoted = fields(text);
        if (!quoted)
            throw InputError(where() + ": '" + std::string(trimmed(text)) +
                             "' has a quoted field whose closing quote is missing or followed by more than a comma");
        const std::vector<std::string>& parts = *quoted;
        if (columns == 0) {
            columns = parts.size();
            for (std::size_t k = 0; k < parts.size(); ++k) {
                const std::string name = lower_case(parts[k]);
                if (name == altitude_name)
                    altitude_at = k;
                else if (name == "line")
                    line_at = k;
                else if (name == "column")
                    column_at = k;
                else if (name == "x")
                    x_at = k;
                else if (name == "y")
                    y_at = k;
                else if (name == "name" || (name == "station" && !station_at))
                    station_at = k;
                else if (name == "crs")
                    crs_at = k;
            }
            if (!((line_at && column_at) || (x_at && y_at)) || !altitude_at)
                throw InputError(where() + ": the header '" + std::string(trimmed(text)) +
                                 "' must name the columns line, column (or x, y) and " + altitude_field +
                                 (altitude_field == "altitude_m" ? " (or another that --gauge-field names)" : "") +
                                 ", separated by commas");
            continue;
        }
        if (parts.size() != columns)
            throw InputError(where() + ": '" + std::string(trimmed(text)) + "' has " + std::to_string(parts.size()) +
                             " fields, the header " + std::to_string(columns));
        std::string what_is_wrong;
        const std::string station = station_at ? parts[*station_at] : "";
        const std::string crs = crs_at ? parts[*crs_at] : "";
        const auto named = [&] { return station.empty() ? where() : "'" + station + "' (" + where() + ")"; };
        if (line_at && column_at) {
            const auto g = gauge_from(parts[*line_at], parts[*column_at], parts[*altitude_at], what_is_wrong);
            if (!g)
                throw InputError(named() + ": " + what_is_wrong);
            if (!crs.empty())
                throw InputError(named() + ": its crs '" + crs + "' is the system of x and y, and the file gives its "
                                 "gauges by line and column");
            gauges.push_back({*g, where(), std::nullopt, station, ""});
            continue;
        }
        MapPoint xy;
        Gauge g;
        if (!read_whole(parts[*x_at], xy.x) || !read_whole(parts[*y_at], xy.y) || !std::isfinite(xy.x) ||
            !std::isfinite(xy.y))
            throw InputError(named() + ": x and y must be numbers");
        if (!read_metres(parts[*altitude_at], g.altitude_m, what_is_wrong))
            throw InputError(named() + ": " + what_is_wrong);
        gauges.push_back({g, where(), xy, station, crs});
    }
    if (in.bad())
        throw FileError("cannot read the gauges '" + path + "': " + std::strerror(errno));
    if (columns == 0)
        throw InputError("'" + path + "' is empty: it needs a header row naming line, column and altitude_m");
    return gauges;
}

}  // namespace talvane
