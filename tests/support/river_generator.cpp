// Synthetic rivers: every channel is painted column by column (or line by line for tributaries)
// as bands around smooth curves; a rough river is a random walk.
#include "river_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "random_draw.h"

namespace talvane::test {

namespace {

constexpr double tau = 2.0 * std::numbers::pi;

// Paints the lines of a window of the raster; pixels outside it are dropped.
class Painter {
public:
    // Lines passed to the painter are lines of the whole river, and the window is kept half-open,
    // so a river line maps to raster line - first_line_. A raster handed to it needs line_count
    // lines and the same number of columns.
    Painter(int first_line, int line_count, int columns)
        : first_line_(first_line), end_line_(first_line + line_count), columns_(columns)
    {
    }

    // A value of 0 erases, which is how the gaps are cut.
    void point(Raster<unsigned char>& raster, int line, int column, unsigned char value = 1) const
    {
        if (line >= first_line_ && line < end_line_ && column >= 0 && column < columns_)
            raster(line - first_line_, column) = value;
    }
    // Lines first_line..last_line of one column.
    void column_band(Raster<unsigned char>& raster, int column, int first_line, int last_line) const
    {
        // Both ends are clipped to the window first, so a band far outside a strip costs no
        // iterations; point still drops a column outside the raster.
        for (int i = std::max(first_line, first_line_); i <= std::min(last_line, end_line_ - 1); ++i)
            point(raster, i, column);
    }
    void line_band(Raster<unsigned char>& raster, int line, int first_column, int last_column) const
    {
        // The line is settled once here and the columns are clipped by the loop bounds, so the
        // pixels are written without going through point.
        if (line < first_line_ || line >= end_line_)
            return;
        for (int j = std::max(first_column, 0); j <= std::min(last_column, columns_ - 1); ++j)
            raster(line - first_line_, j) = 1;
    }

private:
    int first_line_, end_line_, columns_;
};

// Staircase corners at some clean diagonal steps of the main centerline, a few short pieces cut
// out of it away from them, and a centerline down every tributary, joined column to column where
// its middle moves by more than one. Draws from its own engine, so the river itself is the same
// broken or not.
template <class Centre, class Tributary, class Middle>
CenterlineBreaks break_centerline(Raster<unsigned char>& centerline, const Painter& paint, int lines, int columns,
                                  const Centre& centre, const std::vector<Tributary>& tributaries,
                                  const Middle& middle, int tributary_length, std::uint32_t seed)
{
    // The constant is not zero, so this seed differs from the one make_river draws with.
    Draw draw(seed ^ 0x9e3779b9u);
    const auto pick = [&](int low, int high) { return draw.from(low, high); };
    CenterlineBreaks breaks;
    std::vector<bool> taken(static_cast<std::size_t>(columns), false);  // near a corner or in a gap
    for (int j = 1; j + 2 < columns; ++j) {
        const bool clean_step = centre(j - 1) == centre(j) && centre(j + 1) != centre(j) && centre(j + 2) == centre(j + 1);
        if (clean_step && pick(0, 1) == 0) {
            paint.point(centerline, centre(j), j + 1);
            ++breaks.staircase_corners;
            // Marks a few columns on either side, so that no gap is cut into a corner or next to
            // one.
            for (int k = std::max(0, j - 3); k <= std::min(columns - 1, j + 4); ++k)
                taken[static_cast<std::size_t>(k)] = true;
        }
    }
    // Gaps well inside the raster, one or two columns wide, so both ends stay on the centerline.
    for (int g = 0; g < 3 && columns > 40; ++g) {
        // With a width of 2 at most, the pixel after the gap lies in column columns - 10 or
        // before, so the lookups in taken and centre stay inside the raster.
        const int first = pick(10, columns - 12);
        const int width = pick(1, 2);
        bool clear = true;
        for (int k = first - 1; k <= first + width; ++k)
            clear = clear && !taken[static_cast<std::size_t>(k)];
        // A rejected place is not drawn again, so a river can end up with fewer than three gaps.
        if (!clear)
            continue;
        // The kept pixel on either side is marked too, so a later gap can't remove the end of this
        // one.
        for (int k = first - 1; k <= first + width; ++k)
            taken[static_cast<std::size_t>(k)] = true;
        // No corner lies in these columns, so erasing the centre pixel empties the main centerline
        // there.
        for (int k = first; k < first + width; ++k)
            paint.point(centerline, centre(k), k, 0);
        // Measured between the two pixels that remain, which are width + 1 columns apart. A gap 2
        // wide whose ends differ by one line gives sqrt(1 + 9), about 3.16.
        const double dl = centre(first + width) - centre(first - 1);
        breaks.widest_gap = std::max(breaks.widest_gap, std::sqrt(dl * dl + (width + 1.0) * (width + 1.0)));
        // Counted even if the painter's window leaves the gap out: the breaks describe the whole
        // river, like its ends.
        ++breaks.gaps;
    }
    for (const Tributary& t : tributaries) {
        // Step 0 is the main centerline's own pixel at the mouth, so painting starts one line away
        // from it, in the mouth's column.
        int previous = t.mouth;
        for (int step = 1; step < tributary_length; ++step) {
            const int line = centre(t.mouth) + t.side * step;
            if (line < 0 || line >= lines)
                break;
            // Clamped so that previous stays a real column and the next line can join on to it.
            const int here = std::clamp(middle(t, step), 0, columns - 1);
            // Starting again from the previous column puts a pixel directly beside the last line's
            // end. Going from column 50 to 53 paints 50 to 53 on the new line.
            for (int j = std::min(previous, here); j <= std::max(previous, here); ++j)
                paint.point(centerline, line, j);
            previous = here;
        }
        ++breaks.forks;
    }
    return breaks;
}

}  // namespace

RiverShape shape_for(int lines, int columns)
{
    // A side of 1024 gives a half width of 16 and tributaries 256 lines long. The least half
    // width, 4, needs at least 32 lines to meet make_river's precondition.
    const int side = std::min(lines, columns);
    // Widths and lengths in proportion to the side keep the river's share of the raster the same.
    return {std::max(4, side / 64), 3, 4, side / 4, 3};
}

// Members are initialised in the order they are declared, and each wavelength needs its amplitude
// first; phase_long is drawn before phase_short. The steepest slopes are 0.6 and 0.25, together
// 0.85 lines a column. The amplitudes add up to 1.2 * 0.8 = 0.96 of the room left by margin. That
// room must be positive, as a zero amplitude would make the wavelengths zero and the curve divide
// by them.
Meander::Meander(int lines, int columns, int margin, Draw& draw)
    : middle(lines / 2.0), amplitude(std::min((lines / 2.0 - margin) * 0.8, columns / 30.0)),
      long_wave(tau * amplitude / 0.6), short_amplitude(amplitude * 0.2), short_wave(tau * short_amplitude / 0.25),
      phase_long(draw.between(0.0, tau)), phase_short(draw.between(0.0, tau))
{
}

int Meander::operator()(int column) const
{
    return static_cast<int>(std::lround(middle + amplitude * std::sin(tau * column / long_wave + phase_long) +
                                        short_amplitude * std::sin(tau * column / short_wave + phase_short)));
}

// No draw depends on the window, so strips made with the same other arguments fit together into
// one river. Reordering or adding draws changes the river a seed gives.
SyntheticRiver make_river(int lines, int columns, const RiverShape& shape, std::uint32_t seed, LineWindow window)
{
    Draw draw(seed);
    const auto uniform = [&](double low, double high) { return draw.between(low, high); };
    const auto pick = [&](int low, int high) { return draw.from(low, high); };

    const int window_lines = window.line_count < 0 ? lines - window.first_line : window.line_count;
    // The start and end lines are filled in once the curve is known. The surface rises 1 mm a
    // column, so 1000 columns go from 120 m to 121 m.
    SyntheticRiver river{Raster<unsigned char>(window_lines, columns), Raster<unsigned char>(window_lines, columns),
                         0, 0, 0, columns - 1, 120.0, 120.0 + 0.001 * columns, {}};

    const Meander centre(lines, columns, 2 * shape.half_width + 4, draw);
    // Swells and narrows by 30 percent three times across the raster, cut to whole pixels: a half
    // width of 8 varies between 5 and 10.
    const auto half_width = [&](int j) {
        return static_cast<int>(shape.half_width * (1.0 + 0.3 * std::sin(tau * j / (columns / 3.0) + centre.phase_short)));
    };

    const Painter paint(window.first_line, window_lines, columns);
    Raster<unsigned char>& mask = river.mask;
    for (int j = 0; j < columns; ++j) {
        paint.point(river.centerline, centre(j), j);
        paint.column_band(mask, j, centre(j) - half_width(j), centre(j) + half_width(j));
    }
    river.start_line = centre(0);
    river.end_line = centre(columns - 1);

    // A braid bulges away from the main channel and joins it again at both ends.
    for (int b = 0; b < shape.braids; ++b) {
        const int length = pick(columns / 8, columns / 3);
        // The latest first column still leaves room for the whole braid.
        const int first = pick(0, columns - length);
        const int side = b % 2 == 0 ? 1 : -1;
        const double bulge = uniform(1.5, 3.0) * shape.half_width;
        const int width = std::max(1, shape.half_width / 3);
        for (int j = first; j < first + length; ++j) {
            const double away = half_width(j) + bulge * std::sin(std::numbers::pi * (j - first) / length);
            const int middle = centre(j) + side * static_cast<int>(away);
            paint.column_band(mask, j, middle - width, middle + width);
        }
    }

    // A tributary runs from the main channel toward the raster's edge, wiggling as it goes.
    struct Tributary {
        int mouth, side;
        double wiggle;
    };
    std::vector<Tributary> tributaries;
    // Step 0 gives the mouth itself. The mask and the broken centerline both use this function, so
    // the centerline runs down the tributary's middle.
    const auto tributary_middle = [](const Tributary& t, int step) {
        return t.mouth + static_cast<int>(t.wiggle * std::sin(step / 15.0));
    };
    for (int t = 0; t < shape.tributaries; ++t) {
        const int mouth = pick(columns / 10, columns - columns / 10);
        const int side = t % 2 == 0 ? -1 : 1;
        const int width = std::max(1, shape.half_width / 4);
        tributaries.push_back({mouth, side, uniform(1.0, 4.0) * width});
        for (int step = 0; step < shape.tributary_length; ++step) {
            const int middle = tributary_middle(tributaries.back(), step);
            // A tributary longer than the room beside the channel is simply cut off at the
            // raster's edge by the painter.
            paint.line_band(mask, centre(mouth) + side * step, middle - width, middle + width);
        }
    }

    // Ponds lie beyond the braids, so nothing reaches them.
    for (int p = 0; p < shape.ponds; ++p) {
        const int column = pick(0, columns - 1);
        const int radius = std::max(1, shape.half_width / 2);
        // In its column a braid reaches at most 1.3 + 3 + 1/3 half widths from the centre, less
        // than the 5 used here. For a half width of 8 that is 36 lines, while the pond begins at
        // 42.
        const int distance = static_cast<int>(5.0 * shape.half_width) + radius + 2;
        // Goes to the side with more room; whatever still falls outside the raster is dropped.
        const int line = centre(column) + (centre(column) > lines / 2 ? -distance : distance);
        for (int di = -radius; di <= radius; ++di) {
            // Half the chord of a disc: at radius 4, three lines from the middle, sqrt(7) is cut
            // to 2.
            const int reach = static_cast<int>(std::sqrt(radius * radius - di * di));
            paint.line_band(mask, line + di, column - reach, column + reach);
        }
    }
    if (shape.broken_centerline)
        river.breaks = break_centerline(river.centerline, paint, lines, columns, centre, tributaries, tributary_middle,
                                        shape.tributary_length, seed);
    return river;
}

SyntheticRiver make_thick_islands(int thickness, int islands, std::uint32_t seed)
{
    Draw draw(seed);
    const int rise = draw.from(8, 14);       // lines from the main channel up to the side channel
    const int island_length = draw.from(18, 30);
    const int slant = draw.from(0, rise / 2);  // columns a rung leans over
    const int lead = draw.from(10, 16);      // columns of the main channel before and after the islands
    const int lines = rise + thickness + 10;
    // Leaves room for the last rung's lean and the brush, with lead columns of main channel beyond
    // them.
    const int columns = 2 * lead + islands * island_length + slant + thickness;
    const int main_line = rise + 5;
    SyntheticRiver river{Raster<unsigned char>(lines, columns, 0), Raster<unsigned char>(lines, columns, 0),
                         main_line, 0, main_line, columns - 1, 100.0, 100.0 + 0.01 * (columns - 1), {}};
    // A square brush of thickness pixels swept from one point to another, its corner on the line.
    const auto sweep = [&](double line_a, double column_a, double line_b, double column_b) {
        // Successive samples are less than a quarter pixel apart, so the sweep skips no pixel. The
        // added 1 keeps the division below valid for a sweep of no length.
        const int samples = 4 * static_cast<int>(std::max(std::abs(line_b - line_a), std::abs(column_b - column_a))) + 1;
        for (int s = 0; s <= samples; ++s) {
            const double t = static_cast<double>(s) / samples;
            const int line = static_cast<int>(std::lround(line_a + (line_b - line_a) * t));
            const int column = static_cast<int>(std::lround(column_a + (column_b - column_a) * t));
            // Only the far edges are checked, so callers must pass points with no negative line or
            // column.
            for (int i = 0; i < thickness; ++i)
                for (int j = 0; j < thickness; ++j)
                    if (line + i < lines && column + j < columns)
                        river.centerline(line + i, column + j) = 1;
        }
    };
    // The start's line is the main channel's upper or lower edge: the route runs along it, beside
    // the island or beyond the main channel's other threads.
    const int main_top = draw.chance(50) ? main_line : main_line - (thickness - 1);
    // Stops thickness columns short because the brush extends right from its corner, which makes
    // it end exactly on the last column.
    sweep(main_top, 0, main_top, columns - thickness);
    const int side_line = main_top - rise;
    const int first_rung = lead;
    const int last_rung = lead + islands * island_length;
    sweep(side_line, first_rung + slant, side_line, last_rung + slant);
    // One rung more than there are islands: two islands of length 20 after a lead of 12 give rungs
    // at 12, 32 and 52.
    for (int r = first_rung; r <= last_rung; r += island_length)
        sweep(main_top, r, side_line, r + slant);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j)
            for (int di = -2; di <= 2; ++di)
                for (int dj = -2; dj <= 2; ++dj)
                    if (i + di >= 0 && i + di < lines && j + dj >= 0 && j + dj < columns && river.centerline(i + di, j + dj) == 1)
                        river.mask(i, j) = 1;
    return river;
}

