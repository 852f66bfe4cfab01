// What every stage of a batch run shares: the progress bar and the warnings said so far.
#ifndef TALVANE_BATCH_RUN_CONTEXT_H
#define TALVANE_BATCH_RUN_CONTEXT_H

#include <cstdio>
#include <string>
#include <vector>

#include "progress.h"

namespace talvane {

struct RunContext {
    explicit RunContext(bool quiet) : progress(progress_wanted(quiet)) {}

    // On standard error at once, and kept for the report.
    void warn(const std::string& warning)
    {
        progress.clear();
        std::fprintf(stderr, "talvane-batch: warning: %s\n", warning.c_str());
        warnings.push_back(warning);
    }

    ProgressBar progress;
    std::vector<std::string> warnings;
};

}  // namespace talvane

#endif
