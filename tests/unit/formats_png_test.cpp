// The pictures' PNG files, read back through GDAL: every pixel as it was given, whatever the
// picture's size and the number of threads that compress it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "errors.h"
#include "gis_files.h"
#include "png_file.h"
#include "process.h"

namespace talvane {
namespace {

using test::read_picture;
using test::TempDir;

// Transparent pixels, smooth ramps, noise and alpha between 0 and 255: what each of the row
// filters does best somewhere.
std::vector<std::uint8_t> mixed_picture(int width, int height)
{
    // Starts all zero, so the pixels skipped below stay transparent black.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // A fixed seed, and unsigned arithmetic that wraps in a defined way, give the same picture on
    // every run.
    std::uint32_t noise = 12345;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            std::uint8_t* pixel = rgba.data() + (static_cast<std::size_t>(i) * static_cast<std::size_t>(width) +
                                                 static_cast<std::size_t>(j)) * 4;
            noise = noise * 1664525u + 1013904223u;
            // Leaves out one in four of the blocks 5 pixels wide and 3 high, along diagonals.
            // Pixel (0, 0) is among them, so the one-pixel picture is fully transparent.
            if ((i / 3 + j / 5) % 4 == 0)
                continue;
            pixel[0] = static_cast<std::uint8_t>(i * 7 + j);
            pixel[1] = static_cast<std::uint8_t>(j * 3);
            pixel[2] = j % 7 == 0 ? static_cast<std::uint8_t>(noise >> 24) : static_cast<std::uint8_t>(200 - i);
            pixel[3] = static_cast<std::uint8_t>(j % 11 == 0 ? noise >> 16 : 255);
        }
    return rgba;
}

std::vector<std::uint8_t> pixels_read(const std::string& path)
{
    const test::Picture p = read_picture(path);
    std::vector<std::uint8_t> rgba;
    // Puts the separate bands back into the R, G, B, A order of mixed_picture, so the two vectors
    // compare directly.
    for (int i = 0; i < p.lines(); ++i)
        for (int j = 0; j < p.columns(); ++j)
            for (int band = 0; band < 4; ++band)
                rgba.push_back(static_cast<std::uint8_t>(p.at(band, i, j)));
    return rgba;
}

// What a strict reader checks that a lenient one may not: each chunk's CRC, and the compressed
// stream whole, its check sum included; the bytes it holds, filtered.
std::vector<std::uint8_t> strictly_inflated(const std::string& file)
{
    // PNG stores its integers with the highest byte first. The cast to an unsigned byte matters
    // where char is signed: a byte of 0x80 or more would otherwise set all the higher bits.
    const auto big_endian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k)
            value = value << 8 | static_cast<std::uint8_t>(file[at + k]);
        return value;
    };
    std::string stream;
    // Chunks follow the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and 4 of
    // CRC, hence the step of 12 + length.
    for (std::size_t at = 8; at < file.size();) {
        const std::uint32_t length = big_endian(at);
        const auto* type = reinterpret_cast<const Bytef*>(file.data() + at + 4);
        // The CRC covers the type and the data but not the length field.
        EXPECT_EQ(crc32_z(0, type, length + 4), big_endian(at + 8 + length)) << "CRC of the chunk at " << at;
        // The data of all IDAT chunks form one zlib stream, so they are joined before inflating.
        if (file.compare(at + 4, 4, "IDAT") == 0)
            stream.append(file, at + 8, length);
        at += 12 + length;
    }
    // Deflate cannot shrink data by more than about 1032 to 1, so this buffer is large enough for
    // any stream.
    std::vector<std::uint8_t> inflated(stream.size() * 1100 + 4096);
    uLongf size = inflated.size();
    EXPECT_EQ(uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(stream.data()), stream.size()), Z_OK);
    inflated.resize(size);
    return inflated;
}

TEST(PngFile, ReadsBackPixelForPixelAndTheSameForAnyNumberOfThreads)
{
    struct Case {
        const char* name;
        int width, height;
    };
    // A group of rows holds about 256 KiB: 32 rows 2048 pixels wide.
    const Case cases[] = {
        {"one pixel", 1, 1},
        {"one row", 3000, 1},
        {"one column", 1, 700},
        {"odd sides", 37, 23},
        {"groups that do not divide the height", 2048, 101},
        {"rows longer than a group", 70000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::vector<std::uint8_t> rgba = mixed_picture(c.width, c.height);
        write_png(dir.at("one.png"), c.width, c.height, rgba.data(), 1);
        write_png(dir.at("many.png"), c.width, c.height, rgba.data(), 5);
        const test::Picture p = read_picture(dir.at("many.png"));
        ASSERT_EQ(p.columns(), c.width);
        ASSERT_EQ(p.lines(), c.height);
        // Compared inside EXPECT_TRUE so that a failure does not print the pixels.
        EXPECT_TRUE(pixels_read(dir.at("many.png")) == rgba);
        // Each row is one filter byte and 4 bytes a pixel: 37 x 23 makes 23 * 149 = 3427 bytes.
        EXPECT_EQ(strictly_inflated(dir.read("many.png")).size(),
                  static_cast<std::size_t>(c.height) * (static_cast<std::size_t>(c.width) * 4 + 1));
        EXPECT_TRUE(dir.read("one.png") == dir.read("many.png"));
    }
}

TEST(PngFile, AFileThatCannotBeWrittenIsNamedAndNothingIsLeft)
{
    const TempDir dir;
    const std::vector<std::uint8_t> rgba(4 * 4, 9);
    // The parent directory does not exist, and write_png must not create it.
    const std::string path = dir.at("missing/look.png");
    EXPECT_EQ(test::thrown_message([&] { write_png(path, 2, 2, rgba.data(), 2); }),
              "cannot write '" + path + "': No such file or directory");
    EXPECT_THROW(write_png(dir.path(), 2, 2, rgba.data(), 2), FileError) << "a directory";
    EXPECT_EQ(dir.list(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace talvane
