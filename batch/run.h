// One whole computation without a dialog: inputs read, centerline walked, river filled, result
// written, and the run's report.
#ifndef TALVANE_BATCH_RUN_H
#define TALVANE_BATCH_RUN_H

#include "run_options.h"

namespace talvane {

// Returns the exit status: 0 on success. Throws UsageError for options that contradict each
// other, FileError, InputError or MemoryError for bad input and failures; nothing is left written
// then but what existed before.
int run_batch(const BatchOptions& options);

}  // namespace talvane

#endif
