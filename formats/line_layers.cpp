/*
 * Hands the reading of vector files to GDAL's module, as lines burned onto a grid or as a list of
 * points. Both throw InputError without the module, while the test for a vector file then says
 * false.
 */
#include "line_layers.h"

#include "gdal_availability.h"
#include "gdal_formats.h"

namespace talvane {

bool is_vector_file(const std::string& path)
{
    // The order matters: && stops at a missing module, so gdal_formats is not called where it
    // would throw.
    return gdal_available() && gdal_formats(path).is_vector_file(path);
}

BurnedLines::BurnedLines(const std::string& path, const Georeference& grid)
    : burned_(gdal_formats("burning the lines of '" + path + "'").burn_lines(path, grid))
{
}

BurnedLines::~BurnedLines() = default;

int BurnedLines::lines() const { return burned_->lines(); }
int BurnedLines::columns() const { return burned_->columns(); }
int BurnedLines::preferred_strip_lines() const { return burned_->preferred_strip_lines(); }
void BurnedLines::read(int first_line, int line_count, std::uint8_t* out) { burned_->read(first_line, line_count, out); }

std::vector<PointOnGrid> read_points(const std::string& path, const std::string& field, const Georeference& grid)
{
    return gdal_formats("reading the gauges '" + path + "'").read_points(path, field, grid);
}

}  // namespace talvane
