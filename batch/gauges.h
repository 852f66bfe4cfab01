// Gauges: water levels known at centerline pixels, from --gauge options and from a CSV file.
#ifndef TALVANE_BATCH_GAUGES_H
#define TALVANE_BATCH_GAUGES_H

#include <optional>
#include <string>
#include <vector>

#include "georeference.h"
#include "network_walk.h"

namespace talvane {

// A gauge and where the user gave it: "--gauge 12,40,101.5", "'g.csv' line 4".
struct NamedGauge {
    Gauge gauge;
    std::string name;
    std::optional<MapPoint> xy;  // where it was given in map coordinates, its pixel to be found
    std::string station;         // the name it is known by, from its row or feature; empty: none
    // The system of xy; empty: the one the run gives the file's gauges, and once the run's gauges are
    // settled, the mask's.
    std::string crs;

    // For messages: "'Pont Neuf' ('g.csv' line 4)", or where it was given for a gauge without a station.
    std::string label() const { return station.empty() ? name : "'" + station + "' (" + name + ")"; }
    // The system of the map coordinates it was given in (empty: the mask's); none: by line and column.
    std::optional<std::string> given_in() const { return xy ? std::optional<std::string>(crs) : std::nullopt; }
};

// "LINE,COLUMN,ALTITUDE_M". Throws UsageError naming the option and the value when it is not of
// that form, InputError when its level is beyond what the result holds.
NamedGauge parse_gauge(const std::string& option, const std::string& token);

// A CSV file with a header row naming the columns line, column (or x, y, in the system of a crs
// column where a row names one) and the altitude (altitude_field, altitude_m unless --gauge-field
// names another; names matched whatever their case) in any order, with name or station for the
// station's name (other columns are passed over), then one gauge per row; blank lines are skipped.
// The fields are split by commas, or by semicolons where the header names its columns only so.
// Throws FileError when it cannot be read, InputError naming the file and the line (and the column,
// for a field) for a header or a row it cannot use.
std::vector<NamedGauge> read_gauges_csv(const std::string& path, const std::string& altitude_field = "altitude_m");

}  // namespace talvane

#endif
