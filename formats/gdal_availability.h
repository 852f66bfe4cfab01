// Whether this build reads and writes GIS formats: without GDAL, the formats layer is there all
// the same and every entry point of it refuses with one message.
#ifndef TALVANE_FORMATS_GDAL_AVAILABILITY_H
#define TALVANE_FORMATS_GDAL_AVAILABILITY_H

#include <string>

namespace talvane {

bool gdal_available();
// "this build of talvane has no GDAL: <what> needs it; only .raw rasters can be read and written"
std::string no_gdal_message(const std::string& what);

}  // namespace talvane

#endif
