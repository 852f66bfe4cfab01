// Input rasters read with plain reads: a file shorter than its raster is refused when it is
// opened, and a file cut short while the run reads it is an error that names it, never a crash.
#include "input_raster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "errors.h"
#include "process.h"

namespace talvane {
namespace {

TEST(InputRaster, FileShorterThanItsRasterIsRefused)
{
    test::TempDir dir;
    dir.write("m.raw", std::string("\x01\x02\x03\x04\x05", 5));
    const std::string expected = "'" + dir.at("m.raw") + "' holds 5 bytes, fewer than the 9 of its 3 lines of 3 pixels";
    EXPECT_THROW(
        try { InputRaster(dir.at("m.raw"), 1, 3, 3); } catch (const FileError& e) {
            EXPECT_EQ(e.what(), expected);
            throw;
        },
        FileError);
}

TEST(InputRaster, FileCutShortUnderTheRunIsAnError)
{
    test::TempDir dir;
    dir.write("m.raw", std::string(12, '\x01'));
    InputRaster raster(dir.at("m.raw"), 1, 3, 4);
    std::vector<std::uint8_t> lines(12);
    raster.read(0, 1, lines.data());
    std::filesystem::resize_file(dir.at("m.raw"), 6);
    const std::string expected =
        "'" + dir.at("m.raw") + "' was cut short while it was read: it ends after 6 of the 12 bytes the raster needs";
    EXPECT_THROW(
        try { raster.read(1, 2, lines.data() + 4); } catch (const FileError& e) {
            EXPECT_EQ(e.what(), expected);
            throw;
        },
        FileError);
}

}  // namespace
}  // namespace talvane
