// The command line of talvane-batch: every option checked and converted before any file is touched.
#ifndef TALVANE_BATCH_COMMAND_LINE_H
#define TALVANE_BATCH_COMMAND_LINE_H

#include <optional>
#include <string>
#include <vector>

#include "run_options.h"

namespace talvane {

// What the command line asks for: a run, or a text to show on standard output (--help, --version).
struct CommandLine {
    std::optional<BatchOptions> run;
    std::string text;
};

// Throws UsageError for a command line that cannot be read: an option missing or unknown (with the
// closest valid name), a value not of its option's form, options that cannot go together;
// InputError for a value of its option's form that no result can come of (an altitude below the
// start's or beyond the result's range, a size of 0).
CommandLine parse_options(int argc, const char* const* argv);

// The long names of the options a run takes, without their dashes (mask, start-altitude, ...), in
// the order of --help; --help and --version are not among them.
std::vector<std::string> option_names();

}  // namespace talvane

#endif