SyntheticRiver make_rough_river(std::uint32_t seed)
{
    Draw draw(seed);
    const int lines = 3 + draw.below(28);
    const int columns = 3 + draw.below(28);
    SyntheticRiver river{Raster<unsigned char>(lines, columns), Raster<unsigned char>(lines, columns), 0, 0, 0, 0,
                         0.0, 0.0, {}};
    // About 70 percent river, 27 percent zero and 3 percent 255. The second draw is made only for
    // pixels that are not river.
    for (unsigned char& m : river.mask.cells())
        m = draw.below(100) < 70 ? 1 : (draw.below(10) == 0 ? 255 : 0);
    int i = draw.below(lines);
    int j = 0;
    river.start_line = i;
    // The pixel is painted before the move, so the start is always on the centerline. A step
    // changes the line by at most one and the column by 0 or 1, so the chain never goes back left
    // and may stay where it is.
    for (int step = 0; step < columns * 2; ++step) {
        river.centerline(i, j) = 1;
        i = std::clamp(i + draw.below(3) - 1, 0, lines - 1);
        j = std::clamp(j + draw.below(2), 0, columns - 1);
    }
    river.end_line = i;
    river.end_column = j;
    const int lower_cm = draw.below(200000) - 100000;
    river.start_altitude_m = lower_cm / 100.0;
    // The end is 0.37 m to 499.37 m above the start, never a whole number of metres. A lower_cm of
    // -250 and a draw of 3 give -2.50 m and 0.87 m.
    river.end_altitude_m = (lower_cm + 100 * draw.below(500) + 37) / 100.0;
    return river;
}

