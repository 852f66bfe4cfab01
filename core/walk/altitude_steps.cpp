// Altitudes in whole centimetres, truncated from the exact product or rounded from the digits.
#include "altitude_steps.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace talvane {

namespace {

// The product by 100 formed exactly and truncated toward zero; nothing when it is far outside
// the 32-bit range or not a number.
std::optional<long long> truncated_hundredfold(double metres)
{
    const double product = metres * 100.0;
    if (!std::isfinite(product) || std::fabs(product) > 1e15)
        return std::nullopt;
    // product + error is the exact product; rounding can only have carried it onto an integer.
    const double error = std::fma(metres, 100.0, -product);
    double whole = std::trunc(product);
    if (whole == product) {
        if (product > 0.0 && error < 0.0)
            whole -= 1.0;
        else if (product < 0.0 && error > 0.0)
            whole += 1.0;
    }
    return static_cast<long long>(whole);
}

// The shortest decimal form's digits rounded at the centimetre, halves away from zero; nothing when
// the level is far outside the 32-bit range or not a number.
std::optional<long long> rounded_hundredfold(double metres)
{
    if (!std::isfinite(metres) || std::fabs(metres) > 1e13)
        return std::nullopt;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, metres, std::chars_format::scientific);
    // d.ddddde+XX: the digits, then the power of ten of the first.
    const char* const exponent_mark = std::find(text, written.ptr, 'e');
    const char* const exponent_digits = exponent_mark + (exponent_mark[1] == '+' ? 2 : 1);
    int exponent = 0;
    std::from_chars(exponent_digits, written.ptr, exponent);
    const bool negative = text[0] == '-';
    std::string_view digits(text + (negative ? 1 : 0), exponent_mark);
    std::string kept;
    for (const char c : digits)
        if (c != '.')
            kept += c;
    // The digits stand for kept * 10^(exponent - size + 1) metres; a centimetre is 10^-2.
    const int shift = exponent - static_cast<int>(kept.size()) + 3;
    long long hundredfold = 0;
    if (shift >= 0) {
        for (const char c : kept)
            hundredfold = hundredfold * 10 + (c - '0');
        for (int k = 0; k < shift; ++k)
            hundredfold *= 10;
    } else {
        const auto whole_digits = static_cast<std::ptrdiff_t>(kept.size()) + shift;
        for (std::ptrdiff_t k = 0; k < whole_digits; ++k)
            hundredfold = hundredfold * 10 + (kept[static_cast<std::size_t>(k)] - '0');
        const char first_dropped = whole_digits >= 0 ? kept[static_cast<std::size_t>(whole_digits)] : '0';
        if (first_dropped >= '5')
            ++hundredfold;
    }
    return negative ? -hundredfold : hundredfold;
}

}  // namespace

bool level_centimetres_fit(double metres)
{
    const auto cm = rounded_hundredfold(metres);
    return cm && *cm >= INT_MIN && *cm <= INT_MAX;
}

int level_centimetres(double metres)
{
    return static_cast<int>(*rounded_hundredfold(metres));
}

bool centimetres_fit(double metres)
{
    const auto cm = truncated_hundredfold(metres);
    return cm && *cm >= INT_MIN && *cm <= INT_MAX;
}

int centimetres(double metres)
{
    return static_cast<int>(*truncated_hundredfold(metres));
}

}  // namespace talvane
