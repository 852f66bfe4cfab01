// One whole computation without a dialog: inputs read, centerline walked, river filled, result
// written, and the run's report.
#ifndef TALVANE_BATCH_RUN_H
#define TALVANE_BATCH_RUN_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "georeference.h"
#include "grid.h"
#include "line_stream.h"
#include "report.h"
#include "run_options.h"

namespace talvane {

// A caller's own rasters in the place of the input and result files (the other outputs are
// files as the options say): the mask and the centerline of one size, and a result of that size,
// on grid when they are georeferenced; with a DEM, the DEM, the relief and the depth too. The
// caller takes the warnings from the facts: none is printed.
struct CallerRasters {
    LineSource& mask;
    LineSource* centerline;  // none: drawn from the mask
    LineSink<std::int32_t>& result;
    std::optional<Georeference> grid;
    // Beside the files the options ask for, when given and the network walk runs: every river
    // pixel's distance along the channel in map units as a Float32 chainage holds it, and the
    // profile's CSV text.
    LineSink<float>* chainage = nullptr;
    std::FILE* profile = nullptr;
    // With options asking for a DEM's levels: the DEM on the mask's grid, metres, NaN for no value,
    // and where its relative elevation and the water's depth go (Float32 metres, NaN for none).
    Grid<const float> dem{};
    LineSink<float>* rem = nullptr;
    LineSink<float>* depth = nullptr;
};

struct RunOutcome {
    RunFacts facts;
    std::vector<PixelPosition> path;  // the points the walk reached, from the start point on
};

// Throws UsageError for options that contradict each other, FileError, InputError or MemoryError
// for bad input and failures (a warning too, with strict), RunStopped when stop_asked says so
// (asked between stages and from long loops, on any thread); nothing is left written then but what
// existed before.
RunOutcome run_batch(const BatchOptions& options, const CallerRasters* caller = nullptr,
                     std::function<bool()> stop_asked = {});

}  // namespace talvane

#endif
