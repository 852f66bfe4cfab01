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

// An option a run takes, as --help shows it.
struct OptionDescription {
    std::string name;           // the long name without its dashes: "start-altitude"
    bool flag = false;          // takes no value
    bool required = false;
    std::string value_form;     // "METRES", "LINE,COL", "chain|network"; empty for a flag
    std::string description;
    std::string default_value;  // empty: none
};

// The options a run takes, in the order of --help; --help and --version are not among them.
std::vector<OptionDescription> option_descriptions();

}  // namespace talvane

#endif
