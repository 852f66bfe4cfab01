// talvane-batch: parse the command line, run, and map the outcome to the exit status.
#include <cstdio>
#include <exception>

#include "command_line.h"
#include "gdal_availability.h"
#include "pending_file.h"
#include "run.h"

int main(int argc, char** argv)
{
    talvane::remove_pending_files_on_signals();
    try {
        const talvane::CommandLine command_line = talvane::parse_options(argc, argv);
        if (!command_line.run) {
            std::fputs(command_line.text.c_str(), stdout);
            return 0;
        }
        talvane::run_batch(*command_line.run);
        return 0;
    } catch (const talvane::UsageError& e) {
        std::fprintf(stderr, "talvane-batch: %s\nTry 'talvane-batch --help'.\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        for (const std::string& warning : talvane::take_gdal_warnings())  // what GDAL said on the way there
            std::fprintf(stderr, "talvane-batch: warning: %s\n", warning.c_str());
        std::fprintf(stderr, "talvane-batch: %s\n", e.what());
        return 1;
    }
}
