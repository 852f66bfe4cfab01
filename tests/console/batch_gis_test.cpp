// talvane-batch on GIS rasters as its users run it: GeoTIFFs written through GDAL, the real binary,
// the result and the quicklook read back through GDAL.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gis_files.h"
#include "process.h"
#include "quicklook.h"
#include "talvane3.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

// The sample river, 30 x 50, placed so that UTM zone 31 N's point (500000, 0), longitude 3 and
// latitude 0, lies in the middle of pixel 17,0, the river's lower end.
constexpr int lines = 30;
// Together with lines, this gives the sample 1500 pixels. Test data built by hand here, such as
// the extra band of bands.tif or the lone pixel of dot.tif, is sized or indexed as line * columns
// + column, so these two must match the raw files under images/sample.
constexpr int columns = 50;
constexpr Geotransform sample_grid = {499995.0, 10.0, 0.0, 175.0, 0.0, -10.0};
// --like-console must stay the last entry, since gis_run drops it with pop_back when a test asks
// for a walk of its own. Runs that keep it and give no --ot are compared with whole centimetres
// below.
const std::vector<std::string> sample_ends = {"--start-altitude", "101.25", "--end-altitude", "103.6", "--quiet",
                                              "--like-console"};

// Loads one raw image of the source tree by its name without the extension. The pixels serve
// twice: written into GeoTIFFs as inputs, and compared directly with the drawn picture in the
// quicklook test.
Raster<unsigned char> sample(const char* name)
{
    const std::string bytes = source_file(std::string("images/sample/") + name + ".raw");
    Raster<unsigned char> raster(lines, columns);
    EXPECT_EQ(bytes.size(), raster.cells().size());
    // The expectation above does not stop the function when the sizes differ, so the copy takes
    // the smaller of the two sizes: a file that is too long cannot write past the raster, and one
    // that is too short is not read past its end.
    std::memcpy(raster.cells().data(), bytes.data(), std::min(bytes.size(), raster.cells().size()));
    return raster;
}

// The sample as GeoTIFFs (mask.tif, centerline.tif) and as raw files with descriptors (mask.raw ...).
void write_sample(const TempDir& dir)
{
    // Both forms come from the same source bytes, which is what lets a run on the raw pair supply
    // the expected values for a run on the GeoTIFF pair.
    for (const char* name : {"mask", "centerline"}) {
        const std::string source = std::string("river_") + name;
        write_gis_raster(dir.at(std::string(name) + ".tif"), gis_raster(sample(source.c_str()), sample_grid, "EPSG:32631"));
        dir.write(std::string(name) + ".raw", source_file("images/sample/" + source + ".raw"));
        dir.write(std::string(name) + ".txt", source_file("images/sample/" + source + ".txt"));
    }
    // Puts a first file into out/, where the runs write. Listings of out/ therefore hold .keep
    // even when a run has left nothing, and each expected list has to name it.
    dir.write("out/.keep", "");
}

// Takes the first list by value, so the caller's own list stays as it was and constants such as
// sample_ends can be passed. Order is kept, b after a, which matters for an option and the value
// that follows it.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A run on the GeoTIFF sample with the console program's rules, or the network walk when extra asks
// for it; extra's --mask or --centerline replaces the sample's.
std::vector<std::string> gis_run(const std::vector<std::string>& extra)
{
    // The two input options come first and each is followed directly by its value. The replacement
    // below depends on that layout: it finds the option by name and overwrites the entry after it.
    std::vector<std::string> a = joined({"--mask", "mask.tif", "--centerline", "centerline.tif"}, sample_ends);
    // The walk chosen by extra takes the place of the console program's rules, so --like-console,
    // the last entry at this point, goes. This has to happen before extra's arguments are
    // appended, or pop_back would remove one of those.
    if (std::find(extra.begin(), extra.end(), "--walk") != extra.end())
        a.pop_back();
    for (std::size_t k = 0; k < extra.size(); ++k) {
        // An example: {"--mask", "bands.tif", "--mask-band", "2"} turns mask.tif into bands.tif in
        // place, then appends the last two entries. The search cannot fail, because both names are
        // in the list from the start. A --mask with nothing after it fails the size check and is
        // appended as it stands.
        if ((extra[k] == "--mask" || extra[k] == "--centerline") && k + 1 < extra.size()) {
            *(std::find(a.begin(), a.end(), extra[k]) + 1) = extra[k + 1];
            // Steps over the value just used, which would otherwise be appended as an argument of
            // its own on the next round.
            ++k;
        } else {
            a.push_back(extra[k]);
        }
    }
    return a;
}

// The centimetres of a raw result.
std::vector<double> raw_values(const std::string& bytes)
{
    // Four bytes a value, so the sample's 6000 bytes give 1500 values; a remainder of fewer than
    // four bytes would be dropped by the division. The result is in doubles because
    // read_gis_raster's values are compared with it.
    std::vector<double> values(bytes.size() / 4);
    for (std::size_t k = 0; k < values.size(); ++k) {
        std::int32_t value = 0;
        // Copied byte by byte rather than read through a cast pointer, since the characters of a
        // string need not be aligned for a 32-bit integer. The bytes are taken in the machine's
        // own order.
        std::memcpy(&value, bytes.data() + 4 * k, 4);
        values[k] = value;
    }
    return values;
}

// What a Float32 result holds for each centimetre value: its metres in single precision, NaN for no
// value, which compares equal to nothing and so is put as nan_as.
std::vector<double> float_metres(const std::vector<double>& centimetres, double nan_as)
{
    // The detour through float is what makes an exact comparison possible. 10360 centimetres are
    // 103.6 m, which single precision holds as about 103.5999985; widened back to double, that is
    // the number a Float32 band gives when read, while the plain double 103.6 would differ from
    // it.
    std::vector<double> metres(centimetres.size());
    for (std::size_t k = 0; k < metres.size(); ++k)
        metres[k] = centimetres[k] == -99999.0 ? nan_as : static_cast<float>(centimetres[k] / 100.0);
    return metres;
}

// The counterpart of float_metres for values read from a file: both sides must be given the same
// marker before they are compared with ==. Inside the body the name means the number passed in,
// not this function.
std::vector<double> nan_as(std::vector<double> values, double nan_as)
{
    std::replace_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }, nan_as);
    return values;
}

// The type, nodata and values of a result, and what its band says of them.
void expect_result(const ReadBack& r, bool int32, const std::vector<double>& centimetres)
{
    // Far outside the range of a Float32, which ends near 3.4e38, so no altitude read from such a
    // band can be mistaken for the marker.
    constexpr double marked_nan = -1e300;
    // Whole centimetres carry a scale that takes them to metres, 10125 * 0.01 = 101.25, while a
    // Float32 band holds metres already. The flag has to agree with the run's --ot, or with the
    // centimetres a run under --like-console gives without one.
    if (int32) {
        EXPECT_EQ(r.type, "Int32");
        EXPECT_EQ(r.nodata, -99999.0);
        EXPECT_EQ(r.values, centimetres);
        EXPECT_EQ(r.unit, "cm");
        EXPECT_EQ(r.scale, 0.01);
    } else {
        EXPECT_EQ(r.type, "Float32");
        // Asks first that there is a nodata at all, then that it is NaN. Comparing it with NaN
        // through == would fail even for the right file, since NaN equals nothing.
        EXPECT_TRUE(r.nodata && std::isnan(*r.nodata));
        EXPECT_EQ(nan_as(r.values, marked_nan), float_metres(centimetres, marked_nan));
        EXPECT_EQ(r.unit, "m");
        // A band that states no scale and one that states 1 mean the same, so both pass; the
        // offset below is treated likewise with 0.
        EXPECT_EQ(r.scale.value_or(1.0), 1.0);
    }
    EXPECT_EQ(r.offset.value_or(0.0), 0.0);
    EXPECT_EQ(r.description, "water surface altitude");
}

// The yardstick of these tests: the values of a run on the raw pair from 17,0 to 15,49. It leaves
// raw.raw and its descriptor raw.txt in out/, so a test that lists out/ must expect or remove
// them. Call it once per directory: it passes no --overwrite, and an output that exists is
// refused.
std::vector<double> raw_result(const TempDir& dir)
{
    const Outcome raw = run_talvane_batch(
        dir, joined({"--mask", "mask.raw", "--centerline", "centerline.raw", "--start", "17,0", "--end", "15,49",
                     "--output", "out/raw.raw"},
                    sample_ends));
    // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a value and
    // so do not compile in a function that returns one.
    EXPECT_EQ(raw.exit_status, 0) << raw.errors;
    return raw_values(dir.read("out/raw.raw"));
}

