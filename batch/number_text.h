// Numbers as users write them in options and CSV files.
#ifndef TALVANE_BATCH_NUMBER_TEXT_H
#define TALVANE_BATCH_NUMBER_TEXT_H

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "counted_values.h"

namespace talvane {

// The whole text must be the number; a leading plus sign is taken as people write it.
template <class Number>
bool read_whole(std::string_view text, Number& value)
{
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    return error == std::errc{} && end == last;
}

// The shortest text that reads back as the same number, without an exponent from 1e-4 to 1e15:
// 0.1, 200000, 14.142135623730951, 1e+300.
std::string shortest_text(double value);

// An altitude in metres: a finite number whose centimetres fit the result above no_value. When it is not,
// false, and what_is_wrong says why, quoting the text.
bool read_metres(std::string_view text, double& metres, std::string& what_is_wrong);
// Whether the text is a finite number, such as read_metres refuses only for its value.
bool is_a_number(std::string_view text);

// Whole numbers and ranges of them separated by commas: "1,255", "1-255", "-5--1,7". When the text
// is not such a list, nothing, and what_is_wrong says why, quoting the text.
std::optional<CountedValues> read_counted_values(std::string_view text, std::string& what_is_wrong);

}  // namespace talvane

#endif
