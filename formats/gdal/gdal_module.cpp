/*
 * Hands out one shared Formats object, or null when the interface version differs.
 */
#include "gdal_module.h"

extern "C" const talvane::GdalFormats* talvane_gdal_formats(int interface_version)
{
    static const talvane::gdal::Formats formats;
    return interface_version == talvane::gdal_formats_version ? &formats : nullptr;
}
