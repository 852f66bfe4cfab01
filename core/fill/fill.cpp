// The pass-by-pass fill of the river mask and its printed trace.
#include "fill.h"

#include <cmath>

namespace talvane {

namespace {

template <class T, class Source>
void copy_into(Grid<T> target, Source source)
{
    for (int i = 0; i < target.lines; ++i)
        for (int j = 0; j < target.columns; ++j)
            target(i, j) = source(i, j);
}

}  // namespace

int propagate_means(const FillRasters& r, FillTrace& trace)
{
    // Known at the start: the centerline pixels the walk valued. One it never reached holds no
    // altitude and must not enter a mean.
    const auto start_flag = [&](int i, int j) {
        // Marks, where given, decide alone and altitude is not looked at. An unvalued centerline
        // pixel starts at 0, so the passes can fill it like any other river pixel.
        const unsigned char flag = r.centerline(i, j);
        const bool valued = r.walk_marks.empty() ? r.altitude(i, j) != no_value : r.walk_marks(i, j) == 255;
        return flag == 1 && !valued ? static_cast<unsigned char>(0) : flag;
    };
    // The marks are read before known is written, as they may lie in it.
    copy_into(r.known_prov, start_flag);
    copy_into(r.known, r.known_prov);
    // Both altitude rasters start equal, so the first pass, which copies altitude_prov back on
    // known pixels, leaves the walk's values as they were.
    copy_into(r.altitude_prov, r.altitude);
    trace.fill_started();

    int passes = 0;
    int filled = 500;
    while (filled > 0) {
        // The last pass, which fills nothing, is counted too: three river pixels in a row leading
        // away from one known pixel take 4 passes.
        ++passes;
        trace.pass_started(filled);
        filled = 0;
        // Commits the means of the pass before. The loop ends only after a pass that stored none,
        // so no mean is left uncommitted.
        for (int i = 0; i < r.known.lines; ++i)
            for (int j = 0; j < r.known.columns; ++j)
                if (r.known_prov(i, j) == 1) {
                    r.known(i, j) = 1;
                    r.altitude(i, j) = r.altitude_prov(i, j);
                }
        // Read committed values only, so no result depends on the scan order.
        for (int i = 1; i < r.mask.lines - 1; ++i)
            for (int j = 1; j < r.mask.columns - 1; ++j) {
                trace.pixel_examined(i, j, r.mask(i, j), r.known(i, j));
                if (r.mask(i, j) != 1 || r.known(i, j) == 1)
                    continue;
                trace.unknown_river_pixel();
                int count = 0;
                double sum_cm = 0.0;
                for (std::size_t order = 0; order < neighbours.size(); ++order) {
                    // i and j stay one pixel inside the raster's border, so no offset leaves it; a
                    // known border pixel still counts here.
                    const int ni = i + neighbours[order].line_offset;
                    const int nj = j + neighbours[order].column_offset;
                    if (r.known(ni, nj) != 1)
                        continue;
                    ++count;
                    sum_cm += r.altitude(ni, nj);
                    trace.neighbour_counted(static_cast<int>(order) + 1, count, sum_cm);
                }
                // Nothing known beside it yet: a later pass tries again, and a pixel cut off from
                // the centerline keeps its altitude.
                if (count == 0)
                    continue;
                const double mean_cm = sum_cm / count;
                // Truncation goes toward zero: neighbours 101, 102 and 102 give 101.67 and store
                // 101, while their negatives store -101.
                r.altitude_prov(i, j) = static_cast<int>(std::trunc(mean_cm));
                r.known_prov(i, j) = 1;
                ++filled;
                trace.mean_stored(i, j, mean_cm, filled);
            }
    }
    return passes;
}

int propagate_means(const FillRasters& r)
{
    FillTrace quiet;
    return propagate_means(r, quiet);
}

void PrintedFillTrace::fill_started()
{
    std::fputs("\n\n", out_);
}

void PrintedFillTrace::pass_started(int filled_last_pass)
{
    std::fprintf(out_, "\n modif = %d ", filled_last_pass);
}

void PrintedFillTrace::pixel_examined(int i, int j, int mask, int known)
{
    std::fprintf(out_, "\n mask[%d][%d]=%d tab_soul[%d][%d]=%d ", i, j, mask, i, j, known);
}

void PrintedFillTrace::unknown_river_pixel()
{
    std::fputs("\n OK mask = 1 y soul != 1", out_);
    pause_();
}

void PrintedFillTrace::neighbour_counted(int order, int count, double sum_cm)
{
    static constexpr const char* lines[] = {"\n OK i-1 j+1 ico %d alti %.0f ", "\n OK i j+1 ico %d alti %.0f ",
                                            "\n OK i+1 j+1 ico %d alti %.0f "};
    // Only the neighbours in column j+1 are printed, orders 3 to 5, so order 4 picks lines[1]; the
    // others cause no pause either.
    if (order < 3 || order > 5)
        return;
    std::fprintf(out_, lines[order - 3], count, sum_cm);
    pause_();
}

void PrintedFillTrace::mean_stored(int i, int j, double mean_cm, int filled_so_far)
{
    // Shows the mean before truncation, so it can differ from the altitude stored.
    std::fprintf(out_, "\n promedio en %d %d = %lf promed = %lf ", i, j, mean_cm, mean_cm);
    pause_();
    std::fprintf(out_, "\n modif = %d ", filled_so_far);
    pause_();
}

}  // namespace talvane
