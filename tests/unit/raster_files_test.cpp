// Descriptors (read forms, partial reads, written bytes) and the byte layout of the raster files.
#include "descriptor.h"
#include "raster_io.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grids.h"

namespace talvane {
namespace {

// A stream holding bytes, read from its start.
std::FILE* stream_of(const std::string& bytes)
{
    // The temporary file disappears when it is closed, which is left to the caller.
    std::FILE* f = std::tmpfile();
    // The length is passed explicitly, so zero bytes inside the content are written too.
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // A stream needs a repositioning between writing and reading; this one also puts the reader at
    // the first byte.
    std::rewind(f);
    return f;
}

// The stream is left at its end, so a caller that wants to read it again must rewind first.
std::string content_of(std::FILE* f)
{
    std::string bytes;
    std::rewind(f);
    // The character is kept as an int so that the byte 0xFF stays distinct from EOF.
    for (int c = std::getc(f); c != EOF; c = std::getc(f))
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

// The order is that of the six integers in the file, which lets the tables compare a descriptor
// with its text.
std::vector<int> fields_of(const Descriptor& d)
{
    return {d.lines, d.columns, d.pixel_width, d.min_value, d.max_value, d.pixel_size};
}

TEST(Descriptor, ReadsSixIntegersInAnyLayout)
{
    struct Case {
        const char* name;
        std::string text;
        int read;
        std::vector<int> fields;  // the fields start at 7 each, so unread ones show
    };
    // Reading stops at the first item that is not a 32-bit integer, and the result is the number
    // of fields stored until then. In the text with 5000000000 only the 300 is stored, and the 1
    // after it is not taken as the second field.
    const Case cases[] = {
        {"six lines", "300\n500\n1\n0\n255\n2\n", 6, {300, 500, 1, 0, 255, 2}},
        {"one line with blanks", "300 500 1 0 255 2", 6, {300, 500, 1, 0, 255, 2}},
        {"tabs and either line end", "300\t500\r\n1\r\n0\r\n\r\n255\n2\r\n", 6, {300, 500, 1, 0, 255, 2}},
        {"text after the sixth", "300\n500\n1\n0\n255\n2\n9\nremark\n", 6, {300, 500, 1, 0, 255, 2}},
        {"signs, zero and negatives as they stand", "-3\n0\n+2\n-1\n255\n-2\n", 6, {-3, 0, 2, -1, 255, -2}},
        {"two integers", "300\n500\n", 2, {300, 500, 7, 7, 7, 7}},
        {"stops at a word", "300\nfive\n1\n0\n255\n2\n", 1, {300, 7, 7, 7, 7, 7}},
        {"integer beyond 32 bits", "300\n5000000000\n1\n", 1, {300, 7, 7, 7, 7, 7}},
        {"empty", "", 0, {7, 7, 7, 7, 7, 7}},
        {"a UTF-8 byte order mark first", "\xEF\xBB\xBF" "300\n500\n1\n0\n255\n2\n", 6, {300, 500, 1, 0, 255, 2}},
        {"a byte order mark after white space is text", " \xEF\xBB\xBF" "300\n", 0, {7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* in = stream_of(c.text);
        Descriptor d{7, 7, 7, 7, 7, 7};
        EXPECT_EQ(read_descriptor(in, d), c.read);
        EXPECT_EQ(fields_of(d), c.fields);
        std::fclose(in);
    }
}

TEST(Descriptor, WrittenFormIsSixLinesOfPlainDecimals)
{
    struct Case {
        const char* name;
        Descriptor d;
        std::string bytes;
    };
    // The result descriptor spans the whole int range, so its smallest value must survive both the
    // writing and the reading back.
    const Case cases[] = {
        {"created input descriptor", {300, 500, 1, 0, 255, 2}, "300\n500\n1\n0\n255\n2\n"},
        {"negative values", {-1, 7, 1, 0, 255, -20}, "-1\n7\n1\n0\n255\n-20\n"},
        {"result descriptor", result_descriptor(300, 500, 2), "300\n500\n4\n-2147483648\n2147483647\n2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* out = std::tmpfile();
        EXPECT_TRUE(write_descriptor(out, c.d));
        EXPECT_EQ(content_of(out), c.bytes);
        // Collecting the bytes moved the stream to its end; without this the read back would find
        // no integer.
        std::rewind(out);
        Descriptor back;
        EXPECT_EQ(read_descriptor(out, back), 6);
        EXPECT_EQ(fields_of(back), fields_of(c.d));
        std::fclose(out);
    }
}

TEST(RasterFiles, LoadsLineByLineWhatTheFileHolds)
{
    struct Case {
        const char* name;
        // Contents with a zero byte are built with an explicit length, since a plain literal would
        // end at that byte.
        std::string file;
        long long loaded;
        std::vector<unsigned char> pixels;
    };
    const Case cases[] = {
        {"exact length", "\x01\x02\x03\x04\x05\x06", 6, {1, 2, 3, 4, 5, 6}},
        {"short file leaves the rest as it was", "\x01\x02\x03\x04", 4, {1, 2, 3, 4, 9, 9}},
        {"shorter than one line", "\x01", 1, {1, 9, 9, 9, 9, 9}},
        {"longer file: the excess is ignored", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 6,
         {1, 2, 3, 4, 5, 6}},
        {"every byte value as it stands", std::string("\xff\x00\x01\xfe\x02\x80", 6), 6, {255, 0, 1, 254, 2, 128}},
        {"empty file", "", 0, {9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raster<unsigned char> raster(2, 3, 9);
        std::FILE* in = stream_of(c.file);
        EXPECT_EQ(load_lines(in, raster.grid()), c.loaded);
        EXPECT_EQ(raster.cells(), c.pixels);
        std::fclose(in);
    }
}

TEST(RasterFiles, WritesLittleEndianIntegersLineAfterLine)
{
    Raster<int> result(2, 3, no_value);
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(write_lines(out, result.view()));
    std::string no_values;
    // The no-value marker is -99999, which is FFFE7961 in hexadecimal, written with its lowest
    // byte first.
    for (int k = 0; k < 6; ++k)
        no_values += "\x61\x79\xFE\xFF";
    EXPECT_EQ(content_of(out), no_values);
    std::fclose(out);

    Raster<int> values(2, 2);
    // 123456 is 0001E240 in hexadecimal, so the file must hold 40 E2 01 00.
    values(0, 0) = 123456;
    values(0, 1) = 1;
    values(1, 0) = INT_MIN;
    values(1, 1) = INT_MAX;
    out = std::tmpfile();
    ASSERT_TRUE(write_lines(out, values.view()));
    // The length 16 is needed because the expected bytes contain zeros.
    EXPECT_EQ(content_of(out), std::string("\x40\xE2\x01\x00"
                                           "\x01\x00\x00\x00"
                                           "\x00\x00\x00\x80"
                                           "\xFF\xFF\xFF\x7F",
                                           16));
    std::fclose(out);
}

TEST(RasterFiles, ReportsAFailedWrite)
{
    // This device can be opened, but writing to it fails as on a full disk.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full on this machine";
    // With a buffer, the small write could appear to succeed and fail only at the close;
    // unbuffered, the error reaches write_lines itself.
    std::setvbuf(full, nullptr, _IONBF, 0);
    Raster<int> result(2, 3, no_value);
    EXPECT_FALSE(write_lines(full, result.view()));
    std::fclose(full);
}

}  // namespace
}  // namespace talvane