namespace {

// The river turned clockwise by quarter turns, then mirrored left to right if asked.
SyntheticRiver turned(const SyntheticRiver& r, int quarter_turns, bool mirror)
{
    const int lines = r.mask.lines(), columns = r.mask.columns();
    const bool across = quarter_turns % 2 == 1;
    const int new_lines = across ? columns : lines, new_columns = across ? lines : columns;
    // A quarter turn takes (i, j) of a raster of h lines and w columns to (j, h-1-i) of one of w
    // lines and h columns.
    const auto place = [&](int i, int j) {
        // The exchange computes the new column from the old line before the line is overwritten,
        // and h and w swap because the next turn starts from the turned raster. In 2 lines by 3
        // columns, one turn takes (0, 0) to (0, 1).
        for (int t = 0, h = lines, w = columns; t < quarter_turns; ++t) {
            i = std::exchange(j, h - 1 - i);
            std::swap(h, w);
        }
        return std::pair{i, mirror ? new_columns - 1 - j : j};
    };
    SyntheticRiver m{Raster<unsigned char>(new_lines, new_columns), Raster<unsigned char>(new_lines, new_columns),
                     0, 0, 0, 0, r.start_altitude_m, r.end_altitude_m, r.breaks};
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const auto [ti, tj] = place(i, j);
            m.mask(ti, tj) = r.mask(i, j);
            m.centerline(ti, tj) = r.centerline(i, j);
        }
    // The ends go through the same mapping as the pixels, so they stay on the pixels they marked
    // before.
    std::tie(m.start_line, m.start_column) = place(r.start_line, r.start_column);
    std::tie(m.end_line, m.end_column) = place(r.end_line, r.end_column);
    return m;
}

}  // namespace

