// The phases after the dialogs, each binding the core to the program state.
#ifndef TALVANE_APP_RUN_H
#define TALVANE_APP_RUN_H

// Loads the mask and the centerline raster at the mask's size and closes both files.
void lecture();
// Walks the centerline and values it; stops the run when the walk cannot start.
void suiv_cont();
// Walks the centerline, then fills the river with the console trace and its pauses.
void treatment();
// Writes the result raster and closes it; a failed write or close removes the incomplete file and
// stops the run with status 1.
void save();

#endif
