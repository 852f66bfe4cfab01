// Coordinate systems and map points through GDAL: georeferences read, compared and told, points
// placed on a raster.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_spatialref.h>

#include "errors.h"
#include "gdal_calls.h"
#include "gdal_module.h"
#include "georeferencing.h"

namespace talvane::gdal {

namespace {

// Ten significant digits, with trailing zeros dropped: 30.0 prints as "30". Values that differ
// only past the tenth digit print alike.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// A coordinate system as GDAL holds it, x before y whatever its definition says.
OGRSpatialReference imported_crs(const std::string& wkt)
{
    OGRSpatialReference crs;
    crs.importFromWkt(wkt.c_str());
    crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return crs;
}

// GDAL allocates the text, so it is copied into the result before CPLFree releases it. A null
// pointer gives an empty string.
std::string proj_string(const std::string& wkt)
{
    const CaughtErrors ignored;
    char* text = nullptr;
    imported_crs(wkt).exportToProj4(&text);
    std::string result = text != nullptr ? text : "";
    CPLFree(text);
    return result;
}

std::string size_text(const Georeference& g)
{
    return std::to_string(g.lines) + " lines and " + std::to_string(g.columns) + " columns";
}

// Rounds down rather than toward zero, so -0.5 becomes -1, just outside the raster, and not pixel
// 0. The clamp keeps infinities and huge values within what the cast can represent.
std::int64_t whole_index(double index)
{
    constexpr double limit = 9e15;
    // NaN has to be caught before the clamp: fmin and fmax return their other argument for it,
    // which would turn it into the limit.
    if (std::isnan(index))
        return INT64_MIN;
    return static_cast<std::int64_t>(std::floor(std::fmax(-limit, std::fmin(limit, index))));
}

}  // namespace

// Elements 0 and 3 are the origin, 1 and 5 the pixel size, 2 and 4 the rotation terms, which are
// told only when one of them is not zero.
std::string geotransform_text(const std::optional<std::array<double, 6>>& g)
{
    if (!g)
        return "none";
    const std::array<double, 6>& t = *g;
    std::string text = "origin (" + number(t[0]) + ", " + number(t[3]) + "), pixel size " + number(t[1]) + " x " +
                       number(t[5]);
    if (t[2] != 0.0 || t[4] != 0.0)
        text += ", rotation " + number(t[2]) + ", " + number(t[4]);
    return text;
}

// Two missing geotransforms count as the same, a missing and a present one do not. Otherwise each
// element may differ by a millionth of the largest pixel term of either: with 30 m pixels that is
// 0.00003, so origins 500000 and 500000.00001 match while 500000.001 does not.
bool same_geotransform(const std::optional<std::array<double, 6>>& a, const std::optional<std::array<double, 6>>& b)
{
    if (!a || !b)
        return !a && !b;
    double pixel = 0.0;
    // The origins, 0 and 3, stay out of the scale: they are map coordinates, often in the
    // millions, and would loosen the tolerance far beyond a pixel.
    for (const std::size_t k : {1u, 2u, 4u, 5u})
        pixel = std::fmax(pixel, std::fmax(std::fabs((*a)[k]), std::fabs((*b)[k])));
    for (std::size_t k = 0; k < 6; ++k)
        if (std::fabs((*a)[k] - (*b)[k]) > 1e-6 * pixel)
            return false;
    return true;
}

// A missing system equals only another missing one, which is settled before anything is parsed.
bool same_crs(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    const CaughtErrors ignored;
    const OGRSpatialReference first = imported_crs(a), second = imported_crs(b);
    const char* const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return first.IsSame(&second, options) != 0;
}

// A definition alone is not enough: a local system has one too, yet says nothing of where on the
// Earth it lies.
bool places_on_the_earth(const std::string& crs_wkt)
{
    if (crs_wkt.empty())
        return false;
    const CaughtErrors ignored;
    const OGRSpatialReference crs = imported_crs(crs_wkt);
    return crs.IsGeographic() || crs.IsProjected() || crs.IsGeocentric();
}

// Gives "EPSG:4326 (WGS 84)" when authority, code and name are known, whichever of the two parts
// exists otherwise, and the PROJ string when neither does. The pointers belong to crs, so the text
// is built while it lives.
std::string crs_description(const std::string& crs_wkt)
{
    if (crs_wkt.empty())
        return "none";
    const CaughtErrors ignored;
    const OGRSpatialReference crs = imported_crs(crs_wkt);
    const char* const authority = crs.GetAuthorityName(nullptr);
    const char* const code = crs.GetAuthorityCode(nullptr);
    const char* const name = crs.GetName();
    std::string text;
    if (authority != nullptr && code != nullptr)
        text = std::string(authority) + ":" + code;
    if (name != nullptr && *name != '\0')
        text = text.empty() ? std::string(name) : text + " (" + name + ")";
    return text.empty() ? proj_string(crs_wkt) : text;
}

// Empty for every system that is not geographic, a projected one included. The last member is
// radians per angular unit, about 0.01745 for degrees.
std::optional<GeographicEllipsoid> Formats::geographic_ellipsoid(const std::string& crs_wkt) const
{
    if (crs_wkt.empty())
        return std::nullopt;
    const CaughtErrors ignored;
    const OGRSpatialReference crs = imported_crs(crs_wkt);
    if (!crs.IsGeographic())
        return std::nullopt;
    OGRErr major_error = OGRERR_NONE, flattening_error = OGRERR_NONE;
    const double semi_major = crs.GetSemiMajor(&major_error);
    const double inverse_flattening = crs.GetInvFlattening(&flattening_error);
    const double radians = crs.GetAngularUnits(nullptr);
    // Written as !(x > 0.0) so that NaN is refused along with zero and negative values.
    if (major_error != OGRERR_NONE || flattening_error != OGRERR_NONE || !(semi_major > 0.0) || !(radians > 0.0))
        return std::nullopt;
    // An inverse flattening of 0 is a sphere.
    return GeographicEllipsoid{semi_major, inverse_flattening > 0.0 ? 1.0 / inverse_flattening : 0.0, radians};
}

// Tells only the first difference, in the order size, geotransform, coordinate system; no value
// means the two agree in all three.
std::optional<std::string> Formats::georeference_difference(const Georeference& a, const std::string& a_path,
                                                            const Georeference& b, const std::string& b_path) const
{
    const auto differ = [&](const char* what, const std::string& a_value, const std::string& b_value) {
        return "'" + a_path + "' and '" + b_path + "' differ in " + what + ": " + a_value + " against " + b_value;
    };
    if (a.lines != b.lines || a.columns != b.columns)
        return differ("size", size_text(a), size_text(b));
    if (!same_geotransform(a.geotransform, b.geotransform))
        return differ("geotransform", geotransform_text(a.geotransform), geotransform_text(b.geotransform));
    if (!same_crs(a.crs_wkt, b.crs_wkt)) {
        std::string a_crs = crs_description(a.crs_wkt), b_crs = crs_description(b.crs_wkt);
        // Different systems can share a code and name, and the message would then show the same
        // text twice. The PROJ strings are added to tell them apart.
        if (a_crs == b_crs) {
            a_crs += " [" + proj_string(a.crs_wkt) + "]";
            b_crs += " [" + proj_string(b.crs_wkt) + "]";
        }
        return differ("coordinate system", a_crs, b_crs);
    }
    return std::nullopt;
}

namespace {

// A system as a user gives it: "EPSG:4326", a definition, or a table's EPSG code alone.
std::optional<OGRSpatialReference> user_crs(const std::string& given)
{
    OGRSpatialReference crs;
    const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", nullptr};
    // At most six digits count as a bare code, so "4326" is read as "EPSG:4326".
    const bool code_alone = given.size() <= 6 && std::all_of(given.begin(), given.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    const std::string definition = code_alone ? "EPSG:" + given : given;
    if (crs.SetFromUserInput(definition.c_str(), options) != OGRERR_NONE)
        return std::nullopt;
    // EPSG:4326 itself puts latitude first. With this order x is the longitude, matching what
    // imported_crs sets for the other side of a conversion.
    crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return crs;
}

// The point is taken by value, as Transform overwrites the coordinates in place. Results that are
// not finite count as failure even if Transform reports success.
std::optional<MapPoint> transformed(MapPoint point, const OGRSpatialReference& from, const OGRSpatialReference& to)
{
    const std::unique_ptr<OGRCoordinateTransformation> transform(OGRCreateCoordinateTransformation(&from, &to));
    if (!transform || !transform->Transform(1, &point.x, &point.y) || !std::isfinite(point.x) ||
        !std::isfinite(point.y))
        return std::nullopt;
    return point;
}

}  // namespace

std::optional<MapPoint> Formats::point_in_crs(const Georeference& raster, MapPoint point, const std::string& crs) const
{
    if (raster.crs_wkt.empty())
        return std::nullopt;
    const CaughtErrors errors;  // a failure here only leaves the point out of a message
    const std::optional<OGRSpatialReference> to = user_crs(crs);
    return to ? transformed(point, imported_crs(raster.crs_wkt), *to) : std::nullopt;
}

// An empty point_crs means the point is already in the raster's system. The index is not checked
// against the raster's size, so a point off the raster gives a negative or too large line or
// column.
PixelIndex Formats::pixel_containing(const Georeference& raster, const std::string& raster_path, MapPoint point,
                                     const std::string& point_crs) const
{
    if (!raster.geotransform)
        throw InputError("'" + raster_path + "' has no geotransform: a point in map coordinates cannot be placed on it");
    if (!point_crs.empty()) {
        if (raster.crs_wkt.empty())
            throw InputError("'" + raster_path + "' has no coordinate system to convert a point in '" + point_crs +
                             "' to");
        // Declared ahead of the parsing and the conversion, since both messages below take their
        // reason from it.
        const CaughtErrors errors;
        const std::optional<OGRSpatialReference> from = user_crs(point_crs);
        if (!from)
            throw InputError("the coordinate system '" + point_crs +
                             "' is not understood: " + errors.text("GDAL does not know it"));
        const std::optional<MapPoint> converted = transformed(point, *from, imported_crs(raster.crs_wkt));
        if (!converted)
            throw InputError("the point " + number(point.x) + "," + number(point.y) + " in '" + point_crs +
                             "' cannot be converted to the coordinate system of '" + raster_path + "': " +
                             errors.text("it lies outside the area where the conversion is defined"));
        point = *converted;
    }
    const std::array<double, 6>& g = *raster.geotransform;
    if (g[2] == 0.0 && g[4] == 0.0 && g[1] != 0.0 && g[5] != 0.0)
        return {whole_index((point.y - g[3]) / g[5]), whole_index((point.x - g[0]) / g[1])};
    std::array<double, 6> forward = g, inverse{};
    if (GDALInvGeoTransform(forward.data(), inverse.data()) == 0)
        throw InputError("the geotransform of '" + raster_path + "' (" + geotransform_text(g) + ") cannot be inverted");
    // The inverse maps x and y to the column in elements 0 to 2 and to the line in 3 to 5; the
    // line comes first in the result.
    return {whole_index(inverse[3] + inverse[4] * point.x + inverse[5] * point.y),
            whole_index(inverse[0] + inverse[1] * point.x + inverse[2] * point.y)};
}

}  // namespace talvane::gdal
