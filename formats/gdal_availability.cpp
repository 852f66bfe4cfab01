#include "gdal_availability.h"

namespace talvane {

std::string no_gdal_message(const std::string& what)
{
    return "this build of talvane has no GDAL: " + what + " needs it; only .raw rasters can be read and written";
}

}  // namespace talvane