// Each row runs the same river through another format or set of options, and the pixel values have
// to come out equal to raw_result's. What differs by row is the driver, its layout, the files it
// leaves and the warnings.
TEST(GisBatch, ResultsOnTheMasksGridEqualTheRawResult)
{
    // The last two members have defaults, so a row that expects no warning and a coordinate system
    // read back under its code can end after its files.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* output;
        const char* driver;
        std::map<std::string, std::string> structure;
        std::vector<std::string> files;  // in out/ afterwards, besides the raw run's
        std::string warnings = {};       // standard error
        bool crs_by_its_code = true;     // the coordinate system read back as EPSG's
    };
    // No row names an end, although raw_result walks to 15,49: under the console program's rules
    // the run has to arrive at the same result from the start alone. A row's files include
    // whatever its driver writes beside the result, for out/ is compared as a whole.
    const Case cases[] = {
        {"GeoTIFF", {"--start", "17,0", "--output", "out/res.tif"}, "out/res.tif", "GTiff",
         {{"COMPRESSION", "DEFLATE"}, {"PREDICTOR", "2"}}, {"res.tif"}},
        {"Cloud-Optimized GeoTIFF", {"--start", "17,0", "--output", "out/res.tif", "--cog"}, "out/res.tif", "GTiff",
         {{"LAYOUT", "COG"}, {"COMPRESSION", "DEFLATE"}}, {"res.tif"}},
        {"creation options", {"--start", "17,0", "--output", "out/res.tiff", "--co", "COMPRESS=LZW", "--co", "TILED=NO"},
         "out/res.tiff", "GTiff", {{"COMPRESSION", "LZW"}}, {"res.tiff"}},
        {"the format of the extension, its band's meaning beside it", {"--start", "17,0", "--output", "out/res.img"},
         "out/res.img", "HFA", {}, {"res.img", "res.img.aux.xml"}},
        {"a format that writes a file beside it", {"--start", "17,0", "--output", "out/res.asc"}, "out/res.asc",
         "AAIGrid", {}, {"res.asc", "res.asc.aux.xml", "res.prj"}},
        {"a format of several files", {"--start", "17,0", "--output", "out/res.bil"}, "out/res.bil", "EHdr", {},
         {"res.bil", "res.bil.aux.xml", "res.hdr", "res.prj"}},
        {"a data file named by the stem alone, a format without the mask's coordinate system",
         {"--start", "17,0", "--output", "out/res.ers"}, "out/res.ers", "ERS", {}, {"res", "res.ers", "res.ers.aux.xml"},
         "talvane-batch: warning: 'out/res.ers': GDAL's ERS driver does not keep the coordinate system EPSG:32631 "
         "(WGS 84 / UTM zone 31N): the result is written without one\n",
         false},
        {"the mask from its second band", {"--start", "17,0", "--mask", "bands.tif", "--mask-band", "2", "--output",
                                           "out/res.tif"},
         "out/res.tif", "GTiff", {}, {"res.tif"}},
        {"the options of a raw run, which nothing here needs",
         {"--start", "17,0", "--output", "out/res.tif", "--size", "30,50", "--pixel-size", "10"}, "out/res.tif", "GTiff",
         {}, {"res.tif"},
         "talvane-batch: warning: --size 30,50 is not used: both inputs give their own size\n"
         "talvane-batch: warning: --pixel-size 10 is not used: the result 'out/res.tif' has no descriptor\n"},
    };
    // Each in metres, the default, and in centimetres.
    for (const Case& c : cases)
        for (const bool int32 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (int32 ? ", Int32" : ", Float32"));
            // A directory for each run, so the listing of out/ at the end shows this run's files
            // and the raw run's, with nothing of an earlier format.
            const TempDir dir;
            write_sample(dir);
            // The mask goes in as the second band behind one filled with 1. Were --mask-band
            // ignored, the whole raster would count as river and the values would not match, so
            // the row cannot pass by reading the first band.
            GisRaster bands = gis_raster(sample("river_mask"), sample_grid, "EPSG:32631");
            bands.bands.insert(bands.bands.begin(), std::vector<double>(lines * columns, 1.0));
            write_gis_raster(dir.at("bands.tif"), bands);
            const std::vector<double> expected = raw_result(dir);

            // The value type is appended to each row's arguments, and it also overrides what
            // --like-console would give: with Float32 the same river comes out in metres.
            const Outcome o = run_talvane_batch(dir, gis_run(joined(c.arguments, {"--ot", int32 ? "Int32" : "Float32"})));
            ASSERT_EQ(o.exit_status, 0) << o.errors;
            // The whole of standard error is compared, so a row without warnings also proves that
            // GDAL printed nothing and that no unexpected warning was given.
            EXPECT_EQ(o.errors, c.warnings);
            ReadBack r = read_gis_raster(dir.at(c.output));
            EXPECT_EQ(r.driver, c.driver);
            EXPECT_EQ(r.lines, lines);
            EXPECT_EQ(r.columns, columns);
            EXPECT_EQ(r.geotransform, sample_grid);
            if (c.crs_by_its_code) {
                EXPECT_TRUE(same_crs(r.crs_wkt, "EPSG:32631")) << r.crs_wkt;
            }
            expect_result(r, int32, expected);
            // Checks the items a row names and no others; a row with an empty map says nothing
            // about the layout of its file.
            for (const auto& [item, value] : c.structure)
                // Metres take the floating-point predictor.
                EXPECT_EQ(r.image_structure[item], item == "PREDICTOR" && !int32 ? "3" : value) << item;
            // Adds what the row does not list: the placeholder and the two files raw_result wrote.
            // The names are then sorted because the rows list them in any convenient order, while
            // the comparison with the directory's listing depends on order.
            std::vector<std::string> files = joined(joined({".keep"}, c.files), {"raw.raw", "raw.txt"});
            std::sort(files.begin(), files.end());
            EXPECT_EQ(dir.list("out"), files);
        }
}

