/*
 * Makes small rasters, vector layers and mosaics through GDAL, and reads files back into plain
 * structs that tests can compare. A writer fills a dataset held by a local handle, and closing
 * that handle on return completes the file, so it should be read only after the writer has
 * returned. The readers open the path afresh and share nothing with the writers but the file
 * itself. Trouble is reported through GoogleTest: an ASSERT leaves only the void helper it stands
 * in, while functions that return a value record the failure and carry on, so a caller may receive
 * an empty or partial result.
 */
#include "gis_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <cpl_conv.h>
#include <gdal_utils.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace talvane::test {

namespace {

void register_drivers()
{
    // The initialiser of a function-local static runs once, at the first call, even with several
    // threads; later calls cost only a check.
    static const bool registered = [] {
        GDALAllRegister();
        return true;
    }();
    (void)registered;
}

OGRSpatialReference crs_from(const std::string& definition)
{
    OGRSpatialReference crs;
    // A definition that GDAL rejects marks the test failed but does not stop it: the caller still
    // gets an object, without a usable system.
    if (crs.SetFromUserInput(definition.c_str()) != OGRERR_NONE)
        ADD_FAILURE() << "GDAL does not understand the coordinate system '" << definition << "'";
    // Keeps x, or longitude, first. EPSG:4326 officially puts latitude first, so without this a
    // point (2, 48) would be taken as latitude 2, longitude 48.
    crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return crs;
}

// A new vector file by driver name; null, the test failed, when GDAL cannot create it.
GDALDatasetUniquePtr create_vector_file(const std::string& path, const std::string& driver_name)
{
    register_drivers();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name.c_str());
    if (driver == nullptr) {
        ADD_FAILURE() << "GDAL has no driver " << driver_name;
        return nullptr;
    }
    // Zero columns, lines and bands with an unknown type is how GDAL is asked for a dataset that
    // will hold vector layers.
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset)
        ADD_FAILURE() << "cannot create " << path << ": " << CPLGetLastErrorMsg();
    return dataset;
}

// A raster opened to read; null, the test failed, when GDAL cannot open it.
GDALDatasetUniquePtr open_raster_to_read(const std::string& path)
{
    register_drivers();
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset)
        ADD_FAILURE() << "GDAL cannot open " << path << ": " << CPLGetLastErrorMsg();
    return dataset;
}

}  // namespace

GisRaster gis_raster(const Raster<unsigned char>& grid, std::optional<Geotransform> geotransform,
                     const std::string& crs)
{
    // The values follow the order of the struct's fields. The inner braces make one empty band,
    // which the next line needs to exist; nodata stays unset.
    GisRaster raster{grid.lines(), grid.columns(), "Byte", {{}}, std::nullopt, geotransform, crs};
    raster.bands[0].assign(grid.cells().begin(), grid.cells().end());
    return raster;
}

void write_gis_raster(const std::string& path, const GisRaster& raster,
                      const std::vector<std::string>& creation_options, const std::string& driver_name)
{
    register_drivers();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name.c_str());
    ASSERT_NE(driver, nullptr) << driver_name;
    // The list keeps its own copies of the strings and ends them with the null pointer that GDAL
    // expects.
    CPLStringList options;
    for (const std::string& option : creation_options)
        options.AddString(option.c_str());
    const GDALDataType type = GDALGetDataTypeByName(raster.type.c_str());
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), raster.columns, raster.lines,
                                                static_cast<int>(raster.bands.size()), type, options.List()));
    ASSERT_TRUE(dataset) << "cannot create " << path << ": " << CPLGetLastErrorMsg();
    for (std::size_t b = 0; b < raster.bands.size(); ++b) {
        // GDAL numbers bands from 1, the vector from 0.
        GDALRasterBand* band = dataset->GetRasterBand(static_cast<int>(b) + 1);
        // RasterIO takes a pointer to non-const data even when writing, hence a copy of the const
        // raster's band.
        std::vector<double> values = raster.bands[b];
        ASSERT_EQ(values.size(), static_cast<std::size_t>(raster.lines) * static_cast<std::size_t>(raster.columns));
        // The buffer is always Float64, whatever the band's type. GDAL converts on the way,
        // rounding and clamping to the type: 300 in a Byte band is stored as 255. The two zero
        // spacings mean values packed line after line.
        ASSERT_EQ(band->RasterIO(GF_Write, 0, 0, raster.columns, raster.lines, values.data(), raster.columns,
                                 raster.lines, GDT_Float64, 0, 0, nullptr),
                  CE_None);
        if (raster.nodata)
            band->SetNoDataValue(*raster.nodata);
        if (raster.scale)
            band->SetScale(*raster.scale);
        if (raster.offset)
            band->SetOffset(*raster.offset);
        if (!raster.unit.empty())
            band->SetUnitType(raster.unit.c_str());
    }
    if (raster.geotransform) {
        Geotransform transform = *raster.geotransform;
        dataset->SetGeoTransform(transform.data());
    }
    if (!raster.crs.empty()) {
        const OGRSpatialReference crs = crs_from(raster.crs);
        dataset->SetSpatialRef(&crs);
    }
}

