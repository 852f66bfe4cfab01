// Vector files through GDAL: lines and polygons burned with its rasterizer into a strip of the grid
// held in memory, one strip at a time, the grid over the layers' extent, and points with a field's
// value.
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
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

// Says yes for a file that GDAL opens with a vector driver, that has at least one layer and that
// has no raster band. A file holding both layers and rasters gives false, and so does one that
// cannot be opened: the failed open is an answer here, not an exception.
bool Formats::is_vector_file(const std::string& path) const
{
    register_drivers();
    const CaughtErrors quiet;
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    return dataset && dataset->GetLayerCount() > 0 && dataset->GetRasterCount() == 0;
}

namespace {

const char* geometry_name(LayerGeometry geometry)
{
    return geometry == LayerGeometry::lines ? "lines" : "polygons";
}

// The multi types need a test of their own, since GDAL derives them from the geometry collection
// and not from the curve or the surface. A multi line string fails OGR_GT_IsCurve and is accepted
// as a kind of wkbMultiCurve; a multi polygon passes in the same way through wkbMultiSurface.
bool is_of(OGRwkbGeometryType flat, LayerGeometry geometry)
{
    if (geometry == LayerGeometry::lines)
        return OGR_GT_IsCurve(flat) || OGR_GT_IsSubClassOf(flat, wkbMultiCurve);
    return OGR_GT_IsSurface(flat) || OGR_GT_IsSubClassOf(flat, wkbMultiSurface);
}

// A layer that says no one type (GeoJSON's mixed features, a collection): its features are each
// checked for the geometry.
bool of_any_type(OGRwkbGeometryType type)
{
    const OGRwkbGeometryType flat = wkbFlatten(type);
    return flat == wkbUnknown || flat == wkbGeometryCollection;
}

// Whether a layer of this type holds the geometry, or may.
bool holds(OGRwkbGeometryType type, LayerGeometry geometry)
{
    return of_any_type(type) || is_of(wkbFlatten(type), geometry);
}

// The first part of geometry that is not of the kind burned (a point among lines), or null.
const OGRGeometry* other_part(const OGRGeometry& geometry, LayerGeometry kind)
{
    const OGRwkbGeometryType flat = wkbFlatten(geometry.getGeometryType());
    if (is_of(flat, kind))
        return nullptr;
    // A geometry that is neither of the kind nor a collection is itself the answer. A multi point
    // counts as a collection, so the search goes into it and returns its first point.
    if (!OGR_GT_IsSubClassOf(flat, wkbGeometryCollection))
        return &geometry;
    // Collections may be nested, so the search recurses. For lines, a collection of a line and an
    // inner collection of a line and a point returns that point. An empty collection has no part
    // to object to and gives null. The pointer returned lies inside geometry and lives no longer
    // than it.
    for (const OGRGeometry* part : *geometry.toGeometryCollection())
        if (const OGRGeometry* other = other_part(*part, kind))
            return other;
    return nullptr;
}

// "a point", "an empty geometry collection": what a geometry is, for messages.
std::string geometry_kind(const OGRGeometry& geometry)
{
    // The type is flattened so that a geometry with Z or M values is named like its flat
    // counterpart.
    std::string name = OGRGeometryTypeToName(wkbFlatten(geometry.getGeometryType()));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (name.find_first_of("aeiou") == 0 ? "an " : "a ") + name;
}

GDALDatasetUniquePtr open_layers(const std::string& path)
{
    register_drivers();
    const CaughtErrors errors;
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    errors.throw_if(!dataset, "cannot open '" + path + "'");
    return dataset;
}

// The constructor does the checking and settles which layers are burned; read() then just burns
// them. The entries of layers_ are plain pointers into dataset_ or linear_, so both datasets must
// stay open as long as the object is read. The grid is held as a copy, independent of the
// caller's.
class LayersOnGrid final : public LineSource {
public:
    LayersOnGrid(const std::string& path, const Georeference& grid, LayerGeometry geometry)
        : grid_(grid), what_(std::string("the ") + geometry_name(geometry) + " of '" + path + "'")
    {
        if (!grid.geotransform)
            throw InputError("the " + std::string(geometry_name(geometry)) + " of '" + path +
                             "' are burned onto a grid, which has no georeferencing: give a georeferenced one");
        dataset_ = open_layers(path);
        // Each feature read once before any burning: a layer of any type must hold nothing else, and
        // a vertex that is not finite is refused.
        for (OGRLayer* layer : dataset_->GetLayers()) {
            // The declared type is judged first, so that a layer of points is refused without
            // reading its features.
            if (!holds(layer->GetGeomType(), geometry))
                throw InputError("'" + path + "': the layer '" + layer->GetName() + "' holds " +
                                 OGRGeometryTypeToName(layer->GetGeomType()) + " geometries, not " +
                                 geometry_name(geometry));
            // The type of a feature's parts is checked just in layers that declare no single type;
            // elsewhere the declared type is relied on. The check for finite vertices runs in both
            // cases.
            const bool any_type = of_any_type(layer->GetGeomType());
            bool curved = false;
            for (const auto& feature : *layer) {
                const OGRGeometry* const shape = feature->GetGeometryRef();
                // A feature may carry attributes and no geometry. It has nothing to burn and is
                // passed over, not refused.
                if (shape == nullptr)
                    continue;
                if (const OGRGeometry* other = any_type ? other_part(*shape, geometry) : nullptr)
                    throw InputError("'" + path + "': feature " + std::to_string(feature->GetFID()) +
                                     " of the layer '" + layer->GetName() + "' is " + geometry_kind(*other) +
                                     ", not " + (geometry == LayerGeometry::lines ? "a line" : "a polygon"));
                check_finite_vertices(*feature, *layer, path);
                // One curved feature is enough to have the whole layer copied. With its default
                // argument hasCurveGeometry() is also true for a compound curve made of straight
                // segments alone, which needs the copy as well.
                curved = curved || shape->hasCurveGeometry();
            }
            // This comes after the loop because linear_copy() iterates over the same layer, and a
            // GDAL layer allows one active feature iterator at a time. The new iteration starts
            // again from the first feature.
            layers_.push_back(curved ? linear_copy(*layer) : layer);
        }
    }

