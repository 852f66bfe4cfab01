// Altitudes in whole centimetres, truncated from the exact product.
#include "altitude_steps.h"

#include <climits>
#include <cmath>
#include <optional>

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

}  // namespace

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
