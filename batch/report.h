// The facts of one run: as JSON for --report, and as a few lines for standard output.
#ifndef TALVANE_BATCH_REPORT_H
#define TALVANE_BATCH_REPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "facts.h"

namespace talvane {

struct RunFacts {
    std::string output_path, output_descriptor_path;
    int lines = 0;
    int columns = 0;
    WalkFacts walk;
    FillFacts fill;
    ResultFacts result;
    double wall_time_s = 0.0;
    std::vector<std::string> warnings;
};

nlohmann::ordered_json report_json(const RunFacts& facts);
std::string summary(const RunFacts& facts);

}  // namespace talvane

#endif
