// GIS inputs read through GDAL: which pixels count, strips, errors, georeferencing, map points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "gdal_source.h"
#include "georeference.h"
#include "gis_files.h"
#include "process.h"

namespace talvane::test {
namespace {

// Rasters are written to a temporary directory from vectors of doubles, opened again as a
// GdalLineSource, and the flags it delivers are compared with flags worked out from those same
// doubles. read_all drives a source strip by strip, while the sparse tests call read_sparse and
// also check the column runs it returns. The last two tests turn to the georeference: how one is
// read and compared with another, and how map points become pixel indices. The grid below puts the
// upper left corner of pixel (line, column) at x = 499950 + 10 * column, y = 50 - 10 * line, so
// lines run southwards.
constexpr Geotransform utm_grid = {499950.0, 10.0, 0.0, 50.0, 0.0, -10.0};

// Every pixel of the source, read in strips of strip_lines.
std::vector<int> read_all(LineSource& source, int strip_lines)
{
    // Strips land one after the other in a single buffer, line i at offset i * columns, so the
    // result has the layout of the raster's own band. The last strip is cut to the lines left: 37
    // lines in strips of 5 end with a strip of 2.
    const auto columns = static_cast<std::size_t>(source.columns());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.lines()) * columns);
    for (int i = 0; i < source.lines(); i += strip_lines)
        source.read(i, std::min(strip_lines, source.lines() - i), bytes.data() + static_cast<std::size_t>(i) * columns);
    // Widened to int so that the result compares directly with the tests' vectors of expected
    // flags.
    return {bytes.begin(), bytes.end()};
}

// Each integer type read whole, and the reals a raster calculator writes: every value but 0, the
// value 1 alone, or a range (which a fraction is never in), and never the band's nodata or NaN.
TEST(GisInput, CountsTheValuesAskedForThatAreNotNodata)
{
    struct Case {
        const char* name;
        const char* type;
        std::vector<double> values;  // cycled over the pixels
        // Empty where the file declares no nodata value.
        std::optional<double> nodata;
        // Creation options handed to the writer; an empty list keeps the driver's default layout.
        std::vector<std::string> layout;
    };
    // 257 and 2^32 + 1 would become 1 if the values wrapped around instead of saturating.
    const Case cases[] = {
        {"bytes, striped", "Byte", {0, 1, 2, 255, 1}, std::nullopt, {}},
        {"bytes whose nodata is 1", "Byte", {0, 1, 2, 1}, 1.0, {}},
        {"unsigned 16-bit, nodata 0", "UInt16", {0, 1, 257, 65535, 513}, 0.0, {}},
        {"signed 16-bit in small tiles", "Int16", {-1, 1, 257, -255, 1, 0}, -1.0,
         {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}},
        {"signed 32-bit", "Int32", {65537, 1, -2147483647.0, 16777217, 0}, std::nullopt, {}},
        {"unsigned 32-bit", "UInt32", {4294967295.0, 1, 4294967041.0}, std::nullopt, {}},
        {"signed 64-bit", "Int64", {4294967297.0, 1, -4294967295.0}, std::nullopt, {}},
        {"32-bit reals, NaN and fractions", "Float32", {0, 1, 0.5, std::nan(""), 255, -255, 2.75}, std::nullopt, {}},
        {"64-bit reals, nodata -9999", "Float64", {0, 1, -9999, 257, 1e10, -0.25}, -9999.0, {}},
    };
    // counts restates each rule as a plain function of the pixel's value, so the expected flags do
    // not come from CountedValues, which is under test.
    const struct {
        const char* name;
        CountedValues values;
        bool (*counts)(double);
    } rules[] = {
        {"every value but 0", CountedValues(), [](double v) { return v != 0.0; }},
        {"the value 1", CountedValues({{1, 1}}), [](double v) { return v == 1.0; }},
        {"from 2 to 65535 and -255", CountedValues({{-255, -255}, {2, 65535}}),
         [](double v) { return v == -255.0 || (v >= 2.0 && v <= 65535.0); }},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither side is a multiple of 16, so the tiled case ends in partial tiles: 37 lines are
        // two tiles and 5 lines, 41 columns two tiles and 9 columns.
        GisRaster raster{37, 41, c.type, {{}}, c.nodata, utm_grid, "EPSG:32631"};
        // Pixels are filled line by line. No list's length divides 41, so each line starts at
        // another value of the list than the line before and a column does not hold one value
        // throughout.
        for (int k = 0; k < raster.lines * raster.columns; ++k)
            raster.bands[0].push_back(c.values[static_cast<std::size_t>(k) % c.values.size()]);
        // Both Byte cases write Byte.tif, the second over the first; the sources of the first case
        // have gone out of scope by then.
        const std::string path = dir.at(std::string(c.type) + ".tif");
        write_gis_raster(path, raster, c.layout);
        // nodata() gives a whole number, so the expected value is rounded to one: -9999.0 is
        // awaited as -9999.
        EXPECT_EQ(GdalLineSource(path).nodata(), c.nodata ? std::optional<long long>(std::llround(*c.nodata)) : std::nullopt);
        for (const auto& rule : rules) {
            SCOPED_TRACE(rule.name);
            std::vector<int> expected;
            // A pixel counts when it is not NaN, satisfies the rule and differs from nodata;
            // comparing an empty nodata with a value gives "different", so it excludes nothing.
            // Fractions count only under a rule whose text() is empty: 0.5 counts as a value other
            // than 0, but 2.75 does not count in 2 to 65535, though counts() alone would accept
            // it.
            for (const double value : raster.bands[0])
                expected.push_back(!std::isnan(value) && (std::trunc(value) == value || rule.values.text().empty()) &&
                                           rule.counts(value) && c.nodata != value
                                       ? 1
                                       : 0);
            GdalLineSource source(path, 1, rule.values);
            EXPECT_EQ(source.lines(), 37);
            EXPECT_EQ(source.columns(), 41);
            EXPECT_EQ(read_all(source, source.preferred_strip_lines()), expected);
            GdalLineSource again(path, 1, rule.values);
            EXPECT_EQ(read_all(again, 5), expected);
        }
    }
}

