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

// Returns a view into the caller's text, with nothing copied, so the result is good only as long
// as that text is. A text of nothing but white space comes back empty, which is how blank lines
// are recognised below.
std::string_view trimmed(std::string_view text)
{
    // The cast matters: std::isspace is undefined for a negative char, which a byte of UTF-8 text
    // can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The fields of one line of values split by separator. A field may stand in double quotes, as spreadsheets
// write a name that holds a comma, with a doubled quote for a quote inside it; nothing when a quote is not
// closed or text follows the closing one.
std::optional<std::vector<std::string>> fields(std::string_view line, char separator = ',')
{
    std::vector<std::string> out;
    // Each turn takes one field. A separator at the very end leaves from at line.size(), which
    // substr accepts, so "1,2," gives three fields, the last one empty.
    for (std::size_t from = 0;;) {
        // Provisional: for a quoted field this separator may lie inside the quotes, so it is
        // looked for again once the closing quote is known.
        std::size_t comma = line.find(separator, from);
        std::string_view field = trimmed(line.substr(from, comma == std::string_view::npos ? std::string_view::npos
                                                                                           : comma - from));
        if (field.starts_with('"')) {
            // Only white space can stand between from and the quote that the trimmed field starts
            // with, so the first quote found is the opening one.
            const std::size_t opening = line.find('"', from);
            std::string unquoted;
            std::size_t at = opening + 1;
            for (;; ++at) {
                if (at >= line.size())
                    return std::nullopt;
                // A quote followed by another stands for one quote, and the first of the two is
                // stepped over; a quote followed by anything else closes the field. Thus "a""b" in
                // the file becomes a"b.
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"')
                        ++at;
                    else
                        break;
                }
                unquoted += line[at];
            }
            comma = line.find(separator, at + 1);
            const std::string_view after =
                line.substr(at + 1, comma == std::string_view::npos ? std::string_view::npos : comma - at - 1);
            // White space may stand between the closing quote and the separator, while white space
            // inside the quotes is kept as part of the field.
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
    // On failure g may be half filled, but it is local and dropped, so callers get a whole gauge
    // or none.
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
    // This text stands when the token does not split into three fields; gauge_from replaces it
    // with a closer reason when one of the three cannot be used.
    std::string what_is_wrong = "is not LINE,COLUMN,ALTITUDE_M";
    if (parts && parts->size() == 3) {
        if (const auto g = gauge_from((*parts)[0], (*parts)[1], (*parts)[2], what_is_wrong))
            return {*g, option + " " + token, std::nullopt, "", ""};
        // A level out of the result's range is well written: no result can hold it.
        LineColumn at;
        // Reached only after gauge_from has refused the three parts. If all of them are numbers of
        // the right kind, the form is right and the level is at fault, hence InputError;
        // "12,forty,101.5" falls through to UsageError.
        if (read_whole((*parts)[0], at.line) && read_whole((*parts)[1], at.column) && is_a_number((*parts)[2]))
            throw InputError(option + ": '" + token + "': " + what_is_wrong);
    }
    throw UsageError(option + ": '" + token + "': " + what_is_wrong);
}

namespace {

// The columns a header names, matched whatever their case.
struct GaugeColumns {
    // Positions in the header, counted from 0, which also index the fields of each row.
    std::optional<std::size_t> line, column, x, y, altitude, station, crs;
    std::size_t count = 0;
    std::vector<std::string> names;  // as the header writes them, for messages

    // One whole pair is needed: line with y does not do. read_gauges_csv relies on this when it
    // dereferences the positions.
    bool complete() const { return ((line && column) || (x && y)) && altitude; }
};

// Works byte by byte, so in the default C locale only A to Z change and accented letters must
// match as written.
std::string lower_case(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Expects altitude_name in lower case already, since only the header's names are lowered here.
// Unknown names are passed over, and the result may be incomplete, which the caller checks.
GaugeColumns columns_named(const std::vector<std::string>& header, const std::string& altitude_name)
{
    GaugeColumns c;
    c.count = header.size();
    c.names = header;
    for (std::size_t k = 0; k < header.size(); ++k) {
        const std::string name = lower_case(header[k]);
        // Tested first, so a column chosen as the altitude is taken as such even if it is called x
        // or name. Further down, name wins over station in either order: it replaces a station
        // already found, while station only fills an empty place.
        if (name == altitude_name)
            c.altitude = k;
        else if (name == "line")
            c.line = k;
        else if (name == "column")
            c.column = k;
        else if (name == "x")
            c.x = k;
        else if (name == "y")
            c.y = k;
        else if (name == "name" || (name == "station" && !c.station))
            c.station = k;
        else if (name == "crs")
            c.crs = k;
    }
    return c;
}

struct GaugeRow {
    int number = 0;  // of its line in the file
    std::string text;
    std::vector<std::string> fields;
};

}  // namespace

// A header that names its columns only when split by semicolons, as spreadsheets set to a language
// with a decimal comma export, is read so; its numbers then take a decimal comma where any of them
// does, and a full stop among them is refused, since it might be a thousands separator.
std::vector<NamedGauge> read_gauges_csv(const std::string& path, const std::string& altitude_field)
{
    const std::string altitude_name = lower_case(altitude_field);
    std::ifstream in(path);
    if (!in)
        throw FileError("cannot open the gauges '" + path + "': " + std::strerror(errno));
    std::string text;
    int number = 0;
    char separator = ',';
    std::optional<GaugeColumns> columns;
    std::vector<GaugeRow> rows;
    const auto where = [&](int line) { return "'" + path + "' line " + std::to_string(line); };
    while (std::getline(in, text)) {
        // Blank lines are counted too, so that the numbers in messages match what an editor shows.
        ++number;
        // The byte order mark a spreadsheet puts at the start of a CSV saved as UTF-8.
        if (number == 1 && text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        if (trimmed(text).empty())
            continue;
        // Split by commas until the header settles the separator, then by whichever it chose.
        auto quoted = fields(text, separator);
        // A header with a broken quote leaves columns unset and goes on to the quote error below.
        if (!columns && quoted) {
            columns = columns_named(*quoted, altitude_name);
            // Commas are tried first, and semicolons only when they fail: "line;column;altitude_m"
            // is a single unknown name by commas and three known ones by semicolons.
            if (!columns->complete() && text.find(';') != std::string::npos)
                if (const auto split = fields(text, ';'))
                    if (GaugeColumns by_semicolons = columns_named(*split, altitude_name); by_semicolons.complete()) {
                        separator = ';';
                        columns = std::move(by_semicolons);
                    }
            if (!columns->complete())
                throw InputError(where(number) + ": the header '" + std::string(trimmed(text)) +
                                 "' must name the columns line, column (or x, y) and " + altitude_field +
                                 (altitude_field == "altitude_m" ? " (or another that --gauge-field names)" : "") +
                                 ", separated by commas (or semicolons)");
            continue;
        }
        if (!quoted)
            throw InputError(where(number) + ": '" + std::string(trimmed(text)) +
                             "' has a quoted field whose closing quote is missing or followed by more than a " +
                             (separator == ',' ? "comma" : "semicolon"));
        // Every row kept has as many fields as the header, so the column positions can index it
        // below without another check.
        if (quoted->size() != columns->count)
            throw InputError(where(number) + ": '" + std::string(trimmed(text)) + "' has " +
                             std::to_string(quoted->size()) + " fields, the header " + std::to_string(columns->count));
        rows.push_back({number, std::string(trimmed(text)), std::move(*quoted)});
    }
    // The loop also ends at a plain end of file; only a read error sets bad.
    if (in.bad())
        throw FileError("cannot read the gauges '" + path + "': " + std::strerror(errno));
    if (!columns)
        throw InputError("'" + path + "' is empty: it needs a header row naming line, column and altitude_m");
    const GaugeColumns& c = *columns;
    // Line and column win when the header names x and y as well, which are then not read.
    const bool by_line = c.line && c.column;
    const std::vector<std::size_t> numeric = by_line ? std::vector<std::size_t>{*c.line, *c.column, *c.altitude}
                                                     : std::vector<std::size_t>{*c.x, *c.y, *c.altitude};
    // Settled over all rows before any is converted, which is why they are collected first: a
    // single "101,5" in the last row makes "1.250" in the first ambiguous. With commas as the
    // separator this is never so.
    const bool decimal_comma = separator == ';' && std::any_of(rows.begin(), rows.end(), [&](const GaugeRow& row) {
        return std::any_of(numeric.begin(), numeric.end(),
                           [&](std::size_t k) { return row.fields[k].find(',') != std::string::npos; });
    });
    std::vector<NamedGauge> gauges;
    for (GaugeRow& row : rows) {
        const std::string station = c.station ? row.fields[*c.station] : "";
        const std::string crs = c.crs ? row.fields[*c.crs] : "";
        // How messages name the row: by its station and place, or by its place alone when it has
        // no station.
        const std::string named = station.empty() ? where(row.number) : "'" + station + "' (" + where(row.number) + ")";
        // "'g.csv' line 3, column altitude_m: ..."
        const auto refuse = [&](std::size_t k, const std::string& what_is_wrong) {
            throw InputError(named + ", column '" + c.names[k] + "': " + what_is_wrong);
        };
        // Fields are checked and rewritten in place before any is read, so that "101,5" reaches
        // the number readers as "101.5".
        for (const std::size_t k : numeric) {
            std::string& field = row.fields[k];
            if (field.empty())
                refuse(k, "the field is empty; it needs a number");
            if (decimal_comma) {
                if (field.find('.') != std::string::npos)
                    refuse(k, "'" + field + "' has a full stop, where the file's other numbers have a decimal "
                              "comma: give every number one way");
                std::replace(field.begin(), field.end(), ',', '.');
            }
        }
        const auto whole = [&](std::size_t k, int& value) {
            if (!read_whole(row.fields[k], value))
                refuse(k, "'" + row.fields[k] + "' is not a whole number");
        };
        const auto coordinate = [&](std::size_t k, double& value) {
            // The finite test turns away infinities and NaN, which have no place on a map.
            if (!read_whole(row.fields[k], value) || !std::isfinite(value))
                refuse(k, "'" + row.fields[k] + "' is not a number");
        };
        Gauge g;
        // Stays empty for gauges given by line and column; NamedGauge::given_in tells the two
        // kinds apart by it.
        std::optional<MapPoint> xy;
        if (by_line) {
            whole(*c.line, g.at.line);
            whole(*c.column, g.at.column);
            // A crs beside line and column is refused rather than passed over, since it would
            // suggest that the numbers are map coordinates.
            if (!crs.empty())
                throw InputError(named + ": its crs '" + crs + "' is the system of x and y, and the file gives its "
                                 "gauges by line and column");
        } else {
            xy.emplace();
            coordinate(*c.x, xy->x);
            coordinate(*c.y, xy->y);
        }
        std::string what_is_wrong;
        if (!read_metres(row.fields[*c.altitude], g.altitude_m, what_is_wrong))
            refuse(*c.altitude, what_is_wrong);
        // For a gauge given by x and y the pixel is not set here: settle_network finds it from xy
        // and crs, with --gauges-crs in place of an empty crs.
        gauges.push_back({g, where(row.number), xy, station, by_line ? "" : crs});
    }
    return gauges;
}

}  // namespace talvane
