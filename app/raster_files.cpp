#include "raster_files.h"
void lecture() {}
void save() {}
