// The facts of one run: as JSON for --report, and as a few lines for standard output.
#ifndef TALVANE_BATCH_REPORT_H
#define TALVANE_BATCH_REPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dem_facts.h"
#include "facts.h"
#include "georeference.h"
#include "quicklook.h"

namespace talvane {

struct EndFacts {
    PixelPosition pixel;
    std::optional<MapPoint> map;  // the pixel's centre, when the mask is georeferenced
};

struct QuicklookFacts {
    std::string path;
    std::optional<QuicklookBar> bar;  // the altitudes at the colour bar's ends
    std::string world_file_path;      // empty: none, the grid has no georeferencing
};

struct RunFacts {
    std::string output_path;
    std::string output_descriptor_path;  // empty: a result that is not raw has none
    std::string output_type;             // "Float32" (metres) or "Int32" (centimetres); empty: the result is no file
    EndFacts start;
    std::optional<EndFacts> end;
    std::optional<QuicklookFacts> quicklook;
    int lines = 0;
    int columns = 0;
    WalkFacts walk;
    FillFacts fill;
    ResultFacts result;
    std::optional<DrawnCenterlineFacts> drawn;  // the centerline drawn from the mask
    std::optional<DemFacts> dem;
    double wall_time_s = 0.0;
    std::vector<std::string> warnings;
};

nlohmann::ordered_json report_json(const RunFacts& facts);
std::string summary(const RunFacts& facts);

}  // namespace talvane

#endif