    int lines() const override { return grid_.lines; }
    int columns() const override { return grid_.columns; }
    int preferred_strip_lines() const override { return strip_lines_for_blocks(1, grid_.lines, grid_.columns, 1); }

    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        burn_onto_strip(layers_, grid_, first_line, line_count, 1, out, "cannot burn " + what_);
    }

private:
    // The rasterizer burns straight segments only: a circular arc, a compound curve or a curve
    // polygon would burn nothing. Such a layer is burned from a copy in memory of its features
    // made of segments, as GDAL approximates them.
    OGRLayer* linear_copy(OGRLayer& layer)
    {
        const CaughtErrors errors;
        // The dataset in memory is made at the first curved layer and shared by later ones, so a
        // file without curves never needs the driver.
        if (!linear_) {
            GDALDriver* const memory = GetGDALDriverManager()->GetDriverByName("Memory");
            errors.throw_if(memory == nullptr, "cannot burn " + what_);
            linear_.reset(memory->Create("", 0, 0, 0, GDT_Unknown, nullptr));
            errors.throw_if(!linear_, "cannot burn " + what_);
        }
        // The copy is of unknown type because its features may mix single and multi geometries. It
        // keeps the layer's spatial reference but gets no attribute fields.
        OGRLayer* const copy = linear_->CreateLayer(layer.GetName(), layer.GetSpatialRef(), wkbUnknown, nullptr);
        errors.throw_if(copy == nullptr, "cannot burn " + what_);
        for (const auto& feature : layer) {
            const OGRGeometry* const shape = feature->GetGeometryRef();
            if (shape == nullptr)
                continue;
            OGRFeature straight(copy->GetLayerDefn());
            // getLinearGeometry() returns a new geometry, a plain clone when the shape has no
            // curve, and SetGeometryDirectly() takes ownership of it. SetGeometry() would copy it
            // once more and leave this one to be freed here.
            straight.SetGeometryDirectly(shape->getLinearGeometry());
            errors.throw_if(copy->CreateFeature(&straight) != OGRERR_NONE, "cannot burn " + what_);
        }
        return copy;
    }

    Georeference grid_;
    std::string what_;  // for messages: "the lines of 'path'"
    GDALDatasetUniquePtr dataset_;
    GDALDatasetUniquePtr linear_;    // the copies of curved layers, when there are any
    std::vector<OGRLayer*> layers_;  // dataset_'s, or linear_'s for a curved one
};