void write_point_layer(const std::string& path, const std::vector<GisPoint>& points, const std::string& crs,
                       const std::string& driver_name)
{
    const GDALDatasetUniquePtr dataset = create_vector_file(path, driver_name);
    if (!dataset)
        return;
    OGRSpatialReference system = crs_from(crs);
    OGRLayer* layer = dataset->CreateLayer("gauges", &system, wkbPoint, nullptr);
    ASSERT_NE(layer, nullptr);
    OGRFieldDefn field("altitude_m", OFTReal);
    // The field has to exist before the first feature, because features take their columns from
    // the layer's definition.
    ASSERT_EQ(layer->CreateField(&field), OGRERR_NONE);
    for (const GisPoint& p : points) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("altitude_m", p.altitude_m);
        OGRPoint point(p.x, p.y);
        // SetGeometry stores a clone, so the point may go out of scope at the end of each turn.
        feature.SetGeometry(&point);
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
}

void write_vector_layers(const std::string& path, const std::vector<GisLayer>& layers, const std::string& crs,
                         const std::string& driver_name)
{
    const GDALDatasetUniquePtr dataset = create_vector_file(path, driver_name);
    if (!dataset)
        return;
    OGRSpatialReference system = crs_from(crs);
    for (const GisLayer& l : layers) {
        // Any name other than the two tested gives wkbUnknown, which lets one layer mix points,
        // lines and the shapes in wkt_features.
        const OGRwkbGeometryType type = l.geometry_type == "Point"        ? wkbPoint
                                        : l.geometry_type == "LineString" ? wkbLineString
                                                                          : wkbUnknown;
        OGRLayer* layer = dataset->CreateLayer(l.name.c_str(), &system, type, nullptr);
        ASSERT_NE(layer, nullptr) << l.name;
        for (const auto& vertices : l.features) {
            OGRFeature feature(layer->GetLayerDefn());
            // A feature needs at least one vertex, since front() of an empty vector is undefined.
            // Both shapes are built and the count picks one: {{1, 2}} is stored as a point, {{1,
            // 2}, {3, 4}} as a line.
            OGRPoint point(vertices.front()[0], vertices.front()[1]);
            OGRLineString line;
            for (const auto& [x, y] : vertices)
                line.addPoint(x, y);
            // The cast gives both branches of the conditional a common pointer type.
            feature.SetGeometry(vertices.size() == 1 ? static_cast<OGRGeometry*>(&point) : &line);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE) << l.name;
        }
        for (const std::string& wkt : l.wkt_features) {
            OGRGeometry* geometry = nullptr;
            ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkt.c_str(), &system, &geometry), OGRERR_NONE) << wkt;
            OGRFeature feature(layer->GetLayerDefn());
            // Hands the geometry allocated by createFromWkt over to the feature, which frees it;
            // SetGeometry would clone it and leave this one to be freed here.
            feature.SetGeometryDirectly(geometry);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE) << l.name;
        }
    }
}

void damage_first_block(const std::string& path)
{
    register_drivers();
    // Declared outside the inner scope, which closes GDAL's dataset before the file is changed
    // through stdio.
    unsigned long long offset = 0, size = 0;
    {
        GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        ASSERT_TRUE(dataset) << path;
        GDALRasterBand* band = dataset->GetRasterBand(1);
        const char* at = band->GetMetadataItem("BLOCK_OFFSET_0_0", "TIFF");
        const char* bytes = band->GetMetadataItem("BLOCK_SIZE_0_0", "TIFF");
        ASSERT_TRUE(at != nullptr && bytes != nullptr) << path << " is not a GeoTIFF";
        offset = std::stoull(at);
        size = std::stoull(bytes);
    }
    // This mode updates the file in place; opening with "w" would empty it first.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr) << path;
    // Half the block is overwritten, starting a quarter in. For 1000 bytes at offset 400, bytes
    // 650 to 1149 change, and 250 bytes stay intact at either end.
    const std::string garbage(size / 2, '\xff');
    std::fseek(file, static_cast<long>(offset + size / 4), SEEK_SET);
    std::fwrite(garbage.data(), 1, garbage.size(), file);
    std::fclose(file);
}

