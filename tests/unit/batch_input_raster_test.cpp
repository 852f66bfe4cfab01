// Input rasters read with plain reads: a file shorter than its raster is refused when it is
// opened, and a file cut short while the run reads it is an error that names it, never a crash.
#include "input_raster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "errors.h"
#include "process.h"

namespace talvane {
namespace {

TEST(InputRaster, FileShorterThanItsRasterIsRefused)
{
    test::TempDir dir;
    dir.write("m.raw", std::string("\x01\x02\x03\x04\x05", 5));
    const std::string path = dir.at("m.raw");
    const std::string expected = "'" + path + "' holds 5 bytes, fewer than the 9 of its 3 lines of 3 pixels";
    EXPECT_THROW(
        try { InputRaster(dir.at("m.raw"), 1, std::nullopt, 3, 3); } catch (const FileError& e) {
            EXPECT_EQ(e.what(), expected);
            throw;
        },
        FileError);
}

TEST(InputRaster, FileCutShortUnderTheRunIsAnError)
{
    test::TempDir dir;
    dir.write("m.raw", std::string(12, '\x01'));
    InputRaster raster(dir.at("m.raw"), 1, std::nullopt, 3, 4);
    std::vector<std::uint8_t> lines(12);
    raster.read(0, 1, lines.data());
    const std::string path = dir.at("m.raw");
    std::filesystem::resize_file(path, 6);
    const std::string expected = "'" + path + "' was cut short while it was read: it ends after 6 of the 12 bytes the raster needs";
    EXPECT_THROW(
        try { raster.read(1, 2, lines.data() + 4); } catch (const FileError& e) {
            EXPECT_EQ(e.what(), expected);
            throw;
        },
        FileError);
}

// A raw file's bytes pass on as they are by the console program's rule, and become flags by the
// values that count otherwise.
TEST(InputRaster, RawBytesCountByTheValuesGiven)
{
    test::TempDir dir;
    dir.write("m.raw", std::string("\x00\x01\x02\xff\x80\x00", 6));
    const struct {
        const char* name;
        std::optional<CountedValues> values;
        std::vector<std::uint8_t> flags;
    } cases[] = {
        {"the console program's bytes", std::nullopt, {0, 1, 2, 255, 128, 0}},
        {"every value but 0", CountedValues(), {0, 1, 1, 1, 1, 0}},
        {"a list", CountedValues({{1, 1}, {255, 255}}), {0, 1, 0, 1, 0, 0}},
        {"a range", CountedValues({{2, 200}}), {0, 0, 1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRaster raster(dir.at("m.raw"), 1, c.values, 2, 3);
        std::vector<std::uint8_t> read(6);
        raster.read(0, 2, read.data());
        EXPECT_EQ(read, c.flags);
    }
}

}  // namespace
}  // namespace talvane
