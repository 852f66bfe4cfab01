// The facts of one run: as JSON for --report, and as a few lines for standard output.
#ifndef TALVANE_BATCH_REPORT_H
#define TALVANE_BATCH_REPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "facts.h"
#include "options.h"

namespace talvane {

struct RunFacts {
    std::string output_path, output_descriptor_path;
    int lines = 0;
    int columns = 0;
    int centerline_pixels = 0;
    int path_length = 0;                    // path points valued, the start point included
    std::optional<PixelPosition> dead_end;  // the last point reached, when the walk met a dead end
    CenterlineShape shape;
    bool pass_by_pass = false;              // the traced fill rather than the linear one
    std::int64_t filled = 0;                // river pixels that received a mean
    std::int64_t passes = 0;
    ResultFacts result;
    double wall_time_s = 0.0;
    std::vector<std::string> warnings;
};

nlohmann::ordered_json report_json(const RunFacts& facts);
std::string summary(const RunFacts& facts);

}  // namespace talvane

#endif