// A sparse tiled file's missing tiles are neither read nor written into the strip: their columns
// come back as runs, their bytes as they were; the tiles it holds arrive as flags.
TEST(GisInput, MissingTilesAreToldAndLeftUnread)
{
    const TempDir dir;
    // 40 x 70 in tiles of 16: a value only in the tile at lines 16 to 31, columns 32 to 47, and in
    // the last, partial column of tiles at lines 32 to 39.
    GisRaster raster{40, 70, "Byte", {std::vector<double>(40 * 70, 0.0)}, std::nullopt, utm_grid, "EPSG:32631"};
    raster.bands[0][20 * 70 + 33] = 1;
    raster.bands[0][35 * 70 + 69] = 7;
    const std::vector<std::string> sparse_tiles = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "SPARSE_OK=TRUE"};
    write_gis_raster(dir.at("sparse.tif"), raster, sparse_tiles);
    GdalLineSource source(dir.at("sparse.tif"));
    // The share is of pixels, not of tiles: the tile at the corner counts for the 8 lines and 6
    // columns inside the raster. That makes (256 + 48) / 2800, about 0.109.
    EXPECT_NEAR(source.held_share(), (16.0 * 16.0 + 8.0 * 6.0) / (40.0 * 70.0), 1e-9);  // of the pixels
    // One list of {first column, count} for each strip of 16 lines. Neighbouring missing tiles
    // join into one run: in the second strip, columns 48 to 69 span two tiles and come back as
    // {48, 22}.
    const std::vector<ColumnRun> expected[] = {{{0, 70}}, {{0, 32}, {48, 22}}, {{0, 64}}};
    for (int strip = 0; strip < 3; ++strip) {
        SCOPED_TRACE(testing::Message() << "strip " << strip);
        // The third strip has only 40 - 32 = 8 lines.
        const int lines = std::min(16, 40 - 16 * strip);
        // 9 is neither of the flags 0 and 1, so a byte that is still 9 afterwards was not written.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(lines) * 70, 9);
        EXPECT_EQ(source.read_sparse(16 * strip, lines, bytes.data()), expected[strip]);
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < 70; ++j) {
                // A run covers first up to, but not including, first + count.
                const bool unread = std::any_of(expected[strip].begin(), expected[strip].end(), [&](ColumnRun run) {
                    return j >= run.first && j < run.first + run.count;
                });
                const int line = 16 * strip + i;
                // Three results are possible: 9 inside a run, 1 at the two pixels given a value, 0
                // elsewhere in a tile the file holds. The 7 comes back as 1, because a flag says
                // that the pixel counts and not what it holds.
                ASSERT_EQ(bytes[static_cast<std::size_t>(i) * 70 + static_cast<std::size_t>(j)],
                          unread ? 9 : ((line == 20 && j == 33) || (line == 35 && j == 69) ? 1 : 0))
                    << line << "," << j;
            }
    }
}

