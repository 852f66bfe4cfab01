// Whether this program reads and writes GIS formats: GDAL's module, loaded the first time a run
// needs it, serves them. Without it (a build without GDAL, a module that cannot be loaded) the
// formats layer is there all the same and every entry point of it refuses with one message.
#ifndef TALVANE_FORMATS_GDAL_AVAILABILITY_H
#define TALVANE_FORMATS_GDAL_AVAILABILITY_H

#include <string>
#include <vector>

namespace talvane {

class GdalFormats;

// The module's formats, or null without them. Loads the module the first time it is asked (safe
// from any thread); a run on raw rasters alone never asks.
const GdalFormats* available_gdal_formats();
bool gdal_available();
// For a run that needs the module only at its end: whether it may count on it, told without
// loading it (a build with GDAL, the module where it should be and not refused). The load may
// fail still: gdal_formats() then tells why.
bool gdal_may_be_available();
// Starts loading the module on a thread of its own, where it is not loaded yet, and readies it to
// draw text; the first call to available_gdal_formats() waits for the load. While it loads, every
// thread that starts waits for it: call it once the work's threads have started.
void start_loading_gdal_formats();
// GDAL's warnings since the last call (see GdalFormats::take_warnings); none, and nothing loaded,
// when no run has asked for the module.
std::vector<std::string> take_gdal_warnings();
// "this build of talvane has no GDAL: <what> needs it; only .raw rasters can be read and written",
// or the same after the module that cannot be loaded and why.
std::string no_gdal_message(const std::string& what);
// The module's formats; throws InputError(no_gdal_message(what)) without them.
const GdalFormats& gdal_formats(const std::string& what);

}  // namespace talvane

#endif