ReadBack read_gis_raster(const std::string& path, int band_number)
{
    ReadBack r;
    GDALDatasetUniquePtr dataset = open_raster_to_read(path);
    if (!dataset)
        return r;
    r.driver = dataset->GetDriver()->GetDescription();
    r.lines = dataset->GetRasterYSize();
    r.columns = dataset->GetRasterXSize();
    r.bands = dataset->GetRasterCount();
    // Counted from 1, and it must not exceed the number of bands just read, as the pointer is used
    // unchecked.
    GDALRasterBand* band = dataset->GetRasterBand(band_number);
    r.type = GDALGetDataTypeName(band->GetRasterDataType());
    // RasterIO writes straight into this storage, so it must have its full size first. Line i,
    // column j lands at i * columns + j.
    r.values.resize(static_cast<std::size_t>(r.lines) * static_cast<std::size_t>(r.columns));
    EXPECT_EQ(band->RasterIO(GF_Read, 0, 0, r.columns, r.lines, r.values.data(), r.columns, r.lines, GDT_Float64, 0, 0,
                             nullptr),
              CE_None);
    // GetNoDataValue returns a number even when none is set; only the flag tells the two cases
    // apart.
    int has_nodata = 0;
    const double nodata = band->GetNoDataValue(&has_nodata);
    if (has_nodata != 0)
        r.nodata = nodata;
    Geotransform transform{};
    // Without georeferencing GDAL may still fill in a default transform, so the status decides
    // whether it is kept.
    if (dataset->GetGeoTransform(transform.data()) == CE_None)
        r.geotransform = transform;
    if (const OGRSpatialReference* crs = dataset->GetSpatialRef()) {
        char* wkt = nullptr;
        crs->exportToWkt(&wkt);
        r.crs_wkt = wkt;
        // exportToWkt allocates the text with GDAL's allocator, so it is freed with CPLFree once
        // copied.
        CPLFree(wkt);
    }
    r.unit = band->GetUnitType();
    r.description = band->GetDescription();
    // Unset scale and offset read as 1 and 0, so the flags keep a file that sets nothing distinct
    // from one that sets those values.
    int has_scale = 0, has_offset = 0;
    const double scale = band->GetScale(&has_scale);
    const double offset = band->GetOffset(&has_offset);
    if (has_scale != 0)
        r.scale = scale;
    if (has_offset != 0)
        r.offset = offset;
    band->GetBlockSize(&r.block_columns, &r.block_lines);
    r.overviews = band->GetOverviewCount();
    if (char** items = dataset->GetMetadata("IMAGE_STRUCTURE"))
        for (char** item = items; *item != nullptr; ++item) {
            const std::string text = *item;
            // Splits at the first equals sign: "COMPRESSION=DEFLATE" gives the key COMPRESSION and
            // the value DEFLATE. An item without one becomes a key with an empty value.
            const std::size_t equals = text.find('=');
            r.image_structure[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
        }
    return r;
}

std::vector<double> read_gis_window(const std::string& path, int first_line, int first_column, int lines, int columns)
{
    // Sized before the file is opened, so that a failed open still returns lines * columns zeros
    // that a caller can index.
    std::vector<double> values(static_cast<std::size_t>(lines) * static_cast<std::size_t>(columns));
    GDALDatasetUniquePtr dataset = open_raster_to_read(path);
    if (!dataset)
        return values;
    // RasterIO takes the column before the line, the reverse of this function's parameters.
    EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, first_column, first_line, columns, lines, values.data(),
                                                  columns, lines, GDT_Float64, 0, 0, nullptr),
              CE_None);
    return values;
}