SyntheticRiver make_messy_river(std::uint32_t seed)
{
    Draw draw(seed ^ 0x85ebca6bu);
    // Drawn in its own statement, since the order in which a call's arguments are evaluated is not
    // fixed and the mirror is drawn inside the call below.
    const int quarter_turns = draw.below(4);
    SyntheticRiver r = turned(make_rough_river(seed), quarter_turns, draw.chance(50));
    const int lines = r.mask.lines(), columns = r.mask.columns();
    if (draw.chance(30)) {
        const int side = draw.below(4);
        // The length can exceed the chosen border when the raster is not square; the bounds check
        // below cuts off the rest.
        const int length = 1 + draw.below(std::max(lines, columns));
        for (int k = 0; k < length; ++k) {
            const int i = side == 0 ? 0 : side == 1 ? lines - 1 : k;
            const int j = side == 2 ? 0 : side == 3 ? columns - 1 : k;
            if (i < lines && j < columns)
                r.mask(i, j) = r.centerline(i, j) = 1;
        }
    }
    // Values 3 to 5 leave the start alone, so about half the rivers keep it. The end is never
    // moved.
    const int move = draw.below(6);
    if (move == 0) {
        r.start_line = draw.chance(50) ? 0 : lines - 1;
        r.start_column = draw.chance(50) ? 0 : columns - 1;
    } else if (move == 1) {
        std::vector<std::pair<int, int>> centerline;
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < columns; ++j)
                if (r.centerline(i, j) == 1)
                    centerline.emplace_back(i, j);
        // below divides by its argument, so the list must not be empty; make_rough_river paints at
        // least its start pixel, and turning keeps it.
        const auto pick = static_cast<std::size_t>(draw.below(static_cast<int>(centerline.size())));
        std::tie(r.start_line, r.start_column) = centerline[pick];
    } else if (move == 2) {
        r.start_line = draw.below(lines);
        r.start_column = draw.below(columns);
    }
    return r;
}

