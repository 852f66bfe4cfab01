// GIS outputs written through GDAL and read back through GDAL: values, nodata, type, layout,
// georeferencing; the quicklook picture.
#include <gtest/gtest.h>

#include <stdexcept>

#include "gdal_sink.h"
#include "gis_files.h"
#include "process.h"
#include "quicklook.h"

namespace talvane::test {
namespace {

// Values go strip by strip into a LineSink, and what it leaves on disk is opened again and
// compared with what went in. write_all is the common path for the sinks of create_gdal_sink and
// for Quicklook, which are both LineSinks: strips from the top down, then finish. A sink destroyed
// before finish must leave nothing behind, and neither may a refused output. Altitudes are whole
// centimetres, with -99999 where there is no value, so 10000 shows as 100 m in the quicklook's
// bar.
constexpr Geotransform utm_grid = {499950.0, 10.0, 0.0, 50.0, 0.0, -10.0};
constexpr double no_value_cm = -99999;

// values must hold lines * columns elements, line by line; nothing here checks it. finish belongs
// after the last strip, since a sink given up before it removes its output.
template <class T>
void write_all(LineSink<T>& sink, const std::vector<T>& values)
{
    // The sink chooses the strip height, and the last strip is cut to the lines left.
    const int strip = sink.preferred_strip_lines();
    for (int i = 0; i < sink.lines(); i += strip)
        sink.write(i, std::min(strip, sink.lines() - i),
                   values.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(sink.columns()));
    sink.finish();
}

std::vector<std::int32_t> altitudes(int lines, int columns)
{
    std::vector<std::int32_t> values;
    // Every seventh pixel has no value, and every fifth of the others is lowered below zero: k = 1
    // gives 10013, k = 5 gives 10000 + 65 - 20000 = -9935. Nodata, positive and negative values
    // thus lie side by side.
    for (int k = 0; k < lines * columns; ++k)
        values.push_back(k % 7 == 0 ? -99999 : 10000 + (k % 97) * 13 - (k % 5 == 0 ? 20000 : 0));
    return values;
}

TEST(GisOutput, WritesTheFormatOfTheNameOnTheInputsGrid)
{
    struct Case {
        const char* name;
        const char* file;
        // The first member asks for a Cloud-Optimized GeoTIFF, the second lists creation options
        // as NAME=VALUE.
        GdalOutputOptions options;
        int lines, columns;
        const char* driver;
        std::map<std::string, std::string> structure;  // IMAGE_STRUCTURE items expected
        int block_columns;                              // 0: not checked
        bool overviews;
    };
    // The second case shows that given options win over the defaults of the first: LZW over
    // DEFLATE, blocks of 32 columns over 256. The Cloud-Optimized case spans several blocks each
    // way and is the one expected to carry overviews.
    const Case cases[] = {
        {"GeoTIFF", "out.tif", {}, 300, 41, "GTiff", {{"COMPRESSION", "DEFLATE"}, {"PREDICTOR", "2"}}, 256, false},
        {"creation options over the defaults", "out.tiff", {false, {"COMPRESS=LZW", "BLOCKXSIZE=32", "BLOCKYSIZE=32"}, {}, {}, {}, {}},
         70, 41, "GTiff", {{"COMPRESSION", "LZW"}}, 32, false},
        {"Cloud-Optimized", "cog.tif", {true, {}, {}, {}, {}, {}}, 1100, 900, "GTiff",
         {{"COMPRESSION", "DEFLATE"}, {"LAYOUT", "COG"}}, 256, true},
        {"a format GDAL creates", "out.img", {}, 30, 41, "HFA", {}, 0, false},
        {"a format GDAL writes only by copying", "out.asc", {}, 30, 41, "AAIGrid", {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so the listing at the end sees only this case's files.
        const TempDir dir;
        const std::vector<std::int32_t> values = altitudes(c.lines, c.columns);
        const Georeference grid{c.lines, c.columns, utm_grid, crs_wkt("EPSG:32631")};
        // The sink is a temporary that lives until the end of this statement, so it is gone before
        // the file is opened for reading.
        write_all(*create_gdal_sink<std::int32_t>(dir.at(c.file), grid, no_value_cm, c.options), values);

        ReadBack r = read_gis_raster(dir.at(c.file));
        EXPECT_EQ(r.driver, c.driver);
        EXPECT_EQ(r.type, "Int32");
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.columns, c.columns);
        // A double holds each 32-bit integer exactly, so the comparison needs no tolerance.
        EXPECT_EQ(r.values, std::vector<double>(values.begin(), values.end()));
        EXPECT_EQ(r.nodata, no_value_cm);
        EXPECT_EQ(r.geotransform, utm_grid);
        EXPECT_TRUE(same_crs(r.crs_wkt, "EPSG:32631")) << r.crs_wkt;
        // An item missing from the file reads as an empty string through operator[] and fails by
        // name; that operator is also why r is not const.
        for (const auto& [item, value] : c.structure)
            EXPECT_EQ(r.image_structure[item], value) << item;
        if (c.block_columns != 0) {
            EXPECT_EQ(r.block_columns, c.block_columns);
        }
        EXPECT_EQ(r.overviews > 0, c.overviews);
        // Other files beside the output are allowed, as some formats keep the coordinate system in
        // one; only names that start with a dot count as staging files.
        for (const std::string& name : dir.list("."))
            EXPECT_EQ(name.front() == '.', false) << "a staging file is left: " << name;
    }
}

TEST(GisOutput, FloatsAndRastersWithoutGeoreferencing)
{
    const TempDir dir;
    // Each value is exact in a float, so widening to double for the comparison changes nothing.
    const std::vector<float> chainage = {0.0f, 12.5f, -1.0f, 1e6f, 3.25f, -99999.0f};
    // No geotransform and an empty coordinate system go in, and both must come back as absent,
    // with no default in their place.
    write_all(*create_gdal_sink<float>(dir.at("chainage.tif"), {2, 3, std::nullopt, ""}, no_value_cm, {}), chainage);
    const ReadBack r = read_gis_raster(dir.at("chainage.tif"));
    EXPECT_EQ(r.type, "Float32");
    EXPECT_EQ(r.values, std::vector<double>(chainage.begin(), chainage.end()));
    EXPECT_FALSE(r.geotransform);
    EXPECT_EQ(r.crs_wkt, "");
}

TEST(GisOutput, RefusesAndLeavesNothing)
{
    struct Case {
        const char* name;
        const char* file;
        GdalOutputOptions options;
        std::vector<std::string> fragments;
    };
    const Case cases[] = {
        {"an extension no driver writes", "out.nope", {},
         {"'", "out.nope': no GDAL driver writes rasters named .nope; the drivers that write rasters, by extension: ",
          "GTiff (.tif .tiff)", "HFA (.img)"}},
        {"no extension", "out", {}, {"no GDAL driver writes rasters named without an extension"}},
        {"a Cloud-Optimized GeoTIFF named otherwise", "out.img", {true, {}, {}, {}, {}, {}},
         {"out.img': a Cloud-Optimized GeoTIFF is named .tif or .tiff"}},
        {"an option without a value", "out.tif", {false, {"COMPRESS"}, {}, {}, {}, {}},
         {"the creation option 'COMPRESS' is not of the form NAME=VALUE"}},
        {"a type the format cannot hold", "out.png", {}, {"out.png': PNG cannot hold Int32 values, only Byte UInt16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        // Creating the sink and writing to it are both inside the lambda, so a refusal at either
        // stage is caught.
        const std::string message = thrown_message([&] {
            write_all(*create_gdal_sink<std::int32_t>(dir.at(c.file), {2, 2, utm_grid, ""}, no_value_cm, c.options),
                      std::vector<std::int32_t>(4, 1));
        });
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(message.find(fragment), std::string::npos) << message;
        EXPECT_EQ(dir.list("."), std::vector<std::string>{});
    }

    const TempDir dir;
    {
        // Only one of 300 lines is written and finish is not called; the end of the block destroys
        // the sink, which has to clean up by itself.
        auto unfinished = create_gdal_sink<std::int32_t>(dir.at("out.tif"), {300, 2, utm_grid, ""}, no_value_cm, {});
        unfinished->write(0, 1, std::vector<std::int32_t>(2, 5).data());
    }
    EXPECT_EQ(dir.list("."), std::vector<std::string>{}) << "a sink given up removes what it wrote";
}

TEST(Quicklook, ShowsAltitudesPathAndBarAndKeepsThinChannels)
{
    struct Case {
        const char* name;
        int lines, columns, longest_side;
        int reduced_lines, reduced_columns;  // the raster part before enlargement
        int enlargement;
    };
    // Too large a raster is reduced by the longer side over the longest side allowed, rounded up,
    // and the sizes round up too: 50 / 20 gives 3, so 30 x 50 becomes 10 x 17; 61 / 20 gives 4, so
    // 61 x 5 becomes 16 x 2. A small one is enlarged by a whole factor: 40 / 8 = 5. With 2048
    // allowed the factor stops at 64, although 256 would fit.
    const Case cases[] = {
        {"small, enlarged to be seen", 6, 8, 2048, 6, 8, 64},
        {"enlarged up to the longest side", 6, 8, 40, 6, 8, 5},
        {"reduced by 3", 30, 50, 20, 10, 17, 1},
        {"lines the longer side", 61, 5, 20, 16, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        // A river one pixel wide in column 1, from 100 m at the top to 110 m at the bottom, and
        // its path along its upper half; a pond in the last column; the rest without a value.
        std::vector<std::int32_t> values(static_cast<std::size_t>(c.lines * c.columns), -99999);
        for (int i = 0; i < c.lines; ++i) {
            values[static_cast<std::size_t>(i * c.columns + 1)] = 10000 + 1000 * i / (c.lines - 1);
            values[static_cast<std::size_t>(i * c.columns + c.columns - 1)] = 10500;
        }
        Quicklook look(dir.at("look.png"), c.lines, c.columns, c.longest_side, QuicklookPath::full);
        for (int i = 0; i < c.lines / 2; ++i)
            look.mark_path(i, 1);
        write_all<std::int32_t>(look, values);
        EXPECT_EQ(look.bar()->lowest_m, 100.0);
        EXPECT_EQ(look.bar()->highest_m, 110.0);

        const Picture p = read_picture(dir.at("look.png"));
        const int e = c.enlargement;
        EXPECT_EQ(look.raster_columns(), c.reduced_columns * e);
        EXPECT_GE(p.columns(), look.raster_columns()) << "wider where the bar's labels need it";
        EXPECT_EQ(p.columns(), look.picture_columns());
        EXPECT_EQ(p.lines(), look.picture_lines());
        EXPECT_GE(look.picture_lines(), (c.reduced_lines * e) + 5) << "a gap and a bar of at least 4 lines";
        // Picture pixel (i, j) of the raster part before enlargement, at its last enlarged pixel.
        const auto at = [&](int i, int j) { return std::pair{i * e + e - 1, j * e + e - 1}; };
        const int last = c.reduced_lines - 1;
        // Unreduced, the river stays in column 1; reduced by 3 or 4, column 1 falls into column 0.
        const int channel = c.reduced_columns == 8 ? 1 : 0;
        EXPECT_EQ(p.colour(at(0, channel).first, at(0, channel).second), path_colour);
        EXPECT_TRUE(p.opaque(at(last, channel).first, at(last, channel).second)) << "the channel shows to its end";
        EXPECT_NE(p.colour(at(last, channel).first, at(last, channel).second), path_colour);
        EXPECT_TRUE(p.opaque(at(last / 2 + 1, c.reduced_columns - 1).first, at(0, c.reduced_columns - 1).second))
            << "the pond shows";
        // With only two reduced columns there is no column 2. In the 17-column case it covers
        // source columns 6 to 8, which hold neither river nor pond.
        if (c.reduced_columns > 3) {
            EXPECT_FALSE(p.opaque(at(last, 2).first, at(last, 2).second)) << "no value is transparent";
        }
        EXPECT_FALSE(p.opaque(c.reduced_lines * e, 0)) << "a gap above the bar";
        // Walks down column 0 past the gap to the bar's first line; the assertion after it keeps
        // the colour checks from looking below the picture.
        int bar = c.reduced_lines * e;
        while (bar < p.lines() && !p.opaque(bar, 0))
            ++bar;
        ASSERT_LT(bar, p.lines());
        // The bar runs across the whole picture, from the lowest altitude's colour at the left
        // edge to the highest's at the right.
        EXPECT_EQ(p.colour(bar, 0), altitude_colour(0.0));
        EXPECT_EQ(p.colour(bar, p.columns() - 1), altitude_colour(1.0));
    }
}

TEST(Quicklook, ColourMapRisesInLightnessAndNeverTakesThePathsNorTheUnvaluedColour)
{
    // Starts below any possible lightness, so the first sample passes.
    double last_lightness = -1.0;
    for (int k = 0; k <= 1000; ++k) {
        const Rgb c = altitude_colour(k / 1000.0);
        // A weighted sum of red, green and blue on the scale 0 to 255, with green counting most.
        const double lightness = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
        EXPECT_GE(lightness, last_lightness - 1.0) << k;  // one unit for rounding
        last_lightness = lightness;
        EXPECT_NE(c, path_colour);
        EXPECT_NE(c, unvalued_colour);
    }
    // A map that stayed dark throughout would pass the step-by-step check, so its end must also be
    // clearly light.
    EXPECT_GT(last_lightness, 150.0);
}

// With no value there is no lowest or highest altitude: bar() stays empty, but the picture is
// still written.
TEST(Quicklook, WithoutAnyValueNoBarAltitudes)
{
    const TempDir dir;
    Quicklook look(dir.at("empty.png"), 3, 3);
    write_all<std::int32_t>(look, std::vector<std::int32_t>(9, -99999));
    EXPECT_FALSE(look.bar());
    EXPECT_TRUE(dir.exists("empty.png"));
}

}  // namespace
}  // namespace talvane::test