BlockCount count_blocks(const std::string& path)
{
    BlockCount count;
    GDALDatasetUniquePtr dataset = open_raster_to_read(path);
    if (!dataset)
        return count;
    GDALRasterBand& band = *dataset->GetRasterBand(1);
    int block_columns = 1, block_lines = 1;
    band.GetBlockSize(&block_columns, &block_lines);
    for (int line = 0; line < band.GetYSize(); line += block_lines)
        for (int column = 0; column < band.GetXSize(); column += block_columns) {
            ++count.blocks;
            // Blocks at the right and bottom edges are clipped to the raster: with 1000 columns
            // and blocks of 512, the second starts at 512 and is asked about for 488 columns.
            const int status = band.GetDataCoverageStatus(column, line, std::min(block_columns, band.GetXSize() - column),
                                                          std::min(block_lines, band.GetYSize() - line), 0, nullptr);
            // The status is a set of bits. A driver that cannot tell reports data, so all its
            // blocks count as stored.
            if ((status & GDAL_DATA_COVERAGE_STATUS_EMPTY) == 0)
                ++count.stored;
        }
    return count;
}

void write_mosaic(const std::string& path, const std::vector<std::string>& tiles)
{
    register_drivers();
    // These pointers borrow the strings in tiles, which outlive the call.
    std::vector<const char*> names;
    for (const std::string& tile : tiles)
        names.push_back(tile.c_str());
    int failed = 0;
    GDALDatasetH mosaic = GDALBuildVRT(path.c_str(), static_cast<int>(names.size()), nullptr, names.data(), nullptr,
                                       &failed);
    ASSERT_NE(mosaic, nullptr) << "cannot build " << path << ": " << CPLGetLastErrorMsg();
    // Closing the dataset is what writes the VRT to disk.
    GDALClose(mosaic);
}

Picture read_picture(const std::string& path)
{
    Picture p;
    for (int b = 0; b < 4; ++b)
        p.bands[b] = read_gis_raster(path, b + 1);
    EXPECT_EQ(p.bands[0].driver, "PNG");
    EXPECT_EQ(p.bands[0].bands, 4);
    return p;
}

std::string crs_wkt(const std::string& definition)
{
    register_drivers();
    char* wkt = nullptr;
    crs_from(definition).exportToWkt(&wkt);
    // The pointer stays null if the export yields nothing, and a std::string must not be built
    // from null.
    std::string text = wkt != nullptr ? wkt : "";
    CPLFree(wkt);
    return text;
}

bool same_crs(const std::string& wkt, const std::string& definition)
{
    register_drivers();
    OGRSpatialReference read;
    // WKT that cannot be parsed is merely a mismatch here, while a bad definition fails the test
    // through crs_from.
    if (read.importFromWkt(wkt.c_str()) != OGRERR_NONE)
        return false;
    const OGRSpatialReference wanted = crs_from(definition);
    // Only the wanted system had its axis mapping changed by crs_from. Unless that difference is
    // ignored, EPSG:4326 would not match itself.
    const char* const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return read.IsSame(&wanted, options) != 0;
}

std::string thrown_message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

std::array<double, 2> transformed(double x, double y, const std::string& from, const std::string& to)
{
    OGRSpatialReference source, target;
    source.SetFromUserInput(from.c_str());
    target.SetFromUserInput(to.c_str());
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRCoordinateTransformation> transform(OGRCreateCoordinateTransformation(&source, &target));
    // Transform works in place, so x and y hold the result afterwards. A missing transformation
    // fails the test and returns the point unchanged.
    EXPECT_TRUE(transform && transform->Transform(1, &x, &y));
    return {x, y};
}

std::vector<std::vector<std::array<double, 2>>> read_lines(const std::string& path)
{
    GDALAllRegister();
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    // An ASSERT cannot be used in a function that returns a value, hence the separate check below.
    EXPECT_TRUE(dataset) << path;
    std::vector<std::vector<std::array<double, 2>>> lines;
    if (!dataset)
        return lines;
    for (OGRLayer* layer : dataset->GetLayers())
        for (const auto& feature : *layer) {
            const OGRGeometry* geometry = feature->GetGeometryRef();
            EXPECT_TRUE(geometry && wkbFlatten(geometry->getGeometryType()) == wkbLineString) << path;
            // EXPECT only records the failure, so the feature still has to be skipped. wkbFlatten
            // drops the Z and M variants, so a line with heights is accepted and its heights left
            // out.
            if (geometry == nullptr || wkbFlatten(geometry->getGeometryType()) != wkbLineString)
                continue;
            std::vector<std::array<double, 2>>& points = lines.emplace_back();
            for (const OGRPoint& p : *geometry->toLineString())
                points.push_back({p.getX(), p.getY()});
        }
    return lines;
}

}  // namespace talvane::test