// draw_ must stay declared before centre_, which draws its phases from it. The margin and the
// first draws match make_river's, so equal sizes, half width and seed give the same centerline.
LongRiver::LongRiver(int lines, int columns, int half_width, std::uint32_t seed)
    : lines_(lines), columns_(columns), half_width_(half_width), draw_(seed),
      centre_(lines, columns, 2 * half_width + 4, draw_)
{
}

std::pair<int, int> LongRiver::lines_over(int first_column, int column_count) const
{
    int first = lines_, last = -1;
    for (int j = first_column; j < first_column + column_count; ++j) {
        first = std::min(first, centre_(j) - half_width_);
        last = std::max(last, centre_(j) + half_width_);
    }
    return {std::max(first, 0), std::min(last, lines_ - 1)};
}

// Each call depends only on its arguments and the fixed curve, so windows can be made in any
// order. stride must be at least column_count, and bytes between the end of a line and the next
// stride are left untouched.
void LongRiver::window(int first_line, int line_count, int first_column, int column_count, std::size_t stride,
                       unsigned char* mask, unsigned char* centerline) const
{
    for (int i = 0; i < line_count; ++i) {
        std::fill_n(mask + static_cast<std::size_t>(i) * stride, column_count, static_cast<unsigned char>(0));
        std::fill_n(centerline + static_cast<std::size_t>(i) * stride, column_count, static_cast<unsigned char>(0));
    }
    for (int j = first_column; j < first_column + column_count; ++j) {
        const int middle = centre_(j);
        const auto at = [&](int line) {
            return static_cast<std::size_t>(line - first_line) * stride + static_cast<std::size_t>(j - first_column);
        };
        for (int line = std::max(first_line, middle - half_width_);
             line <= std::min(first_line + line_count - 1, middle + half_width_); ++line)
            mask[at(line)] = 1;
        // The middle can lie outside a window that still holds part of the channel, so it needs
        // its own check.
        if (middle >= first_line && middle < first_line + line_count)
            centerline[at(middle)] = 1;
    }
}

}  // namespace talvane::test
