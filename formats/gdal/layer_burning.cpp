// Features burned with GDAL's rasterizer into a one-band strip in memory.
#include "layer_burning.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <gdal_alg.h>
#include <gdal_priv.h>

#include "errors.h"
#include "gdal_calls.h"

namespace talvane::gdal {

namespace {

// The first vertex of geometry whose x or y is not finite, if any.
const OGRPoint* non_finite_vertex(const OGRGeometry& geometry, OGRPoint& vertex)
{
    const auto finite = [](const OGRPoint& p) { return std::isfinite(p.getX()) && std::isfinite(p.getY()); };
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPoint) {
        vertex = *geometry.toPoint();
        return finite(vertex) ? nullptr : &vertex;
    }
    if (OGR_GT_IsCurve(type)) {
        const std::unique_ptr<OGRPointIterator> points(geometry.toCurve()->getPointIterator());
        while (points->getNextPoint(&vertex))
            if (!finite(vertex))
                return &vertex;
        return nullptr;
    }
    if (OGR_GT_IsSubClassOf(type, wkbCurvePolygon)) {
        for (const OGRCurve* ring : *geometry.toCurvePolygon())
            if (non_finite_vertex(*ring, vertex) != nullptr)
                return &vertex;
        return nullptr;
    }
    if (OGR_GT_IsSubClassOf(type, wkbPolyhedralSurface)) {
        for (const OGRPolygon* face : *geometry.toPolyhedralSurface())
            if (non_finite_vertex(*face, vertex) != nullptr)
                return &vertex;
        return nullptr;
    }
    if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection))
        for (const OGRGeometry* part : *geometry.toGeometryCollection())
            if (non_finite_vertex(*part, vertex) != nullptr)
                return &vertex;
    return nullptr;
}

}  // namespace

void check_finite_vertices(const OGRFeature& feature, OGRLayer& layer, const std::string& path)
{
    OGRPoint vertex;
    const OGRGeometry* const geometry = feature.GetGeometryRef();
    if (geometry == nullptr || non_finite_vertex(*geometry, vertex) == nullptr)
        return;
    char at[80];
    std::snprintf(at, sizeof at, "%.10g,%.10g", vertex.getX(), vertex.getY());
    throw InputError("'" + path + "': feature " + std::to_string(feature.GetFID()) + " of the layer '" +
                     layer.GetName() + "' has a vertex at " + at + ", not a finite coordinate");
}

void burn_onto_strip(std::span<OGRLayer* const> layers, const Georeference& grid, int first_line, int line_count,
                     std::uint8_t value, std::uint8_t* out, const std::string& failure)
{
    const CaughtErrors errors;
    GDALDriver* const memory = GetGDALDriverManager()->GetDriverByName("MEM");
    errors.throw_if(memory == nullptr, failure);
    const GDALDatasetUniquePtr strip(memory->Create("", grid.columns, line_count, 1, GDT_Byte, nullptr));
    errors.throw_if(!strip, failure);
    std::array<double, 6> g = *grid.geotransform;
    g[0] += first_line * g[2];
    g[3] += first_line * g[5];
    strip->SetGeoTransform(g.data());
    if (!grid.crs_wkt.empty())
        strip->SetProjection(grid.crs_wkt.c_str());
    std::vector<OGRLayerH> handles;
    for (OGRLayer* layer : layers)
        handles.push_back(OGRLayer::ToHandle(layer));
    // The rasterizer reads one value per band of each layer.
    std::vector<double> values(layers.size(), value);
    int band = 1;
    // A pixel is burned when its centre lies inside a polygon or a line runs through it: all touched
    // is off, so that a polygon does not grow by a pixel all round.
    const char* const options[] = {"ALL_TOUCHED=FALSE", nullptr};
    const CPLErr burned = GDALRasterizeLayers(strip.get(), 1, &band, static_cast<int>(handles.size()), handles.data(),
                                              nullptr, nullptr, values.data(), const_cast<char**>(options), nullptr,
                                              nullptr);
    errors.throw_if(burned != CE_None, failure);
    const CPLErr copied = strip->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid.columns, line_count, out,
                                                            grid.columns, line_count, GDT_Byte, 0, 0, nullptr);
    errors.throw_if(copied != CE_None, failure);
}

}  // namespace talvane::gdal
