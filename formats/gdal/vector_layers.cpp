// Vector files through GDAL: line layers burned onto the grid one strip at a time, and points
// with a field's value.
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "errors.h"
#include "gdal_calls.h"
#include "gdal_module.h"
#include "layer_burning.h"

namespace talvane::gdal {

bool Formats::is_vector_file(const std::string& path) const
{
    register_drivers();
    const CaughtErrors quiet;
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    return dataset && dataset->GetLayerCount() > 0 && dataset->GetRasterCount() == 0;
}

namespace {

bool is_line_type(OGRwkbGeometryType type)
{
    return OGR_GT_IsCurve(type) || OGR_GT_IsSubClassOf(type, wkbMultiCurve);
}

// "a point", "a polygon", ...: what a geometry of this type is, for messages.
std::string geometry_kind(OGRwkbGeometryType type)
{
    std::string name = OGRGeometryTypeToName(wkbFlatten(type));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (name.find_first_of("aeiou") == 0 ? "an " : "a ") + name;
}

class LinesOnGrid final : public LineSource {
public:
    LinesOnGrid(const std::string& path, const Georeference& grid) : path_(path), grid_(grid)
    {
        register_drivers();
        if (!grid.geotransform)
            throw InputError("the line layers of '" + path +
                             "' are burned onto the mask's grid, which has no georeferencing: give a georeferenced mask");
        {
            const CaughtErrors errors;
            dataset_.reset(
                GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
            errors.throw_if(!dataset_, "cannot open '" + path + "'");
        }
        // Every layer of lines, and every layer whose features may be of any kind when all of them are
        // lines; a layer of points or polygons beside them (gauges, a river's outline) is not the centerline.
        for (OGRLayer* layer : dataset_->GetLayers()) {
            const OGRwkbGeometryType declared = wkbFlatten(layer->GetGeomType());
            if (declared != wkbUnknown && !is_line_type(declared))
                continue;
            for (const auto& feature : *layer) {
                const OGRGeometry* const geometry = feature->GetGeometryRef();
                if (geometry != nullptr && !is_line_type(wkbFlatten(geometry->getGeometryType())))
                    throw InputError("'" + path + "': feature " + std::to_string(feature->GetFID()) + " of the layer '" +
                                     layer->GetName() + "' is " + geometry_kind(geometry->getGeometryType()) +
                                     ", not a line");
                check_finite_vertices(*feature, *layer, path);
            }
            layers_.push_back(layer);
        }
        if (layers_.empty())
            throw InputError("'" + path + "' holds no layer of lines to burn as the centerline");
    }

    int lines() const override { return grid_.lines; }
    int columns() const override { return grid_.columns; }
    int preferred_strip_lines() const override { return strip_lines_for_blocks(1, grid_.lines, grid_.columns, 1); }

    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        burn_layers(layers_, grid_, first_line, line_count, 1, out, "cannot burn the lines of '" + path_ + "'");
    }

private:
    std::string path_;
    Georeference grid_;
    GDALDatasetUniquePtr dataset_;
    std::vector<OGRLayer*> layers_;  // of lines, in dataset_
};

// A numeric field as it is; a text field only when all of it is a number, since GDAL would read "106,5" as 106
// and a name as 0.
double field_number(const OGRFeature& feature, int field_at, const std::string& what)
{
    const OGRFieldType type = feature.GetFieldDefnRef(field_at)->GetType();
    if (type == OFTInteger || type == OFTInteger64 || type == OFTReal)
        return feature.GetFieldAsDouble(field_at);
    std::string_view text = feature.GetFieldAsString(field_at);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (error != std::errc{} || end != last || text.empty() || !std::isfinite(value))
        throw InputError(what + " '" + std::string(feature.GetFieldAsString(field_at)) + "' is not a number");
    return value;
}

}  // namespace

std::unique_ptr<LineSource> Formats::burn_lines(const std::string& path, const Georeference& grid) const
{
    return std::make_unique<LinesOnGrid>(path, grid);
}

std::vector<PointOnGrid> Formats::read_points(const std::string& path, const std::string& field,
                                              const Georeference& grid) const
{
    register_drivers();
    GDALDatasetUniquePtr dataset;
    {
        const CaughtErrors errors;
        dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        errors.throw_if(!dataset, "cannot open the gauges '" + path + "'");
    }
    OGRSpatialReference grid_crs;
    if (!grid.crs_wkt.empty()) {
        grid_crs.importFromWkt(grid.crs_wkt.c_str());
        grid_crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    std::vector<PointOnGrid> points;
    for (OGRLayer* layer : dataset->GetLayers()) {
        const int field_at = layer->GetLayerDefn()->GetFieldIndex(field.c_str());
        if (field_at < 0)
            throw InputError("the gauges '" + path + "': the layer '" + layer->GetName() + "' has no field '" + field +
                             "'; name the altitude field with --gauge-field");
        std::unique_ptr<OGRCoordinateTransformation> to_grid;
        if (const OGRSpatialReference* own = layer->GetSpatialRef(); own != nullptr && !grid.crs_wkt.empty() &&
                                                                     !own->IsSame(&grid_crs)) {
            OGRSpatialReference source(*own);
            source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            const CaughtErrors errors;
            to_grid.reset(OGRCreateCoordinateTransformation(&source, &grid_crs));
            errors.throw_if(!to_grid, "the gauges '" + path + "' cannot be taken to the mask's coordinate system");
        }
        for (const auto& feature : *layer) {
            const std::string which = "the gauges '" + path + "' feature " + std::to_string(feature->GetFID());
            const OGRGeometry* geometry = feature->GetGeometryRef();
            if (geometry == nullptr || wkbFlatten(geometry->getGeometryType()) != wkbPoint)
                throw InputError(which + " is not a point");
            if (!feature->IsFieldSetAndNotNull(field_at))
                throw InputError(which + " has no " + field);
            double x = geometry->toPoint()->getX();
            double y = geometry->toPoint()->getY();
            if (to_grid && !to_grid->Transform(1, &x, &y))
                throw InputError(which + " cannot be taken to the mask's coordinate system");
            points.push_back({{x, y}, field_number(*feature, field_at, which + ": its " + field),
                              static_cast<long long>(feature->GetFID())});
        }
    }
    return points;
}

}  // namespace talvane::gdal