// A numeric field as it is; a text field only when all of it is a number, since GDAL would read "106,5" as 106
// and a name as 0.
double field_number(const OGRFeature& feature, int field_at, const std::string& what)
{
    const OGRFieldType type = feature.GetFieldDefnRef(field_at)->GetType();
    // Types other than these three, dates and lists included, go through their text below and must
    // read as one number.
    if (type == OFTInteger || type == OFTInteger64 || type == OFTReal)
        return feature.GetFieldAsDouble(field_at);
    // The view points at a string GDAL owns, so it must not be used after GetFieldAsString() is
    // called again, as the error message below does.
    std::string_view text = feature.GetFieldAsString(field_at);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // from_chars accepts no leading plus, so one is dropped: " +12.5 " is trimmed to "+12.5", then
    // read as 12.5. In "+-5" the plus stays, so that the text is refused and not read as -5.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    const char* const last = text.data() + text.size();
    // from_chars ignores the locale and stops at the first character it cannot use. For "106,5" it
    // stops at the comma, so end differs from last and the text is refused. It also accepts "inf"
    // and "nan", which the isfinite test turns away, and reports "1e999" as out of range.
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (error != std::errc{} || end != last || text.empty() || !std::isfinite(value))
        throw InputError(what + " '" + std::string(feature.GetFieldAsString(field_at)) + "' is not a number");
    return value;
}

}  // namespace

std::unique_ptr<LineSource> Formats::burn_layers(const std::string& path, const Georeference& grid,
                                                 LayerGeometry geometry) const
{
    // The features are read and checked during construction, so unsuitable geometries are reported
    // by this call, before a strip is asked for.
    return std::make_unique<LayersOnGrid>(path, grid, geometry);
}

Georeference Formats::grid_over_layers(const std::string& path, double pixel_size) const
{
    const GDALDatasetUniquePtr dataset = open_layers(path);
    std::optional<OGRSpatialReference> crs;  // the first layer's that has one: the grid's
    std::optional<OGREnvelope> extent;
    for (OGRLayer* layer : dataset->GetLayers()) {
        OGREnvelope own;
        const CaughtErrors empty_layer;
        // TRUE lets GDAL scan the features when the format stores no extent. A layer that has none
        // is skipped before its coordinate system is looked at, so an empty layer does not decide
        // the grid's.
        if (layer->GetExtent(&own, TRUE) != OGRERR_NONE)
            continue;
        const OGRSpatialReference* layer_crs = layer->GetSpatialRef();
        if (layer_crs != nullptr && !crs) {
            crs.emplace(*layer_crs);
            // Puts x as longitude or easting first, whatever order the authority defines. Without
            // it a system such as EPSG:4326 would expect latitude first and the bounds would be
            // transformed with their axes swapped.
            crs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        } else if (layer_crs != nullptr && !layer_crs->IsSame(&*crs)) {
            OGRSpatialReference source(*layer_crs);
            source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            const CaughtErrors errors;
            const std::unique_ptr<OGRCoordinateTransformation> to_grid(
                OGRCreateCoordinateTransformation(&source, &*crs));
            // A straight edge can bow outwards in another system, so 21 points are added along
            // each edge instead of transforming the corners alone. The inputs are passed by value,
            // which lets the results overwrite own.
            errors.throw_if(!to_grid || !to_grid->TransformBounds(own.MinX, own.MinY, own.MaxX, own.MaxY, &own.MinX,
                                                                   &own.MinY, &own.MaxX, &own.MaxY, 21),
                            "the layer '" + std::string(layer->GetName()) + "' of '" + path +
                                "' cannot be taken to the coordinate system of its first layer");
        }
        // The bounds are in the grid's system by now, or belong to a layer that names none, whose
        // coordinates are taken as they stand.
        if (extent)
            extent->Merge(own);
        else
            extent = own;
    }
    if (!extent)
        throw InputError("'" + path + "' holds no feature, so its extent gives no grid");
    // A side that the pixel size divides is that many pixels, whatever the rounding of the division.
    const auto pixels = [&](double side) { return std::max(1.0, std::ceil(side / pixel_size - 1e-9)); };
    // A quotient of 3.0000000000000004 gives 3 pixels and not 4, while 3.2 gives 4. A side of
    // zero, as for a single point or a vertical line, still gives 1.
    const double columns = pixels(extent->MaxX - extent->MinX);
    const double lines = pixels(extent->MaxY - extent->MinY);
    // Compared as doubles, before the casts below, because converting a double beyond the range of
    // int is undefined. A side of 10,000,000 with pixels of 0.001 asks for 10,000,000,000 and is
    // refused here.
    if (columns > INT_MAX || lines > INT_MAX) {
        char text[160];
        std::snprintf(text, sizeof text, "a grid of %.0f lines and %.0f columns of %.10g", lines, columns, pixel_size);
        throw InputError(std::string(text) + " over the extent of '" + path + "' is too large");
    }
    // The grid is anchored at the top left corner and its lines go downwards, so rounding up
    // extends it to the right and below. An extent of x 0 to 25 and y 0 to 12 with pixels of 10
    // gives 3 columns and 2 lines, covering x 0 to 30 and y 12 down to -8.
    return {static_cast<int>(lines), static_cast<int>(columns),
            std::array<double, 6>{extent->MinX, pixel_size, 0.0, extent->MaxY, 0.0, -pixel_size},
            crs ? wkt_of(*crs) : ""};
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
    // Without a coordinate system for the grid no transformation is made below, and the points'
    // coordinates are taken as the grid's own.
    if (!grid.crs_wkt.empty()) {
        grid_crs.importFromWkt(grid.crs_wkt.c_str());
        grid_crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    std::vector<PointOnGrid> points;
    for (OGRLayer* layer : dataset->GetLayers()) {
        // GDAL compares field names without regard to case. The field is required in every layer
        // of the file, even in one that has no features.
        const int field_at = layer->GetLayerDefn()->GetFieldIndex(field.c_str());
        if (field_at < 0)
            throw InputError("the gauges '" + path + "': the layer '" + layer->GetName() + "' has no field '" + field +
                             "'; name the altitude field with --gauge-field");
        // The name is optional: "name" is preferred, then "station", and a point with neither gets
        // an empty one.
        int name_at = layer->GetLayerDefn()->GetFieldIndex("name");
        if (name_at < 0)
            name_at = layer->GetLayerDefn()->GetFieldIndex("station");
        std::unique_ptr<OGRCoordinateTransformation> to_grid;
        // Stays null when the layer names no system or already has the grid's; the loop below then
        // leaves the coordinates unchanged.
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
            // Flattening accepts a point with a height, whose Z is not used. A multi point is
            // refused even when it holds a single point.
            if (geometry == nullptr || wkbFlatten(geometry->getGeometryType()) != wkbPoint)
                throw InputError(which + " is not a point");
            if (!feature->IsFieldSetAndNotNull(field_at))
                throw InputError(which + " has no " + field);
            double x = geometry->toPoint()->getX();
            double y = geometry->toPoint()->getY();
            // Overwrites x and y in place. A failure stops the whole reading, so no point is
            // silently left out.
            if (to_grid && !to_grid->Transform(1, &x, &y))
                throw InputError(which + " cannot be taken to the mask's coordinate system");
            // Points of all layers go into one list, in reading order, and whether they fall
            // inside the grid is not checked here. Feature ids are unique within a layer, so two
            // entries from different layers may share one.
            points.push_back({{x, y}, field_number(*feature, field_at, which + ": its " + field),
                              static_cast<long long>(feature->GetFID()),
                              name_at >= 0 && feature->IsFieldSetAndNotNull(name_at)
                                  ? feature->GetFieldAsString(name_at)
                                  : ""});
        }
    }
    return points;
}

