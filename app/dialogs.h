// The two dialogs of a run: the datasets, then the centerline's end points.
#ifndef TALVANE_APP_DIALOGS_H
#define TALVANE_APP_DIALOGS_H

// Dataset dialog: banner, directory and names, input files and sizes, result files, rasters.
void opening();
// Endpoint dialog: both end points and altitudes, again until the upper is not below the lower.
void parameters();

#endif
