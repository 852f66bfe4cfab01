/*
 * Turns numbers into the text a run prints, and checks the text a user gives for an altitude or
 * for a list of values and ranges. Reading goes through read_whole, which refuses trailing
 * characters. Bad input is reported by the return value, and by a message quoting the text where
 * the caller asks for one, so the caller decides how to fail. A number read counts only when the
 * return says success.
 */
#include "number_text.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "altitude_steps.h"
#include "grid.h"

namespace talvane {

std::string shortest_text(double value)
{
    // A profile's distances and a map's coordinates read best without an exponent (200000, not 2e+05).
    const double magnitude = std::fabs(value);
    // Zero is named apart because it lies below 1e-4. The bounds also keep the fixed form within
    // the buffer: 1e300 would need 301 digits.
    const bool plain = value == 0.0 || (magnitude >= 1e-4 && magnitude < 1e15);
    char text[64];
    const auto written = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                               : std::to_chars(text, text + sizeof text, value);
    return {text, written.ptr};
}

bool read_metres(std::string_view text, double& metres, std::string& what_is_wrong)
{
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    // std::from_chars also reads "inf" and "nan", hence the finite test.
    if (!read_whole(text, metres) || !std::isfinite(metres)) {
        what_is_wrong = quoted + " is not a number" +
                        (text.find(',') != std::string_view::npos ? " (use a full stop as decimal point)" : "");
        return false;
    }
    // The range is tested first, so that centimetres() below is called only on a value that fits.
    if (!centimetres_fit(metres) || !level_centimetres_fit(metres)) {
        what_is_wrong = quoted + " is beyond the range of the result in centimetres";
        return false;
    }
    if (centimetres(metres) <= no_value) {
        what_is_wrong = quoted + " m is at or below -999.99 m, which the result keeps for no value";
        return false;
    }
    return true;
}

bool is_a_number(std::string_view text)
{
    double number = 0.0;
    return read_whole(text, number) && std::isfinite(number);
}

std::optional<CountedValues> read_counted_values(std::string_view text, std::string& what_is_wrong)
{
    const std::string given(text);  // not a temporary: GCC 12 sees a false overlap in "'" + std::string(...)
    const std::string quoted = "'" + given + "'";
    std::vector<std::pair<long long, long long>> ranges;
    // Runs up to and including the text's end, so that "1," yields an empty last item and is
    // refused, as an empty text is.
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view item = text.substr(from, comma - from);
        from = comma + 1;
        // The dash between two numbers, not a minus sign of the first.
        const std::size_t dash = item.find('-', 1);
        std::pair<long long, long long> range;
        // A single value becomes a range of itself, "7" as 7 to 7; "-5--1" splits at its second
        // dash into -5 and -1.
        const bool read = dash == std::string_view::npos
                              ? read_whole(item, range.first) && read_whole(item, range.second)
                              : read_whole(item.substr(0, dash), range.first) &&
                                    read_whole(item.substr(dash + 1), range.second);
        if (!read) {
            what_is_wrong = quoted + " is not a list of values or ranges such as 1,255 or 1-255" +
                            (item.empty() ? " (an item is empty)" : " ('" + std::string(item) + "' is neither)");
            return std::nullopt;
        }
        if (range.first > range.second) {
            what_is_wrong = quoted + ": the range " + std::string(item) + " runs downward; give its lower end first";
            return std::nullopt;
        }
        ranges.push_back(range);
    }
    return CountedValues::listed(std::move(ranges));
}

}  // namespace talvane