// Strips read on several threads at once, each a part of a row of tiles, come back as strips
// read one after the other do: each thread reads with a handle of its own.
TEST(GisInput, PartsOfRowsOfTilesReadOnThreadsAtOnce)
{
    const TempDir dir;
    GisRaster raster{40, 70, "Byte", {std::vector<double>(40 * 70, 0.0)}, std::nullopt, utm_grid, "EPSG:32631"};
    // 70 is a multiple of 5, so the ones stand in columns 0, 5, 10 and so on up to 65. Each tile
    // outside the gap therefore holds some, even the narrow ones of columns 64 to 69, and is kept
    // in the file.
    for (int k = 0; k < 40 * 70; k += 5)
        if (k / 70 >= 16 || k % 70 < 32)  // the tiles of lines 0 to 15 from column 32 on hold nothing
            raster.bands[0][static_cast<std::size_t>(k)] = 1;
    write_gis_raster(dir.at("sparse.tif"), raster, {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "SPARSE_OK=TRUE"});
    GdalLineSource source(dir.at("sparse.tif"));
    // The threads below read out of order and at the same time, so the test stops here if the
    // source does not offer that.
    ASSERT_TRUE(source.reads_in_any_order());
    // Four strips share each full row of 16-line tiles, so threads working side by side need the
    // same tiles.
    constexpr int strip = 4, threads = 4;
    std::vector<std::vector<std::uint8_t>> bytes(40 / strip, std::vector<std::uint8_t>(strip * 70, 9));
    // Each strip has its own slot here and in bytes, so no two threads write to the same element
    // and no lock is needed.
    std::vector<std::vector<ColumnRun>> empty(bytes.size());
    {
        // Leaving this block joins the threads, so every strip is complete before the checks below
        // look at it.
        std::vector<std::jthread> readers;
        for (int t = 0; t < threads; ++t)
            readers.emplace_back([&, t] {
                // Strips are dealt out in turn: thread 1 takes strips 1, 5 and 9. The threads thus
                // begin with strips 0 to 3, all in the first row of tiles.
                for (std::size_t s = static_cast<std::size_t>(t); s < bytes.size(); s += threads)
                    empty[s] = source.read_sparse(static_cast<int>(s) * strip, strip, bytes[s].data());
            });
    }
    for (std::size_t s = 0; s < bytes.size(); ++s) {
        SCOPED_TRACE(testing::Message() << "strip " << s);
        const bool first_row = s * strip < 16;
        // Strips 0 to 3 miss columns 32 to 69, which is 38 columns; the strips below miss none.
        EXPECT_EQ(empty[s], (first_row ? std::vector<ColumnRun>{{32, 38}} : std::vector<ColumnRun>{}));
        for (int i = 0; i < strip; ++i)
            for (int j = 0; j < (first_row ? 32 : 70); ++j) {
                // k is the pixel's index in the whole raster. The raster holds only 0 and 1, so
                // its value there is also the flag expected.
                const std::size_t k = (s * strip + static_cast<std::size_t>(i)) * 70 + static_cast<std::size_t>(j);
                ASSERT_EQ(bytes[s][static_cast<std::size_t>(i) * 70 + static_cast<std::size_t>(j)], raster.bands[0][k])
                    << s * strip + static_cast<std::size_t>(i) << "," << j;
            }
    }
}

