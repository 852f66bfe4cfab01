// What every stage of a batch run shares: the progress and the warnings said so far.
#ifndef TALVANE_BATCH_RUN_CONTEXT_H
#define TALVANE_BATCH_RUN_CONTEXT_H

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "gdal_availability.h"
#include "progress.h"

namespace talvane {

// A run stopped because its caller asked (Ctrl+C in Python): its outputs are not written.
class RunStopped : public std::runtime_error {
public:
    RunStopped() : std::runtime_error("the run was stopped before it ended; nothing was written") {}
};

struct RunContext {
    // print_warnings: false for a caller that takes them from the report. strict: every warning
    // ends the run as an error.
    explicit RunContext(bool quiet, bool print_warnings = true, ProgressListener listener = {},
                        bool warnings_are_errors = false)
        : progress(!quiet, std::move(listener)), printing_warnings(print_warnings), strict(warnings_are_errors)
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

    // What GDAL warned of since the last time, in this run's words; with strict, the first thrown.
    void tell_gdal_warnings()
    {
        for (const std::string& warning : take_gdal_warnings())
            warn(warning);
    }

    // Between stages and from long loops; throws RunStopped when the caller asks to stop. May be
    // asked on any thread.
    void stop_if_asked() const
    {
        if (stop_asked && stop_asked())
            throw RunStopped();
    }
    // The next stage, unless the caller asks to stop.
    void stage(const char* name)
    {
        stop_if_asked();
        tell_gdal_warnings();
        progress.stage(name);
    }

    ProgressBar progress;
    bool printing_warnings;
    bool strict;
    std::vector<std::string> warnings;
    std::function<bool()> stop_asked;  // none: the run goes on to its end
};

}  // namespace talvane

#endif
