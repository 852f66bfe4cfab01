// What every stage of a batch run shares: the progress and the warnings said so far.
#ifndef TALVANE_BATCH_RUN_CONTEXT_H
#define TALVANE_BATCH_RUN_CONTEXT_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "progress.h"

namespace talvane {

struct RunContext {
    // print_warnings: false for a caller that takes them from the report.
    explicit RunContext(bool quiet, bool print_warnings = true, ProgressListener listener = {})
        : progress(!quiet, std::move(listener)), printing_warnings(print_warnings)
    {
    }

    // On standard error at once, and kept for the report.
    void warn(const std::string& warning)
    {
        if (printing_warnings) {
            progress.clear();
            std::fprintf(stderr, "talvane-batch: warning: %s\n", warning.c_str());
        }
        warnings.push_back(warning);
    }

    ProgressBar progress;
    bool printing_warnings;
    std::vector<std::string> warnings;
};

}  // namespace talvane

#endif
