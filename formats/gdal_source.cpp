/*
 * Reads one band of a raster through the band object that GDAL's module opens. The constructor
 * gets that object or throws, and the methods pass their calls on to it, apart from path(), which
 * returns the stored name.
 */
#include "gdal_source.h"

#include "gdal_availability.h"
#include "gdal_formats.h"

namespace talvane {

GdalLineSource::GdalLineSource(const std::string& path, int band)
    : path_(path), band_(gdal_formats("reading '" + path + "'").open_band(path, band))
{
}

// Needs gdal_formats.h above: band_ cannot be deleted while GdalBandSource is an incomplete type.
GdalLineSource::~GdalLineSource() = default;

int GdalLineSource::lines() const { return band_->lines(); }
int GdalLineSource::columns() const { return band_->columns(); }
int GdalLineSource::preferred_strip_lines() const { return band_->preferred_strip_lines(); }
void GdalLineSource::read(int first_line, int line_count, std::uint8_t* out) { band_->read(first_line, line_count, out); }
const Georeference& GdalLineSource::georeference() const { return band_->georeference(); }
const std::string& GdalLineSource::path() const { return path_; }
bool GdalLineSource::one_is_nodata() const { return band_->one_is_nodata(); }

}  // namespace talvane
