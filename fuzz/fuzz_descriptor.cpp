// Descriptor text: any content gives the integers the answer rules read from it, at most six, in
// layout order, after a leading byte order mark; the fields after the first that cannot be read
// keep their values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "answer_model.h"
#include "descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (in == nullptr)
        return 0;
    talvane::Descriptor d{-1, -2, -3, -4, -5, -6};
    const int fields = talvane::read_descriptor(in, d);
    std::fclose(in);

    talvane::Descriptor expected{-1, -2, -3, -4, -5, -6};
    int* const expected_fields[] = {&expected.lines,     &expected.columns,   &expected.pixel_width,
                                    &expected.min_value, &expected.max_value, &expected.pixel_size};
    // A leading UTF-8 byte order mark is no part of the text.
    const std::string_view bom = "\xEF\xBB\xBF";
    talvane::fuzz::AnswerModel model(text.starts_with(bom) ? text.substr(bom.size()) : text);
    int expected_count = 0;
    while (expected_count < 6 && model.read_int(*expected_fields[expected_count]) == talvane::ReadOutcome::stored)
        ++expected_count;
    if (fields != expected_count || d.lines != expected.lines || d.columns != expected.columns ||
        d.pixel_width != expected.pixel_width || d.min_value != expected.min_value ||
        d.max_value != expected.max_value || d.pixel_size != expected.pixel_size)
        std::abort();
    return 0;
}
