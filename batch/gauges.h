// Gauges: water levels known at centerline pixels, from --gauge options and from a CSV file.
#ifndef TALVANE_BATCH_GAUGES_H
#define TALVANE_BATCH_GAUGES_H

#include <string>
#include <vector>

#include "network_walk.h"

namespace talvane {

// A gauge and where the user gave it, for messages: "--gauge 12,40,101.5", "'g.csv' line 4".
struct NamedGauge {
    Gauge gauge;
    std::string name;
};

// "LINE,COLUMN,ALTITUDE_M". Throws UsageError naming the option and the value.
NamedGauge parse_gauge(const std::string& option, const std::string& token);

// A CSV file with a header row naming the columns line, column and altitude_m in any order (other
// columns are passed over), then one gauge per row; blank lines are skipped. Map coordinates (x, y)
// need a georeferenced mask, which raw rasters are not. Throws FileError when
// it cannot be read, InputError naming the file and the line for a header or a row it cannot use.
std::vector<NamedGauge> read_gauges_csv(const std::string& path);

}  // namespace talvane

#endif