void Formats::write_line_layer(const std::string& path, const std::string& driver_name, const std::string& crs_wkt,
                               const std::vector<NamedLine>& lines, const std::string& shown_name) const
{
    register_drivers();
    // Lives until the end of the function, so that the last check also sees errors raised while
    // the dataset is flushed and closed.
    const CaughtErrors errors;
    const std::string what = "cannot write the line layer '" + shown_name + "'";
    GDALDriver* const driver = GetGDALDriverManager()->GetDriverByName(driver_name.c_str());
    errors.throw_if(driver == nullptr, what);
    // What lies there is a placeholder of this run's, which a vector driver will not write over.
    VSIUnlink(path.c_str());
    // No size, no bands and an unknown data type are how GDAL is asked for a dataset that holds
    // layers alone.
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    errors.throw_if(!dataset, what);
    std::optional<OGRSpatialReference> crs;
    if (!crs_wkt.empty()) {
        crs.emplace();
        crs->importFromWkt(crs_wkt.c_str());
        crs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    OGRLayer* const layer = dataset->CreateLayer("centerline", crs ? &*crs : nullptr, wkbLineString, nullptr);
    errors.throw_if(layer == nullptr, what);
    OGRFieldDefn name_field("name", OFTString);
    // The field must exist before the first feature is made, since each feature takes its fields
    // from the layer's definition.
    errors.throw_if(layer->CreateField(&name_field) != OGRERR_NONE, what);
    for (const NamedLine& line : lines) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("name", line.name.c_str());
        OGRLineString geometry;
        for (const MapPoint& p : line.points)
            geometry.addPoint(p.x, p.y);
        // SetGeometry() copies, as it must here: geometry is a local that is destroyed at the end
        // of each pass.
        feature.SetGeometry(&geometry);
        errors.throw_if(layer->CreateFeature(&feature) != OGRERR_NONE, what);
    }
    dataset->FlushCache();
    dataset.reset();  // closes it: a driver may write only then
    // Closing returns no status through reset(), so a failed last write shows up just in the
    // collected errors. This check has to stay after the reset; layer is no longer valid by then.
    errors.throw_if(errors.any(), what);
}

}  // namespace talvane::gdal
