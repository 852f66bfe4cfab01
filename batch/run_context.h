// What every stage of a batch run shares: the progress and the warnings said so far.
#ifndef TALVANE_BATCH_RUN_CONTEXT_H
#define TALVANE_BATCH_RUN_CONTEXT_H

#include <cstdio>
#include <string>
#include <vector>

#include "errors.h"
#include "progress.h"

namespace talvane {

struct RunContext {
    // print_warnings: false for a caller that takes them from the report. strict: every warning
    // ends the run as an error.
    explicit RunContext(bool quiet, bool print_warnings = true, bool warnings_are_errors = false)
        : progress(!quiet), printing_warnings(print_warnings), strict(warnings_are_errors)
    {
    }

    // On standard error at once, and kept for the report; with strict, thrown as InputError.
    void warn(const std::string& warning)
    {
        if (strict)
            throw InputError(warning + " (--strict makes it an error)");
        if (printing_warnings) {
            progress.clear();
            std::fprintf(stderr, "talvane-batch: warning: %s\n", warning.c_str());
        }
        warnings.push_back(warning);
    }

    ProgressBar progress;
    bool printing_warnings;
    bool strict;
    std::vector<std::string> warnings;
};

}  // namespace talvane

#endif
