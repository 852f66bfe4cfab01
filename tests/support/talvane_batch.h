// talvane-batch as its tests meet it: the real binary, run in a temporary directory.
#ifndef TALVANE_TEST_TALVANE_BATCH_H
#define TALVANE_TEST_TALVANE_BATCH_H

#include <string>
#include <utility>
#include <vector>

#include "process.h"

namespace talvane::test {

#ifdef TALVANE_BATCH_BINARY
inline Launch talvane_batch_launch(const TempDir& dir, std::vector<std::string> arguments)
{
    Launch launch;
    launch.program = TALVANE_BATCH_BINARY;
    launch.arguments = std::move(arguments);
    launch.working_directory = dir.path();
    return launch;
}

inline Outcome run_talvane_batch(const TempDir& dir, std::vector<std::string> arguments)
{
    return run(talvane_batch_launch(dir, std::move(arguments)));
}
#endif

}  // namespace talvane::test

#endif