// The bands differ in content, so reading the wrong one would show: band 1 is all ones and band 3
// all zeros. Bands are numbered from 1.
TEST(GisInput, ReadsTheBandAskedFor)
{
    const TempDir dir;
    const std::string path = dir.at("bands.tif");
    write_gis_raster(path, {2, 3, "Byte", {{1, 1, 1, 1, 1, 1}, {0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0}}, {}, {}, ""});
    GdalLineSource second(path, 2);
    EXPECT_EQ(read_all(second, 1), (std::vector<int>{0, 1, 0, 1, 0, 1}));
}

// The lambda only constructs the source and reads nothing, so each refusal has to come from the
// constructor.
TEST(GisInput, RefusesWhatItCannotReadNamingFileAndBand)
{
    const TempDir dir;
    write_gis_raster(dir.at("complex.tif"), {2, 2, "CInt16", {{1, 0, 1, 0}}, {}, {}, ""});
    write_gis_raster(dir.at("one_band.tif"), {2, 2, "Byte", {{1, 0, 1, 0}}, {}, {}, ""});
    // The name ends in .tif but the content is plain text, which takes the opening beyond "no such
    // file" to the recognition of the format.
    dir.write("notes.tif", "not a raster at all\n");
    struct Case {
        const char* file;
        int band;
        std::vector<std::string> fragments;
    };
    // Fragments are matched because the temporary directory's path stands in the middle of each
    // message. Bands 0 and 2 lie just outside both ends of what a one-band file offers.
    const Case cases[] = {
        {"missing.tif", 1, {"cannot open '", "missing.tif': ", "No such file or directory"}},
        {"notes.tif", 1, {"cannot open '", "notes.tif': ", "not recognized as a supported file format"}},
        {"one_band.tif", 2, {"one_band.tif' has no band 2: it has 1 band"}},
        {"one_band.tif", 0, {"one_band.tif' has no band 0"}},
        {"complex.tif", 1, {"band 1 of '", "complex.tif' holds CInt16 values"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " band " + std::to_string(c.band));
        const std::string message = thrown_message([&] { GdalLineSource source(dir.at(c.file), c.band); });
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(message.find(fragment), std::string::npos) << message;
    }
}

TEST(GisInput, GeoreferenceReadAndCompared)
{
    const TempDir dir;
    write_gis_raster(dir.at("m.tif"), {4, 5, "Byte", {std::vector<double>(20, 1)}, std::nullopt, utm_grid, "EPSG:32631"});
    const GdalLineSource mask(dir.at("m.tif"));
    const Georeference& read = mask.georeference();
    EXPECT_EQ(read.lines, 4);
    EXPECT_EQ(read.columns, 5);
    EXPECT_EQ(read.geotransform, utm_grid);
    EXPECT_TRUE(same_crs(read.crs_wkt, "EPSG:32631"));

    // Copies the georeference read from the file and changes one thing, so a difference reported
    // can only come from that change.
    const auto with = [&](auto change) {
        Georeference other = read;
        change(other);
        return other;
    };
    // shifted is off by a whole pixel. nudged is off by a ten-millionth of one, which must pass as
    // the same grid, so the comparison cannot be exact.
    Geotransform shifted = utm_grid, nudged = utm_grid;
    shifted[0] += 10.0;
    nudged[3] += 1e-6;
    struct Case {
        const char* name;
        Georeference other;
        const char* expected;  // empty: the same grid
    };
    const Case cases[] = {
        {"same", read, ""},
        {"a millionth of a metre off", with([&](Georeference& g) { g.geotransform = nudged; }), ""},
        {"size", with([](Georeference& g) { g.columns = 6; }),
         "'m.tif' and 's.tif' differ in size: 4 lines and 5 columns against 4 lines and 6 columns"},
        {"origin", with([&](Georeference& g) { g.geotransform = shifted; }),
         "'m.tif' and 's.tif' differ in geotransform: origin (499950, 50), pixel size 10 x -10 against origin "
         "(499960, 50), pixel size 10 x -10"},
        {"no geotransform", with([](Georeference& g) { g.geotransform.reset(); }),
         "'m.tif' and 's.tif' differ in geotransform: origin (499950, 50), pixel size 10 x -10 against none"},
        {"zone", with([](Georeference& g) { g.crs_wkt = crs_wkt("EPSG:32632"); }),
         "'m.tif' and 's.tif' differ in coordinate system: EPSG:32631 (WGS 84 / UTM zone 31N) against EPSG:32632 "
         "(WGS 84 / UTM zone 32N)"},
        {"no coordinate system", with([](Georeference& g) { g.crs_wkt.clear(); }),
         "'m.tif' and 's.tif' differ in coordinate system: EPSG:32631 (WGS 84 / UTM zone 31N) against none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional means no difference; value_or turns it into the empty text that the
        // table uses for that.
        EXPECT_EQ(georeference_difference(read, "m.tif", c.other, "s.tif").value_or(""), c.expected);
    }
}

TEST(GisInput, MapPointsLandOnThePixelThatContainsThem)
{
    // UTM zone 31 N has its central meridian at 3 degrees east: longitude 3, latitude 0 is
    // (500000, 0), the upper left corner of pixel 5,5.
    const Georeference grid{10, 10, utm_grid, crs_wkt("EPSG:32631")};
    struct Case {
        const char* name;
        MapPoint point;
        const char* crs;
        PixelIndex expected;
    };
    const Case cases[] = {
        {"a pixel's upper left corner", {500000.0, 0.0}, "", {5, 5}},
        {"the raster's upper left corner", {499950.0, 50.0}, "", {0, 0}},
        {"just inside the lower right corner", {500049.99, -49.99}, "", {9, 9}},
        {"left of the raster", {499949.9, 45.0}, "", {0, -1}},
        {"below the raster", {500000.0, -50.0}, "", {10, 5}},
        {"longitude then latitude", {3.0, 0.0}, "EPSG:4326", {5, 5}},
        {"east and south of it", {3.0001, -0.0001}, "EPSG:4326", {6, 6}},
        {"the same system named", {500000.0, 0.0}, "EPSG:32631", {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelIndex pixel = pixel_containing(grid, "m.tif", c.point, c.crs);
        EXPECT_EQ(pixel.line, c.expected.line);
        EXPECT_EQ(pixel.column, c.expected.column);
    }
    // The centre is half a pixel in from the corner: 499950 + 5.5 * 10 = 500005 and 50 - 5.5 * 10
    // = -5. Both are exact in a double, hence the plain equality.
    const std::optional<MapPoint> centre = pixel_centre(grid, 5, 5);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->x, 500005.0);
    EXPECT_EQ(centre->y, -5.0);

    struct Refused {
        const char* name;
        Georeference raster;
        const char* crs;
        const char* fragment;
    };
    // The first case names no system, so the missing geotransform alone must stop it. The second
    // has a geotransform and fails because a conversion needs a system on both sides.
    const Refused refused[] = {
        {"no geotransform", {10, 10, std::nullopt, grid.crs_wkt}, "",
         "'m.tif' has no geotransform: a point in map coordinates cannot be placed on it"},
        {"no coordinate system", {10, 10, utm_grid, ""}, "EPSG:4326",
         "'m.tif' has no coordinate system to convert a point in 'EPSG:4326' to"},
        {"unknown system", grid, "EPSG:999999", "the coordinate system 'EPSG:999999' is not understood"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string message = thrown_message([&] { pixel_containing(r.raster, "m.tif", {500000.0, 0.0}, r.crs); });
        EXPECT_NE(message.find(r.fragment), std::string::npos) << message;
    }
    // Unlike pixel_containing, pixel_centre answers a missing geotransform with an empty optional
    // and does not throw.
    EXPECT_FALSE(pixel_centre({10, 10, std::nullopt, ""}, 0, 0));
}

}  // namespace
}  // namespace talvane::test
