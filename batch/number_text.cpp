#include "number_text.h"

#include <cmath>

#include "altitude_steps.h"
#include "grid.h"

namespace talvane {

std::string shortest_text(double value)
{
    // A profile's distances and a map's coordinates read best without an exponent (200000, not 2e+05).
    const double magnitude = std::fabs(value);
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
    if (!read_whole(text, metres) || !std::isfinite(metres)) {
        what_is_wrong = quoted + " is not a number" +
                        (text.find(',') != std::string_view::npos ? " (use a full stop as decimal point)" : "");
        return false;
    }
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

}  // namespace talvane