// Masks as GIS tools draw them: 255 for the river over 0, 16-bit values with a nodata for the
// land, or a raster calculator's reals with NaN for the land; by default they give what the raw
// 1 mask gives.
TEST(GisBatch, MasksOfAnyValueButZeroGiveTheResultOf1)
{
    const TempDir dir;
    write_sample(dir);
    // The ends without --like-console, unlike sample_ends. The raw run below takes the same list,
    // so both sides of the comparison walk and count river by the same rules.
    const std::vector<std::string> ends = {"--start-altitude", "101.25", "--end-altitude", "103.6", "--quiet",
                                           "--start", "17,0", "--end", "15,49"};
    const Outcome raw = run_talvane_batch(
        dir, joined({"--mask", "mask.raw", "--centerline", "centerline.raw", "--output", "out/raw.raw"}, ends));
    ASSERT_EQ(raw.exit_status, 0) << raw.errors;
    const std::vector<double> expected = raw_values(dir.read("out/raw.raw"));
    // Repaints a copy of a sample raster: pixels of 1 take the river's value, all others the
    // land's. The nodata is set apart from the values, so a row can have land that is nodata or a
    // file that declares none.
    const auto redrawn = [](const Raster<unsigned char>& raster, const char* type, double river, double land,
                            std::optional<double> nodata) {
        GisRaster drawn = gis_raster(raster, sample_grid, "EPSG:32631");
        drawn.type = type;
        for (double& value : drawn.bands[0])
            value = value == 1.0 ? river : land;
        drawn.nodata = nodata;
        return drawn;
    };
    // The mask and the centerline of a row differ in type or value, so that one cannot pass for
    // the other. In the second row the land is -9999 and 7, neither of them 0, and it is kept out
    // by the nodata alone. The 0.5 of the third checks that a fraction counts and is not cut to 0.
    const struct {
        const char* name;
        GisRaster mask, centerline;
    } cases[] = {
        {"bytes of 255", redrawn(sample("river_mask"), "Byte", 255, 0, 0.0),
         redrawn(sample("river_centerline"), "Byte", 255, 0, std::nullopt)},
        {"16 bits, the land nodata", redrawn(sample("river_mask"), "Int16", 300, -9999, -9999.0),
         redrawn(sample("river_centerline"), "UInt16", 65535, 7, 7.0)},
        {"reals, the land NaN", redrawn(sample("river_mask"), "Float32", 1, std::nan(""), std::nan("")),
         redrawn(sample("river_centerline"), "Float64", 0.5, 0, std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round writes over the inputs of the round before under the same names, and the run
        // needs --overwrite for the result that round left.
        write_gis_raster(dir.at("m.tif"), c.mask);
        write_gis_raster(dir.at("c.tif"), c.centerline);
        const Outcome o = run_talvane_batch(
            dir, joined({"--mask", "m.tif", "--centerline", "c.tif", "--output", "out/res.tif", "--ot", "Int32",
                         "--overwrite"},
                        ends));
        ASSERT_EQ(o.exit_status, 0) << o.errors;
        // The run asks for Int32, so the values read back are centimetres and can be compared with
        // the raw result without conversion.
        EXPECT_EQ(read_gis_raster(dir.at("out/res.tif")).values, expected);
    }
}

// A mask exported with its river's value for the band's nodata: by default nothing counts and the
// message says why; --river-values naming that value on its own counts it, a range that merely
// covers it does not.
TEST(GisBatch, ARiverWhoseValueIsTheNodataCountsOnlyWhereItIsNamed)
{
    const TempDir dir;
    write_sample(dir);
    // Shared by the run on the mask of 1 and by the runs on the mask of 255, so that the mask and
    // --river-values are the only inputs that change. --overwrite lets the rows reuse one output
    // name.
    const std::vector<std::string> run = {"--centerline", "centerline.tif", "--start-altitude", "101.25",
                                          "--end-altitude", "103.6", "--quiet", "--start", "17,0", "--end", "15,49",
                                          "--overwrite"};
    // Keeps both the file and the standard error of this run: the row that succeeds must repeat
    // its warnings word for word and its result byte for byte.
    const Outcome raw = run_talvane_batch(dir, joined({"--mask", "mask.tif", "--output", "out/raw.raw"}, run));
    ASSERT_EQ(raw.exit_status, 0) << raw.errors;
    GisRaster mask = gis_raster(sample("river_mask"), sample_grid, "EPSG:32631");
    // The sample's 1 becomes 255 and its 0 stays 0. With 255 as the nodata too, the river is
    // exactly what the band declares as holding no data.
    for (double& value : mask.bands[0])
        value *= 255.0;
    mask.nodata = 255.0;
    write_gis_raster(dir.at("m.tif"), mask);
    // A format for snprintf, in which %s takes the row's account of the values that were looked
    // for. Any other percent sign added to this text would have to be doubled.
    const std::string hint = "talvane-batch: 'm.tif' holds no river pixel (%s): there is no river to fill; its band 1 "
                             "has 255 for its nodata, which counts only where --river-values names it on its own: if "
                             "255 is the river, give --river-values 255\n";
    // The range 1-255 includes 255 yet counts as not naming it, so it fails like the default; the
    // list 1,255 names it and succeeds. The error text is used by the failing rows alone.
    const struct {
        std::vector<std::string> values;
        int status;
        std::string error;
    } cases[] = {
        {{}, 1, "any value but 0"},
        {{"--river-values", "1-255"}, 1, "values 1-255"},
        {{"--river-values", "1,255"}, 0, ""},
    };
    for (const auto& c : cases) {
        // The leading entry keeps back() valid for the row without values, where calling it on an
        // empty list would be undefined. That row is traced as "values:", the others by their last
        // argument.
        SCOPED_TRACE(joined({"values:"}, c.values).back());
        const Outcome o =
            run_talvane_batch(dir, joined(joined({"--mask", "m.tif", "--output", "out/res.raw"}, run), c.values));
        ASSERT_EQ(o.exit_status, c.status) << o.errors;
        if (c.status != 0) {
            // Room for the message with its insert; snprintf would cut a longer one at 399
            // characters, and the comparison below would then fail.
            char text[400];
            std::snprintf(text, sizeof text, hint.c_str(), c.error.c_str());
            EXPECT_EQ(o.errors, text);
            // A refused run has no result to compare, so the checks below are for the row that
            // names the nodata.
            continue;
        }
        // The warnings of the mask of 1, after the one of its nodata.
        EXPECT_EQ(o.errors, "talvane-batch: warning: band 1 of 'm.tif' has 255 for its nodata, which --river-values "
                            "names: its pixels count as river all the same\n" +
                                raw.errors);
        // Equal to the byte: a river of 255 counted in spite of its nodata has to leave no trace
        // in the result compared with a river of 1.
        EXPECT_EQ(dir.read("out/res.raw"), dir.read("out/raw.raw"));
    }
}

TEST(GisBatch, EndsInMapCoordinatesLandOnTheirPixels)
{
    // The expected ends are JSON as the report gives them: the pixel, and the map coordinates of
    // its centre, whatever point the user typed.
    struct Case {
        const char* name;
        std::vector<std::string> ends;
        nlohmann::json start, end;
    };
    const nlohmann::json lower = {{"line", 17}, {"column", 0}, {"x", 500000.0}, {"y", 0.0}};
    const nlohmann::json upper = {{"line", 15}, {"column", 49}, {"x", 500490.0}, {"y", 20.0}};
    // The row in longitude and latitude gives no end, and its report must then hold null for it.
    // The last row mixes the two ways, a start in map coordinates and an end by line and column.
    const Case cases[] = {
        {"by line and column", {"--start", "17,0", "--end", "15,49"}, lower, upper},
        {"in the mask's system", {"--start-xy", "500003.5,-4.9", "--end-xy", "500485,24.99"}, lower, upper},
        {"longitude and latitude", {"--start-xy", "3,0", "--xy-crs", "EPSG:4326"}, lower, nullptr},
        {"the mask's system named", {"--start-xy", "500000,0", "--end", "15,49", "--xy-crs", "EPSG:32631"}, lower,
         upper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        write_sample(dir);
        const std::vector<double> expected = raw_result(dir);
        const Outcome o =
            run_talvane_batch(dir, gis_run(joined(c.ends, {"--output", "out/res.tif", "--report", "out/r.json"})));
        ASSERT_EQ(o.exit_status, 0) << o.errors;
        const nlohmann::json report = nlohmann::json::parse(dir.read("out/r.json"));
        EXPECT_EQ(report["start"], c.start);
        EXPECT_EQ(report["end"], c.end);
        // Passes true for whole centimetres: gis_run keeps --like-console here and no --ot is
        // given. However the ends were named, the values must be those of the same two pixels.
        expect_result(read_gis_raster(dir.at("out/res.tif")), true, expected);
    }
}

// Each row must fail with its status and message and leave out/ as it was. The rows share one
// directory, which works only because of that last rule: a file left by one row would make the
// rows after it fail as well.
TEST(GisBatch, BadInputsAreNamedAndLeaveNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        // Pieces to be found anywhere in standard error, in no checked order. Rows use several
        // where the text between them comes from GDAL or is a longer list.
        std::vector<std::string> fragments;  // of standard error
    };
    // Asks for a result, a picture and a report, so that a failure has three outputs it might
    // leave behind.
    const std::vector<std::string> tif_out = {"--start", "17,0", "--output", "out/res.tif", "--quicklook",
                                              "out/q.png", "--report", "out/r.json"};
    // For rows that differ from a full run by a few arguments. A --mask or --centerline among them
    // replaces the sample's; the rest is added to a list that already names --start, which is how
    // the row giving an end twice comes about.
    const auto with = [&](const std::vector<std::string>& extra) { return gis_run(joined(tif_out, extra)); };
    // Status 2 goes with arguments refused for their form or combination, 1 with what the inputs,
    // drivers or coordinate systems do not allow. Columns are rounded down, not towards zero: x
    // 499994 gives -0.1 and so column -1, outside, where cutting would give column 0. For x 3, (3
    // - 499995) / 10 = -49999.2 gives column -50000.
    const Case cases[] = {
        {"shifted grids", with({"--centerline", "shifted.tif"}), 1,
         {"'mask.tif' and 'shifted.tif' differ in geotransform: origin (499995, 175), pixel size 10 x -10 against "
          "origin (500005, 175), pixel size 10 x -10"}},
        {"other coordinate systems", with({"--centerline", "zone32.tif"}), 1,
         {"'mask.tif' and 'zone32.tif' differ in coordinate system: EPSG:32631 (WGS 84 / UTM zone 31N) against "
          "EPSG:32632 (WGS 84 / UTM zone 32N)"}},
        {"other sizes", with({"--centerline", "small.tif"}), 1,
         {"'mask.tif' and 'small.tif' differ in size: 30 lines and 50 columns against 29 lines and 50 columns"}},
        {"a raw input beside a GeoTIFF of another size", with({"--centerline", "small.raw"}), 1,
         {"the centerline has 29 lines and 50 columns, the mask 30 lines and 50 columns: 'mask.tif' and 'small.raw' "
          "must be of one size"}},
        {"a band that does not exist", with({"--mask-band", "3"}), 1, {"'mask.tif' has no band 3: it has 1 band"}},
        {"a band of complex numbers", with({"--centerline", "complex.tif"}), 1,
         {"band 1 of 'complex.tif' holds CInt16 values; a mask or centerline band must hold integers or real "
          "numbers"}},
        {"not a raster", with({"--mask", "notes.tif"}), 1,
         {"cannot open 'notes.tif': ", "not recognized as a supported file format",
          "(a raster of raw bytes is read from a name that ends in .raw, with its descriptor beside it)"}},
        {"an end given twice", with({"--start-xy", "400000,0"}), 2, {"--start excludes --start-xy"}},
        {"a point outside the raster", gis_run({"--start-xy", "499994,0", "--output", "out/res.tif"}), 1,
         {"--start-xy: 499994,0 lies at line 17, column -1, outside the raster of 30 lines and 50 columns"}},
        {"longitude and latitude given for a mask in metres", gis_run({"--start-xy", "3,0", "--output", "out/res.tif"}),
         1,
         {"--start-xy: 3,0 lies at line 17, column -50000, outside the raster of 30 lines and 50 columns, far beyond "
          "it: are its coordinates in another coordinate system than the mask's? --xy-crs names the ends', "
          "--gauges-crs the gauges'"}},
        {"lines that miss the mask",
         gis_run({"--centerline", "far.geojson", "--walk", "network", "--start", "17,0", "--end", "15,49", "--output",
                  "out/res.tif"}),
         1,
         {"the lines of 'far.geojson' cross no pixel of the mask's raster of 30 lines and 50 columns: do they lie "
          "elsewhere, or is the mask's coordinate system not the one their map coordinates are in?"}},
        {"a point beyond the system's area", gis_run({"--start-xy", "3,95", "--xy-crs", "EPSG:4326", "--output",
                                                      "out/res.tif"}),
         1, {"--start-xy: the point 3,95 in 'EPSG:4326' cannot be converted to the coordinate system of 'mask.tif'"}},
        {"map coordinates on a raw mask",
         joined({"--mask", "mask.raw", "--centerline", "centerline.raw", "--start-xy", "500000,0", "--output",
                 "out/res.tif"},
                sample_ends),
         1, {"--start-xy: 500000,0 cannot be placed on the mask 'mask.raw', a raw raster without georeferencing"}},
        {"a coordinate system GDAL does not know", gis_run({"--start-xy", "3,0", "--xy-crs", "EPSG:999999",
                                                            "--output", "out/res.tif"}),
         1, {"the coordinate system 'EPSG:999999' is not understood"}},
        {"an extension no driver writes", gis_run({"--start", "17,0", "--output", "out/res.nope"}), 1,
         {"'out/res.nope': no GDAL driver writes rasters named .nope; the drivers that can write the result, by "
          "extension: ",
          "GTiff (.tif .tiff)"}},
        {"a format that cannot hold the result", gis_run({"--start", "17,0", "--output", "out/res.png"}), 1,
         {"PNG cannot hold Int32 values"}},
        {"a format that cannot hold it in metres", gis_run({"--start", "17,0", "--output", "out/res.png", "--ot",
                                                            "Float32"}),
         1, {"PNG cannot hold Float32 values"}},
        {"metres in a raw result", gis_run({"--start", "17,0", "--output", "out/res.raw", "--ot", "Float32"}), 2,
         {"--ot: 'Float32' asks for metres, and the result 'out/res.raw' is a raw raster of whole centimetres, the "
          "console program's; name it .tif for a GeoTIFF"}},
        {"a centerline whose nodata is 1: said, before the walk finds nothing", with({"--centerline", "one_nodata.tif"}),
         1,
         {"talvane-batch: warning: band 1 of 'one_nodata.tif' has 1 for its nodata: none of its pixels counts as "
          "centerline\n",
          "'one_nodata.tif' holds 0 centerline pixels (value 1); the walk needs at least 2"}},
        // Its blocks decoded on GDAL's threads, whose messages the run's own message gives.
        {"a damaged tile", with({"--mask", "damaged.tif"}), 1,
         {"cannot read band 1 of 'damaged.tif' at lines 0 to 29: ZIPDecode:Decoding error"}},
        // GDAL tells it only as it looks for the blocks that hold data; the run read none before.
        {"a mosaic one of whose files is gone", with({"--mask", "mosaic.vrt"}), 1,
         {"talvane-batch: cannot read band 1 of 'mosaic.vrt': ", "gone.tif: No such file or directory"}},
        {"a creation option the driver does not know, under --strict", with({"--co", "FOO=BAR", "--strict"}), 1,
         {"talvane-batch: 'out/res.tif': GDAL: driver GTiff does not support creation option FOO (--strict makes it "
          "an error)\n"}},
        {"a walk that cannot start", with({"--centerline", "dot.tif"}), 1,
         {"'dot.tif' holds 1 centerline pixel (value 1); the walk needs at least 2"}},
        {"a Cloud-Optimized raw result", gis_run({"--start", "17,0", "--output", "out/res.raw", "--cog"}), 2,
         {"--cog: the result 'out/res.raw' is a raw raster; name it .tif for a GeoTIFF"}},
        {"a Cloud-Optimized result in another format", gis_run({"--start", "17,0", "--output", "out/res.img", "--cog"}),
         2, {"--cog: 'out/res.img' is not named .tif or .tiff, as a Cloud-Optimized GeoTIFF is"}},
        {"a Cloud-Optimized chainage in another format",
         with({"--cog", "--walk", "network", "--end", "15,49", "--chainage", "out/c.img"}), 2,
         {"--cog: 'out/c.img' is not named .tif or .tiff, as a Cloud-Optimized GeoTIFF is"}},
        {"a creation option without a value", with({"--co", "COMPRESS"}), 2, {"--co: 'COMPRESS' is not NAME=VALUE"}},
        {"a quicklook that is no PNG", gis_run({"--start", "17,0", "--output", "out/res.tif", "--quicklook", "out/q.jpg"}),
         2, {"--quicklook: 'out/q.jpg' does not end in .png"}},
        {"a quicklook size without a quicklook", gis_run({"--start", "17,0", "--output", "out/res.tif", "--quicklook-size", "20"}),
         2, {"--quicklook-size: '20' is the size of the --quicklook picture, which is not asked for"}},
        {"a path drawing without a quicklook", gis_run({"--start", "17,0", "--output", "out/res.tif", "--quicklook-path", "full"}),
         2, {"--quicklook-path: 'full' is how the --quicklook picture draws the path, which is not asked for"}},
        {"a path drawing of no kind",
         gis_run({"--start", "17,0", "--output", "out/res.tif", "--quicklook", "out/q.png", "--quicklook-path", "wide"}),
         2, {"--quicklook-path: wide not in {none,thin,full}"}},
        {"a band of a raw raster",
         joined({"--mask", "mask.raw", "--centerline", "centerline.raw", "--mask-band", "2", "--start", "17,0",
                 "--output", "out/res.tif"},
                sample_ends),
         1, {"--mask-band: '2' asks for a band of 'mask.raw', a raw raster of one band"}},
    };
    const TempDir dir;
    write_sample(dir);
    Geotransform shifted = sample_grid;
    // One pixel width to the east. The two rasters still have the same size and system, so the
    // difference can be found in the geotransform alone.
    shifted[0] += 10.0;
    write_gis_raster(dir.at("shifted.tif"), gis_raster(sample("river_centerline"), shifted, "EPSG:32631"));
    write_gis_raster(dir.at("zone32.tif"), gis_raster(sample("river_centerline"), sample_grid, "EPSG:32632"));
    // One line short of the mask, with the same corner, pixel size and system, so that the size is
    // the one thing that differs. small.raw below is the same case for a raw input.
    write_gis_raster(dir.at("small.tif"), {lines - 1, columns, "Byte", {std::vector<double>((lines - 1) * columns, 1.0)},
                                          std::nullopt, sample_grid, "EPSG:32631"});
    dir.write("small.raw", std::string((lines - 1) * columns, '\1'));
    // The first two numbers are the 29 lines and 50 columns, matching the 1450 bytes written
    // above. The raw file agrees with its own descriptor, and the run must object to the mask's
    // size instead.
    dir.write("small.txt", "29\n50\n1\n0\n255\n10\n");
    write_gis_raster(dir.at("complex.tif"), {lines, columns, "CInt16", {std::vector<double>(lines * columns, 1.0)},
                                            std::nullopt, sample_grid, "EPSG:32631"});
    std::vector<double> dot(lines * columns, 0.0);
    dot[17 * columns] = 1.0;
    write_gis_raster(dir.at("dot.tif"), {lines, columns, "Byte", {dot}, std::nullopt, sample_grid, "EPSG:32631"});
    // Named like a GeoTIFF but holding text: the file has to be refused for its content, which
    // GDAL examines when it opens it.
    dir.write("notes.tif", "a note, not a raster\n");
    // GeoJSON coordinates are longitude and latitude, so this line lies at 10 degrees east and 45
    // north, while the mask lies at the equator near 3 degrees east. It is a sound file whose
    // lines simply miss the raster.
    dir.write("far.geojson", R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
        "geometry": {"type": "LineString", "coordinates": [[10, 45], [10.01, 45]]}}]})");
    GisRaster one_nodata = gis_raster(sample("river_centerline"), sample_grid, "EPSG:32631");
    // The centerline's own value becomes its nodata, so none of its pixels is left to walk along.
    // The row expects the warning that explains this as well as the error that follows from it.
    one_nodata.nodata = 1.0;
    write_gis_raster(dir.at("one_nodata.tif"), one_nodata);
    // Compressed tiles, so that bytes altered in the first block make the decoder fail; in an
    // uncompressed file they could simply be read as other pixel values. The file must be complete
    // before the next call alters it.
    write_gis_raster(dir.at("damaged.tif"), gis_raster(sample("river_mask"), sample_grid, "EPSG:32631"),
                     {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE"});
    damage_first_block(dir.at("damaged.tif"));
    // A mosaic of two halves, the mask's left half and the right half of a file that is gone.
    const auto half = [](const char* file, const char* column) {
        // One window serves as source and as destination, so each half lands where it lies in its
        // own file: 25 columns from column 0 or from column 25, over the 30 lines.
        const std::string window = std::string("xOff=\"") + column + "\" yOff=\"0\" xSize=\"25\" ySize=\"30\"/>";
        return std::string("    <SimpleSource><SourceFilename relativeToVRT=\"1\">") + file +
               "</SourceFilename><SourceBand>1</SourceBand><SrcRect " + window + "<DstRect " + window +
               "</SimpleSource>\n";
    };
    // The mosaic carries the mask's size, system and geotransform, so it passes the comparison
    // with the centerline and the run gets as far as its pixels. gone.tif is not written anywhere
    // in this test.
    dir.write("mosaic.vrt", "<VRTDataset rasterXSize=\"50\" rasterYSize=\"30\">\n"
                            "  <SRS>EPSG:32631</SRS><GeoTransform>499995, 10, 0, 175, 0, -10</GeoTransform>\n"
                            "  <VRTRasterBand dataType=\"Byte\" band=\"1\">\n" +
                                half("mask.tif", "0") + half("gone.tif", "25") + "  </VRTRasterBand>\n</VRTDataset>\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run_talvane_batch(dir, c.arguments);
        EXPECT_EQ(o.exit_status, c.status) << o.errors;
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(o.errors.find(fragment), std::string::npos) << o.errors;
        // GDAL's default handler starts its lines with these words. Whatever GDAL reports must
        // reach the user inside the program's own message, not beside it.
        for (const char* own_line : {"ERROR ", "Warning "})
            EXPECT_EQ(o.errors.find(own_line), std::string::npos) << "GDAL's own line reached the user: " << o.errors;
        EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
    }
}

// Every file a GIS result is written with is known before the run creates anything and checked
// against the other outputs and the inputs; a format whose files cannot be written under
// temporary names and renamed, whole, is refused up front with the drivers that can write.
TEST(GisBatch, EveryFileOfAResultIsKnownBeforeTheRun)
{
    // The members from earlier on can be left out by a row. A row with status 0 must list the
    // result itself first in after, because the values are read from that entry.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;  // over the GeoTIFF sample's
        int status;
        std::vector<std::string> fragments;  // of standard error
        std::vector<std::string> earlier = {};  // in out/ before the run, each holding "earlier"
        std::vector<std::string> after = {};    // in out/ after it, besides .keep
        const char* earlier_result = nullptr;   // a georeferenced result in out/ before the run
    };
    // The beginning of the list and not the whole of it: the fragment is searched for, so further
    // drivers may follow AAIGrid in the message.
    const std::string can_write = "; the drivers that can write the result, by extension: GTiff (.tif .tiff), HFA "
                                  "(.img), AAIGrid (.asc)";
    // These two pairs replace the GeoTIFF sample inside gis_run, which gives a run without
    // georeferencing or coordinate system.
    const std::vector<std::string> raw_sample = {"--mask", "mask.raw", "--centerline", "centerline.raw"};
    // In the last row the earlier e.bil is georeferenced, so it has an e.prj beside it. The new
    // result comes from a raw mask and has no coordinate system to put there. e.prj is therefore
    // absent from the files expected afterwards: leaving it would attach the old system to the new
    // result.
    const Case cases[] = {
        {"a tree of files", {"--output", "out/k.kml"}, 1,
         {"'out/k.kml': GDAL's KMLSUPEROVERLAY driver writes the directory 'out/0' with it: a tree of files cannot "
          "be written under temporary names and renamed" + can_write}},
        {"a raster of references to others", {"--output", "out/v.vrt"}, 1,
         {"GDAL's VRT driver: cannot write 'out/v.vrt': Writing through VRTSourcedRasterBand is not supported.",
          can_write}},
        {"a label that names its data file", {"--output", "out/p.xml"}, 1,
         {"'out/p.xml': GDAL's PDS4 driver does not give back the raster it writes once its files have their final "
          "names: ",
          can_write}},
        {"a format that loses values", {"--output", "out/h.hf2", "--ot", "Int32"}, 1,
         {"'out/h.hf2': GDAL's HF2 driver does not give back the raster it writes once its files have their final "
          "names: it gives back "}},
        {"a format that turns a result without georeferencing upside down",
         joined(raw_sample, {"--output", "out/e.asc"}), 1,
         {"'out/e.asc': GDAL's AAIGrid driver does not give back the raster it writes once its files have their final "
          "names: it gives back "}},
        {"a file beside the result that is the report", {"--output", "out/e.asc", "--report", "out/e.prj"}, 1,
         {"two outputs are the same file: 'out/e.prj' (GDAL's AAIGrid driver writes it beside 'out/e.asc')"}},
        {"the same with --overwrite", {"--output", "out/e.asc", "--report", "out/e.prj", "--overwrite"}, 1,
         {"two outputs are the same file: 'out/e.prj' (GDAL's AAIGrid driver writes it beside 'out/e.asc')"},
         {"e.prj"}, {"e.prj"}},
        {"a file beside the result that is an input's", {"--mask", "mask.bil", "--output", "mask.sdat"}, 1,
         {"the output 'mask.prj' (GDAL's SAGA driver writes it beside 'mask.sdat') would replace the input "
          "'mask.prj' (GDAL reads it with 'mask.bil')"}},
        {"a file beside the result that is a file of the gauges",
         {"--end", "15,49", "--walk", "network", "--gauges", "g.shp", "--output", "g.asc"}, 1,
         {"the output 'g.prj' (GDAL's AAIGrid driver writes it beside 'g.asc') would replace the input 'g.prj' "
          "(GDAL reads it with 'g.shp')"}},
        {"a file beside the result that exists", {"--output", "out/e.asc"}, 1,
         {"'out/e.prj' (GDAL's AAIGrid driver writes it beside 'out/e.asc') already exists. Specify the --overwrite "
          "option to overwrite it."},
         {"e.prj"}, {"e.prj"}},
        {"the same replaced with --overwrite", {"--output", "out/e.asc", "--overwrite", "--ot", "Int32"}, 0, {},
         {"e.prj"}, {"e.asc", "e.asc.aux.xml", "e.prj"}},
        {"an earlier result's file that the new one does not write, removed with --overwrite",
         joined(raw_sample, {"--output", "out/e.bil", "--overwrite", "--ot", "Int32"}), 0, {}, {},
         {"e.bil", "e.bil.aux.xml", "e.hdr"}, "out/e.bil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        write_sample(dir);
        // Written beside the inputs with its own small files, among them mask.prj. The row that
        // writes mask.sdat would need that same name for the new result.
        write_gis_raster(dir.at("mask.bil"), gis_raster(sample("river_mask"), sample_grid, "EPSG:32631"), {}, "EHdr");
        write_point_layer(dir.at("g.shp"), {{500100.0, 10.0, 102.0}}, "EPSG:32631", "ESRI Shapefile");
        for (const std::string& name : c.earlier)
            dir.write("out/" + name, "earlier");
        if (c.earlier_result != nullptr)
            write_gis_raster(dir.at(c.earlier_result), gis_raster(sample("river_mask"), sample_grid, "EPSG:32631"), {},
                             "EHdr");
        // Taken after all the inputs are in place and before the run, so that comparing it
        // afterwards shows any file added beside them or removed.
        const std::vector<std::string> inputs = dir.list(".");
        const std::vector<double> expected = raw_result(dir);
        // The expected values are in memory by now. Removing the two raw files lets the rows list
        // in after nothing but what the run itself should leave.
        for (const char* raw : {"out/raw.raw", "out/raw.txt"})
            std::filesystem::remove(dir.at(raw));

        const Outcome o = run_talvane_batch(dir, gis_run(joined({"--start", "17,0"}, c.arguments)));
        EXPECT_EQ(o.exit_status, c.status) << o.errors;
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(o.errors.find(fragment), std::string::npos) << o.errors;
        std::vector<std::string> after = joined({".keep"}, c.after);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(dir.list("out"), after) << "a temporary file, or a file of a failed run, is left";
        EXPECT_EQ(dir.list("."), inputs);
        // A file that was there before and still is must have kept its text if the run failed and
        // must have new content if it succeeded; the two sides of the comparison are both true or
        // both false. Earlier files meant to be gone are covered by the listing above.
        for (const std::string& name : c.earlier)
            if (std::find(after.begin(), after.end(), name) != after.end()) {
                EXPECT_EQ(dir.read("out/" + name) == "earlier", c.status != 0) << name;
            }
        // A failed run has no file to read, and the first entry of after would not exist for it.
        if (c.status == 0) {
            EXPECT_EQ(read_gis_raster(dir.at("out/" + c.after.front())).values, expected);
        }
    }
}

// "GTiff (.tif .tiff), HFA (.img), ...": every extension a refusal lists as able to write the result.
std::vector<std::string> extensions_listed(const std::string& refusal)
{
    // Stays empty when the refusal has no such list, for instance because the run failed for
    // another reason; the caller's comparison with the expected extensions then fails and prints
    // the message.
    std::vector<std::string> extensions;
    const std::string listing = "the drivers that can write the result, by extension: ";
    const std::size_t listed = refusal.find(listing);
    if (listed == std::string::npos)
        return extensions;
    // Goes from dot to dot and takes one as the start of an extension only after a bracket or a
    // space. In "GTiff (.tif .tiff)" the first runs up to the space and gives tif, the second up
    // to the bracket and gives tiff.
    for (std::size_t at = refusal.find(".", listed + listing.size()); at != std::string::npos;
         at = refusal.find(".", at + 1))
        if (refusal[at - 1] == '(' || refusal[at - 1] == ' ')
            extensions.push_back(refusal.substr(at + 1, refusal.find_first_of(" )", at) - at - 1));
    return extensions;
}

// Through every driver the trial lets through, a result keeps the mask's geotransform, rotated
// or not, and its coordinate system, or the run warns that it is written without one, and reads
// back through GDAL as written: metres with their no-value pixels (GSAG's text once wrote NaN its
// reader could not read back), centimetres with the scale that takes them to metres. A driver
// that loses the geotransform, gives back another coordinate system or one where the mask has
// none, or drops the centimetres' scale, is refused naming it.
TEST(GisBatch, EveryFormatWrittenKeepsTheGridOrSaysWhatItLoses)
{
    // The list of formats comes from the program itself: a run with an extension no driver writes
    // is refused with the drivers that could write this result, and each of those is then really
    // used.
    Geotransform rotated = sample_grid;
    rotated[2] = 2.5;
    rotated[4] = -1.25;
    const std::string utm = "EPSG:32631 (WGS 84 / UTM zone 31N)";
    // Both the accepted and the refused drivers depend on the grid, the coordinate system and the
    // value type together, so each row gives all three along with its own lists.
    struct Case {
        const char* name;
        Geotransform grid;
        std::vector<std::string> written;  // the extensions of the drivers listed as able to write the result
        struct Refused {
            std::string extension, message;
            std::vector<std::string> options = {};
        };
        std::vector<Refused> refused;
        std::set<std::string> without_crs;  // extensions of the drivers that write the result without it
        std::string crs = "EPSG:32631";     // the mask's; empty: none
        bool metres = false;                // --ot Float32 in place of the console program's centimetres
    };
    // Starts with the word after the driver's name, so that a row can put the name in front. ZMap
    // and SIGDEM are refused for this in centimetres and appear among the written formats in the
    // row in metres, where no scale is needed.
    const std::string scale_lost = " driver does not keep the band's scale, which takes its whole centimetres to "
                                   "metres: a reader would take them for metres (--ot Float32 writes metres)";
    const Case cases[] = {
        {"north up", sample_grid,
         {"tif", "tiff", "img", "asc", "nc", "ers", "grd", "bt", "sdat", "bil"},
         {{"mpr", "GDAL's ILWIS driver does not keep the grid's geotransform: it gives back origin (0, 0), pixel "
                  "size 1 x 1 for origin (499995, 175), pixel size 10 x -10"},
          // In metres, which it gives back as written (centimetres it gives back scaled).
          {"fits", "GDAL's FITS driver does not keep the coordinate system " + utm + ": it gives back Mercator_Earth",
           {"--ot", "Float32"}},
          {"xyz", "GDAL's XYZ" + scale_lost},
          {"dat", "GDAL's ZMap" + scale_lost},
          {"sigdem", "GDAL's SIGDEM" + scale_lost}},
         {"ers"}},
        {"north up, in metres", sample_grid,
         {"tif", "tiff", "img", "asc", "pix", "nc", "ers", "grb", "grb2", "grib2", "rst", "grd", "rda", "bt", "kro",
          "sdat", "dat", "sigdem", "bil"},
         {},
         {"ers", "dat"},
         "EPSG:32631",
         true},
        {"rotated", rotated, {"tif", "tiff", "img", "bil"},
         {{"asc", "GDAL's AAIGrid driver does not keep the grid's geotransform (its rotation): it gives back origin "
                  "(499995, 175), pixel size 10 x -10 for origin (499995, 175), pixel size 10 x -10, rotation 2.5, "
                  "-1.25"},
          {"nc", "GDAL's netCDF driver does not keep the grid's geotransform (its rotation)"},
          {"sdat", "GDAL's SAGA driver does not keep the grid's geotransform (its rotation)"}},
         {}},
        // A local plane (BT's) lies nowhere on the earth, as a grid without a system.
        {"without a coordinate system", sample_grid,
         {"tif", "tiff", "img", "asc", "nc", "ers", "grd", "bt", "sdat", "bil"},
         {{"gtx", "GDAL's GTX driver gives back the coordinate system EPSG:4326 (WGS 84) for a grid that has none",
           {"--ot", "Float32"}}},
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        write_sample(dir);
        // Replaces the two GeoTIFFs with ones on the row's grid and system. The raw files written
        // above stay as they are, and raw_result goes on using those.
        for (const char* name : {"mask", "centerline"}) {
            const std::string source = std::string("river_") + name;
            write_gis_raster(dir.at(std::string(name) + ".tif"), gis_raster(sample(source.c_str()), c.grid, c.crs));
        }
        // A plain number can stand for a missing value here because both sides are brought to it
        // before they are compared: the expected values now, the values read back in the loop
        // further down.
        constexpr double no_value = -99999.0;
        const std::vector<double> expected =
            c.metres ? float_metres(raw_result(dir), no_value) : raw_result(dir);
        const std::vector<std::string> value_type =
            c.metres ? std::vector<std::string>{"--ot", "Float32"} : std::vector<std::string>{};
        // Run for its message alone. The value type has to be given here as well, since the
        // drivers listed are those that can hold this result and centimetres and metres give
        // different lists.
        const Outcome listing =
            run_talvane_batch(dir, gis_run(joined({"--start", "17,0", "--output", "out/res.nope"}, value_type)));
        // Compared in order and in full, so a driver that newly passes or no longer passes the
        // program's trial shows up here.
        EXPECT_EQ(extensions_listed(listing.errors), c.written) << listing.errors;
        // Follows the list from the message and not the one the row expects, so a driver listed
        // against expectation is still put to the test.
        for (const std::string& extension : extensions_listed(listing.errors)) {
            SCOPED_TRACE(extension);
            const std::string output = "out/res." + extension;
            // The formats share the stem res, and some write a file of the same name beside the
            // result, as AAIGrid and EHdr do with res.prj. --overwrite lets each one take the
            // place of what the last one left.
            const Outcome o = run_talvane_batch(
                dir, gis_run(joined({"--start", "17,0", "--output", output, "--overwrite"}, value_type)));
            ASSERT_EQ(o.exit_status, 0) << o.errors;
            const bool without_crs = c.without_crs.contains(extension);
            // The warning names the driver, which cannot be told from the extension, so its name
            // is taken from the file just written.
            EXPECT_EQ(o.errors, without_crs ? "talvane-batch: warning: '" + output + "': GDAL's " +
                                                  read_gis_raster(dir.at(output)).driver +
                                                  " driver does not keep the coordinate system " + utm +
                                                  ": the result is written without one\n"
                                            : "");
            const ReadBack r = read_gis_raster(dir.at(output));
            // Stops here if the file gives no geotransform, since the loop below looks into it.
            ASSERT_TRUE(r.geotransform);
            for (std::size_t k = 0; k < 6; ++k)
                EXPECT_NEAR((*r.geotransform)[k], c.grid[k], 1e-6) << k;
            if (c.crs.empty())
                EXPECT_TRUE(r.crs_wkt.empty() || r.crs_wkt.starts_with("LOCAL_CS[")) << r.crs_wkt;
            else
                EXPECT_EQ(without_crs ? r.crs_wkt.empty() : same_crs(r.crs_wkt, c.crs), true) << r.crs_wkt;
            // A format's own nodata stands for the result's; metres kept as text read as the same Float32.
            std::vector<double> values = r.values;
            // A missing value may come back as NaN or as the nodata the format gives, and both
            // become no_value. Metres kept as text may read as the double 103.6, where the
            // expected value is the Float32 nearest to it, about 103.5999985; the cast brings the
            // two together.
            for (double& value : values)
                value = std::isnan(value) || (r.nodata && value == *r.nodata) ? no_value
                        : c.metres ? static_cast<float>(value)
                                   : value;
            EXPECT_EQ(values, expected);
            if (!c.metres) {
                EXPECT_EQ(r.scale, 0.01);
            }
        }
        // These run after the accepted formats and with options of their own: a driver refused in
        // centimetres for its scale may have to be asked for metres before another loss comes to
        // light.
        for (const auto& refused : c.refused) {
            SCOPED_TRACE(refused.extension);
            const std::string output = "out/res." + refused.extension;
            const Outcome o = run_talvane_batch(dir, gis_run(joined({"--start", "17,0", "--output", output},
                                                                    refused.options)));
            EXPECT_EQ(o.exit_status, 1);
            // Checks the beginning, so the output and the driver must come first and no warning
            // may precede them; what the message adds after the reason is left open.
            EXPECT_TRUE(o.errors.starts_with("talvane-batch: '" + output + "': " + refused.message)) << o.errors;
            EXPECT_FALSE(dir.exists(output));
        }
    }
}

// A result that cannot be written whole, the disk full under it (the file-size limit with its
// signal ignored, as under nohup), leaves none of its files, those beside it included.
TEST(GisBatch, AResultThatFailsAsItIsWrittenLeavesNoneOfItsFiles)
{
    // The limit holds for each file on its own and not for their sum. A row sets it so that one
    // chosen file goes past it: the result where its data takes 1500 * 4 = 6000 bytes against
    // 4096, or the picture where the compressed result stays under 2048.
    struct Case {
        const char* output;
        const char* fragment;
        std::vector<std::string> inputs = {};  // in place of the GeoTIFF sample
        std::uint64_t limit = 4096;  // the result's data takes 6000 bytes or more, the rest less
        const char* value_type = "Int32";  // which every one of these drivers holds but ZMap's, kept in metres
        std::vector<std::string> options = {};
    };
    const Case cases[] = {
        // Its header written when it is created, its data flushed at the end.
        {"out/r.bil", "cannot write 'out/r.bil': the data did not reach the disk; is it full?"},
        {"out/r.asc", "cannot write 'out/r.asc' as AAIGrid: "},  // copied from a GeoTIFF at the end
        // Drivers that do not tell the failure themselves: a file of its own, and four beside it (a
        // format that keeps no geotransform of its own, for a grid without one).
        {"out/r.dat", "cannot write 'out/r.dat' as ZMap: what was written does not read back whole (", {}, 4096,
         "Float32"},
        {"out/r.mpr", "cannot write 'out/r.mpr' as ILWIS: what was written does not read back whole (",
         {"--mask", "mask.raw", "--centerline", "centerline.raw"}},
        // A result that fits, and the picture, written last, that does not: named as the user
        // knows it, not by its temporary name.
        {"out/r.tif", "talvane-batch: cannot write 'out/q.png': File too large", {}, 2048},
        // A Cloud-Optimized GeoTIFF whose levels fit and whose laid-out whole does not.
        {"out/r.tif", "talvane-batch: cannot write 'out/r.tif': ", {}, 1024, "Int32", {"--cog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const TempDir dir;
        write_sample(dir);
        Launch launch;
        launch.program = "/bin/sh";
        // An ignored signal stays ignored across exec, so a write past the limit returns an error
        // to the program instead of killing it. The binary's path becomes $0 and the run's
        // arguments $@. Because exec replaces the shell, the exit status is the program's own.
        launch.arguments = joined({"-c", "trap '' XFSZ; exec \"$0\" \"$@\"", TALVANE_BATCH_BINARY},
                                  gis_run(joined(joined(c.inputs, {"--start", "17,0", "--output", c.output, "--report",
                                                                   "out/r.json", "--quicklook", "out/q.png", "--ot",
                                                                   c.value_type}),
                                                 c.options)));
        launch.working_directory = dir.path();
        launch.file_size_bytes = c.limit;
        const Outcome o = run(launch);
        EXPECT_EQ(o.exit_status, 1) << o.errors;
        EXPECT_NE(o.errors.find(c.fragment), std::string::npos) << o.errors;
        // Temporary files in out/ have names that begin with a dot, so this finds one that slipped
        // into a message in place of the name the user gave.
        EXPECT_EQ(o.errors.find("out/."), std::string::npos) << "a temporary file is named: " << o.errors;
        EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
    }
}

// Under a limit of the address space (ulimit -v, as batch systems set), GDAL's threads that decode
// and compress blocks are no more than it holds: as many as the cores, they could not all start,
// and GDAL's pool waited for ever on those it could not, or crashed.
TEST(GisBatch, TiledInputsAndResultsUnderAnAddressSpaceLimit)
{
    if (!address_space_can_be_limited)
        GTEST_SKIP() << "the address space cannot be limited here";
    const TempDir dir;
    for (const char* name : {"mask", "centerline"}) {
        const std::string source = std::string("river_") + name;
        // Small compressed tiles, so that the limited run has many blocks to decode; the untiled
        // GeoTIFFs of write_sample would not ask that of it.
        write_gis_raster(dir.at(std::string(name) + ".tif"), gis_raster(sample(source.c_str()), sample_grid, "EPSG:32631"),
                         {"TILED=YES", "COMPRESS=DEFLATE", "BLOCKXSIZE=16", "BLOCKYSIZE=16"});
    }
    dir.write("out/.keep", "");
    Launch launch = talvane_batch_launch(dir, gis_run({"--start", "17,0", "--output", "out/r.tif"}));
    // 512 MiB for all the address space of the process. Each thread reserves some for its stack
    // and its allocations whether or not it uses it, so the number of threads counts against this
    // limit.
    launch.address_space_bytes = 512ull << 20;
    const Outcome o = run(launch);
    EXPECT_EQ(o.exit_status, 0) << o.errors;
    // Having fewer threads is not something to tell the user: the run must succeed without a word
    // and leave the result alone in out/.
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(dir.list("out"), (std::vector<std::string>{".keep", "r.tif"}));
}

// A picture asked for larger than the memory there is: refused before the inputs are read, naming
// the picture and its size (the inputs here are files without data, of 1.6 gigapixels).
TEST(GisBatch, AQuicklookTooLargeForTheMemoryIsToldBeforeTheWork)
{
    if (!address_space_can_be_limited)
        GTEST_SKIP() << "the address space cannot be limited here";
    const TempDir dir;
    for (const char* name : {"m", "c"}) {
        dir.write(std::string(name) + ".raw", "");
        // Extends the empty file to 1.6 billion bytes that read as zeros. There is no river in it,
        // so a run that had read its inputs first would have complained of that; the expected
        // message about memory shows that the check comes earlier.
        std::filesystem::resize_file(dir.at(std::string(name) + ".raw"), 40000ull * 40000ull);
        dir.write(std::string(name) + ".txt", "40000\n40000\n1\n0\n255\n10\n");
    }
    dir.write("out/.keep", "");
    Launch launch = talvane_batch_launch(
        dir, {"--mask", "m.raw", "--centerline", "c.raw", "--start", "0,0", "--start-altitude", "10", "--end", "1,1",
              "--end-altitude", "11", "--output", "out/r.tif", "--quicklook", "out/q.png", "--quicklook-size", "40000",
              "--quiet"});
    // 4 GiB against the 27705 MiB the picture would take. The sizes are far enough apart that the
    // outcome does not hang on what else the process needs.
    launch.address_space_bytes = 4ull << 30;
    const Outcome o = run(launch);
    EXPECT_EQ(o.exit_status, 1);
    // Compared in full, with the warning about georeferencing first: it is given before the memory
    // is checked, even though the run then goes no further.
    EXPECT_EQ(o.errors, "talvane-batch: warning: the mask 'm.raw' has no georeferencing, and so neither has the "
                        "result 'out/r.tif'\n"
                        "talvane-batch: not enough memory for the quicklook 'out/q.png', a picture of 40000 x 41562 "
                        "pixels or more that takes 27705 MiB; a smaller --quicklook-size than 40000 makes a smaller "
                        "one\n");
    EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
}

std::vector<double> numbers_in(const std::string& text)
{
    std::vector<double> numbers;
    std::istringstream in(text);
    // Stops at the end or at the first piece of text that is not a number. A malformed world file
    // therefore gives fewer than six numbers, which the caller checks before it uses them.
    for (double value = 0; in >> value;)
        numbers.push_back(value);
    return numbers;
}

TEST(GisBatch, QuicklookShowsTheRiverAtAGlanceAndLiesInPlace)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // The part of the picture that shows the raster, without the bar and its text below.
        // Enlarged, 50 x 30 pixels become 500 x 300. Reduced by 3 they become 17 x 10, where the
        // last picture column stands for the two raster columns left, 48 and 49.
        int raster_columns, raster_lines;
        int enlargement;  // picture pixels per raster pixel along each side
        int reduction;    // raster pixels per picture pixel
        const char* path;  // how the path is drawn: "thin", "full" or "none"
    };
    // Asked for a size of 20, the picture is reduced by 3: by 2 it would still be 25 columns wide.
    // A path one picture pixel wide then fills whole pixels, so the reduced row is checked as
    // "full".
    const Case cases[] = {
        {"enlarged to be seen, the path thin", {}, 500, 300, 10, 1, "thin"},
        {"the path over whole pixels", {"--quicklook-path", "full"}, 500, 300, 10, 1, "full"},
        {"no path", {"--quicklook-path", "none"}, 500, 300, 10, 1, "none"},
        {"reduced, the path a picture pixel wide", {"--quicklook-size", "20"}, 17, 10, 1, 3, "full"},
    };
    // The rasters the inputs were made from. The picture is checked against them and against the
    // raw run's altitudes, not against the result written in the same run.
    const Raster<unsigned char> mask = sample("river_mask"), centerline = sample("river_centerline");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        write_sample(dir);
        const std::vector<double> altitudes = raw_result(dir);
        const Outcome o = run_talvane_batch(
            dir, joined(gis_run(joined({"--start", "17,0", "--end", "15,49", "--output", "out/res.tif", "--quicklook",
                                        "out/q.png", "--report", "out/r.json"},
                                       c.options)),
                        {}));
        ASSERT_EQ(o.exit_status, 0) << o.errors;
        const nlohmann::json report = nlohmann::json::parse(dir.read("out/r.json"));
        EXPECT_EQ(report["quicklook"], (nlohmann::json{{"path", "out/q.png"}, {"world_file", "out/q.pgw"},
                                                       {"bar_lowest_m", 101.25}, {"bar_highest_m", 103.6}}));

        // The world file: the mask's geotransform with the picture's pixel size, at the centre of its
        // upper left pixel; GDAL puts the picture on the mask's grid from it.
        const double size = 10.0 * c.reduction / c.enlargement;
        const std::vector<double> world = numbers_in(dir.read("out/q.pgw"));
        ASSERT_EQ(world.size(), 6u);
        // The order of a world file: pixel width, two rotations, pixel height, then the centre of
        // the upper left pixel. Enlarged by 10 the size is 1 and the centre 499995.5,174.5;
        // reduced by 3 the size is 30 and the centre 500010,160.
        const double expected_world[6] = {size, 0.0, 0.0, -size, 499995.0 + size / 2, 175.0 - size / 2};
        for (int k = 0; k < 6; ++k)
            EXPECT_DOUBLE_EQ(world[static_cast<std::size_t>(k)], expected_world[k]) << "line " << k + 1;
        const Picture p = read_picture(dir.at("out/q.png"));
        ASSERT_TRUE(p.bands[0].geotransform);
        // A geotransform starts from the corner of the pixel where the world file gives its
        // centre. GDAL takes off the half pixel, so the picture must come back to the mask's own
        // corner, 499995,175.
        EXPECT_EQ(*p.bands[0].geotransform, (Geotransform{499995.0, size, 0.0, 175.0, 0.0, -size}));

        // Every picture pixel of the raster's part against the raster pixels it shows: valued in the
        // map's colours, river without a value in grey, the rest transparent; the path in its colour.
        EXPECT_GE(p.columns(), c.raster_columns);
        int valued = 0, grey = 0, empty = 0, path = 0;
        for (int i = 0; i < c.raster_lines; ++i)
            for (int j = 0; j < c.raster_columns; ++j) {
                bool any_value = false, any_river = false, on_path = false;
                const int line = i / c.enlargement * c.reduction, column = j / c.enlargement * c.reduction;
                // Cut off at the raster's edge, because the last block of a reduced picture may be
                // incomplete: from column 48 a block of 3 would reach column 50, which does not
                // exist.
                for (int k = line; k < std::min(lines, line + c.reduction); ++k)
                    for (int l = column; l < std::min(columns, column + c.reduction); ++l) {
                        any_value = any_value || altitudes[static_cast<std::size_t>(k * columns + l)] != -99999;
                        any_river = any_river || mask(k, l) == 1;
                        on_path = on_path || centerline(k, l) == 1;
                    }
                const Rgb colour = p.colour(i, j);
                const bool red = p.opaque(i, j) && colour == path_colour;
                path += red;
                const std::string drawn = c.path;
                const bool centre = i % c.enlargement == c.enlargement / 2 && j % c.enlargement == c.enlargement / 2;
                // Off the lines through a pixel's centre along the lines, the columns and the diagonals.
                const bool off_lines = c.enlargement > 1 && i % c.enlargement == 1 && j % c.enlargement == 3;
                // A thin path is checked at two places in each enlarged pixel: the centre, offset
                // 5,5, which it must cross, and offset 1,3, which no line through the centre along
                // those directions meets. Elsewhere its exact width is left open. A full path is
                // checked at every picture pixel.
                if (drawn == "full" || (drawn == "thin" && centre)) {
                    EXPECT_EQ(red, on_path) << i << "," << j;
                } else if (drawn == "none" || (drawn == "thin" && off_lines)) {
                    EXPECT_FALSE(red) << i << "," << j;
                }
                // The path is drawn over the river and hides its colour, so there is nothing more
                // to check at this pixel.
                if (red)
                    continue;
                // The order of the cases is the order of precedence in a reduced picture: one
                // raster pixel with a value colours the whole picture pixel, one of river without
                // a value turns it grey if none has a value, and it is transparent if neither is
                // there.
                if (any_value) {
                    EXPECT_TRUE(p.opaque(i, j) && colour != unvalued_colour) << i << "," << j;
                    ++valued;
                } else if (any_river) {
                    EXPECT_TRUE(p.opaque(i, j) && colour == unvalued_colour) << i << "," << j;
                    ++grey;
                } else {
                    // Band 3 is the opacity, after red, green and blue; its colour does not matter
                    // where it is 0.
                    EXPECT_EQ(p.at(3, i, j), 0) << i << "," << j;
                    ++empty;
                }
            }
        // Makes sure that each branch above was taken at least once. With one kind of pixel
        // missing from the picture, the loop's checks of that kind would pass without having
        // tested anything.
        EXPECT_GT(valued, 0);
        EXPECT_GT(grey, 0) << "the sample's edges and its pond have no value";
        EXPECT_GT(empty, 0);
        EXPECT_EQ(path > 0, std::string(c.path) != "none");

        // The bar: the lines every pixel of which is opaque, from the lowest altitude's colour on
        // the left to the highest's on the right; below it, the two altitudes in dark text.
        int bar_last = -1;
        for (int i = c.raster_lines; i < p.lines(); ++i) {
            bool whole = true;
            for (int j = 0; j < p.columns(); ++j)
                whole = whole && p.opaque(i, j);
            // Goes on past the first such line, so bar_last ends as the lowest line of the bar and
            // the search for text can start right under it. Each of the bar's lines is checked for
            // its end colours on the way.
            if (whole) {
                bar_last = i;
                EXPECT_EQ(p.colour(i, 0), altitude_colour(0.0));
                EXPECT_EQ(p.colour(i, p.columns() - 1), altitude_colour(1.0));
            }
        }
        // Also catches a picture without a bar, where bar_last is still -1 and the text would be
        // looked for from the top of the picture.
        ASSERT_GT(bar_last, c.raster_lines);
        int dark_left = 0, dark_right = 0;
        for (int i = bar_last + 1; i < p.lines(); ++i)
            for (int j = 0; j < p.columns(); ++j) {
                // Nearly opaque with all three colours low, which leaves out the faint pixels at
                // the edges of smoothed letters. The counts below need only some twenty such
                // pixels on each side, so the check does not depend on the font.
                const bool dark = p.at(3, i, j) >= 200 && std::max({p.at(0, i, j), p.at(1, i, j), p.at(2, i, j)}) <= 60;
                // The outer thirds of the width, where the lowest altitude stands on the left and
                // the highest on the right. The middle third is not counted.
                dark_left += dark && j < p.columns() / 3;
                dark_right += dark && j >= p.columns() * 2 / 3;
            }
#ifdef TALVANE_DRAWS_TEXT
        EXPECT_GT(dark_left, 20) << "101.25 m";
        EXPECT_GT(dark_right, 20) << "103.60 m";
        EXPECT_EQ(report["warnings"], nlohmann::json::array());
#else
        // Where the program is built without text drawing, the bar stays unlabelled and the report
        // has to say so in its one warning.
        EXPECT_EQ(dark_left + dark_right, 0);
        EXPECT_EQ(report["warnings"].size(), 1u);
#endif
    }
}

TEST(GisBatch, QuicklookOfARawMaskHasNoWorldFileAndOverwriteTakesAnOldOneAway)
{
    const TempDir dir;
    write_sample(dir);
    const std::vector<std::string> gis = gis_run({"--start", "17,0", "--output", "out/res.tif", "--quicklook", "out/q.png"});
    // A first run on the georeferenced mask, there to leave a picture and its world file behind.
    ASSERT_EQ(run_talvane_batch(dir, gis).exit_status, 0);
    ASSERT_TRUE(dir.exists("out/q.pgw"));
    // Leaves the world file as the one thing in the way, so the refusal below has to come from
    // q.pgw and not from the picture.
    std::filesystem::remove(dir.at("out/q.png"));

    // The world file of the picture before is an output of this run too.
    const std::vector<std::string> raw = joined({"--mask", "mask.raw", "--centerline", "centerline.raw", "--start",
                                                 "17,0", "--output", "out/raw.raw", "--quicklook", "out/q.png",
                                                 "--report", "out/r.json"},
                                                sample_ends);
    // Without --overwrite the run is refused although a raw mask gives no world file to write: the
    // old file would have to be removed, and that needs the user's consent as much as replacing it
    // does.
    const Outcome refused = run_talvane_batch(dir, raw);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.errors.find("'out/q.pgw' (talvane writes it beside 'out/q.png') already exists"),
              std::string::npos)
        << refused.errors;
    EXPECT_FALSE(dir.exists("out/q.png"));

    // A raster without georeferencing lies nowhere: the old world file would put the new picture in
    // the wrong place, so it goes.
    const Outcome o = run_talvane_batch(dir, joined(raw, {"--overwrite"}));
    ASSERT_EQ(o.exit_status, 0) << o.errors;
    EXPECT_TRUE(dir.exists("out/q.png"));
    EXPECT_FALSE(dir.exists("out/q.pgw"));
    // The report must give null for the world file, so that a reader of the report does not go
    // looking for one.
    EXPECT_EQ(nlohmann::json::parse(dir.read("out/r.json"))["quicklook"]["world_file"], nullptr);
}

}  // namespace
}  // namespace talvane::test

#endif
