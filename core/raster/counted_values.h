// Which values of an input raster make a pixel count, as river or as centerline: every value but
// 0 unless the user names them, and never the band's nodata unless the user names it on its own
// (a mask exported with its river's value for nodata). Defined here whole, for GDAL's module
// reads with it and links nothing of the core.
#ifndef TALVANE_CORE_COUNTED_VALUES_H
#define TALVANE_CORE_COUNTED_VALUES_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvane {

class CountedValues {
public:
    // Every value but 0.
    CountedValues() = default;
    // The values of these ranges, each from its first to its last value, both counted.
    // Precondition: ranges is not empty, and first <= last in each.
    explicit CountedValues(std::vector<std::pair<long long, long long>> ranges) : ranges_(std::move(ranges))
    {
        for (const auto& [first, last] : ranges_) {
            if (!text_.empty())
                text_ += ',';
            text_ += std::to_string(first);
            if (last != first)
                text_ += '-' + std::to_string(last);
        }
    }

    bool counts(long long value) const
    {
        if (ranges_.empty())
            return value != 0;
        return std::any_of(ranges_.begin(), ranges_.end(),
                           [value](const auto& range) { return range.first <= value && value <= range.second; });
    }
    // The values a user listed: one of them listed on its own (255, not within 1-255) counts even
    // where it is the band's nodata.
    static CountedValues listed(std::vector<std::pair<long long, long long>> ranges)
    {
        CountedValues values(std::move(ranges));
        values.listed_ = true;
        return values;
    }
    // Whether the band's nodata counts all the same: the user listed it on its own.
    bool counts_nodata(std::optional<long long> nodata) const
    {
        return listed_ && nodata && std::any_of(ranges_.begin(), ranges_.end(), [&](const auto& range) {
                   return range.first == *nodata && range.second == *nodata;
               });
    }
    // Whether a pixel of this value counts on a band of this nodata.
    bool counts(long long value, std::optional<long long> nodata) const
    {
        return counts(value) && (nodata != value || counts_nodata(nodata));
    }
    // Whether value is the one value counted.
    bool only(long long value) const
    {
        return !ranges_.empty() && std::all_of(ranges_.begin(), ranges_.end(), [value](const auto& range) {
            return range.first == value && range.second == value;
        });
    }
    // Each byte's flag: 1 where it counts on a band of this nodata.
    std::array<std::uint8_t, 256> byte_flags(std::optional<long long> nodata) const
    {
        std::array<std::uint8_t, 256> flags{};
        for (int value = 0; value < 256; ++value)
            flags[static_cast<std::size_t>(value)] = counts(value, nodata) ? 1 : 0;
        return flags;
    }
    // "1,255", "1-255", or empty for every value but 0.
    const std::string& text() const { return text_; }

private:
    std::vector<std::pair<long long, long long>> ranges_;  // empty: every value but 0
    std::string text_;
    bool listed_ = false;
};

}  // namespace talvane

#endif
