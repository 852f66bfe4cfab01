// A raster written in another value type than it is made in: whole centimetres written as metres,
// distances in pixel sizes as hundredths or as map units, each value converted strip by strip.
#ifndef TALVANE_CORE_CONVERTED_SINK_H
#define TALVANE_CORE_CONVERTED_SINK_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "grid.h"
#include "line_stream.h"

namespace talvane {

// Convert: To(From), which gives a value without one its own form (no_value to NaN).
template <class From, class To, class Convert>
class ConvertedSink : public LineSink<From>, public PixelRunWriter<From> {
public:
    ConvertedSink(std::unique_ptr<LineSink<To>> target, Convert convert)
        : target_(std::move(target)), convert_(std::move(convert)), converted_blank_(convert_(blank_value<From>()))
    {
    }
    int lines() const override { return target_->lines(); }
    int columns() const override { return target_->columns(); }
    int preferred_strip_lines() const override { return target_->preferred_strip_lines(); }
    // One strip's room, reused: the strips come one at a time.
    void write(int first_line, int line_count, const From* values) override
    {
        const std::size_t count = static_cast<std::size_t>(line_count) * static_cast<std::size_t>(columns());
        converted_.resize(count);
        convert_values(values, count, converted_.data());
        target_->write(first_line, line_count, converted_.data());
    }
    bool writes_in_any_order() const override { return target_->writes_in_any_order(); }
    PixelRunWriter<From>* pixel_runs() override { return target_->pixel_runs() != nullptr ? this : nullptr; }
    // Precondition: the target has pixel_runs().
    void write_pixels(std::uint64_t first_pixel, std::size_t count, const From* values) override
    {
        converted_.resize(count);
        convert_values(values, count, converted_.data());
        target_->pixel_runs()->write_pixels(first_pixel, count, converted_.data());
    }
    std::uint64_t page_pixels() const override
    {
        const PixelRunWriter<To>* file = target_->pixel_runs();
        return file != nullptr ? file->page_pixels() : PixelRunWriter<From>::page_pixels();
    }
    int part_strip_lines() const override { return target_->part_strip_lines(); }
    // Blocks without a value are left out where the target can leave them out, and converted
    // once, as blanks kept from strip to strip, where it cannot.
    int sparse_block_columns() const override
    {
        const int target_blocks = target_->sparse_block_columns();
        return target_blocks > 0 ? target_blocks : held_block_columns;
    }
    // Only the held columns are converted: the target reads no other, or takes the blanks kept
    // for the others.
    void write_sparse(int first_line, int line_count, const From* values, const std::vector<ColumnRun>& held) override
    {
        const bool leaves_out = target_->sparse_block_columns() > 0;
        std::vector<To>& strip = leaves_out ? converted_ : kept_blank_;
        const auto columns = static_cast<std::size_t>(this->columns());
        strip.resize(static_cast<std::size_t>(line_count) * columns, converted_blank_);
        const auto for_each_run = [&](auto act) {
            for (std::size_t line = 0; line < static_cast<std::size_t>(line_count); ++line)
                for (const ColumnRun& run : held)
                    act(line * columns + static_cast<std::size_t>(run.first), static_cast<std::size_t>(run.count));
        };
        for_each_run([&](std::size_t k, std::size_t count) { convert_values(values + k, count, strip.data() + k); });
        if (leaves_out)
            return target_->write_sparse(first_line, line_count, strip.data(), held);
        target_->write(first_line, line_count, strip.data());
        for_each_run([&](std::size_t k, std::size_t count) { std::fill_n(strip.data() + k, count, converted_blank_); });
    }
    void finish() override { target_->finish(); }

private:
    // Most of a raster is blank: eight blanks in a row, told without a branch, take the blank's
    // conversion, found once.
    void convert_values(const From* values, std::size_t count, To* out) const
    {
        constexpr std::size_t group = 8;
        std::size_t k = 0;
        for (; k + group <= count; k += group) {
            bool blank = true;
            for (std::size_t i = 0; i < group; ++i)
                blank &= same_bits(values[k + i], blank_value<From>());
            if (blank)
                std::fill(out + k, out + k + group, converted_blank_);
            else
                for (std::size_t i = 0; i < group; ++i)
                    out[k + i] = convert_(values[k + i]);
        }
        for (; k < count; ++k)
            out[k] = convert_(values[k]);
    }
    static bool same_bits(From a, From b)
    {
        using Bits = std::conditional_t<sizeof(From) == 8, std::uint64_t, std::uint32_t>;
        return std::bit_cast<Bits>(a) == std::bit_cast<Bits>(b);
    }

    // Blocks as wide as those a quicklook looks at: a strip's river fits in few of them.
    static constexpr int held_block_columns = 64;

    std::unique_ptr<LineSink<To>> target_;
    Convert convert_;
    To converted_blank_;
    std::vector<To> converted_;
    std::vector<To> kept_blank_;  // for a target that cannot leave blocks out: blank but for a strip's held columns while it is written
};

template <class From, class To, class Convert>
std::unique_ptr<LineSink<From>> converted_sink(std::unique_ptr<LineSink<To>> target, Convert convert)
{
    return std::make_unique<ConvertedSink<From, To, Convert>>(std::move(target), std::move(convert));
}

}  // namespace talvane

#endif
