// The fill on many random small rasters: its result is that of an independent breadth-first
// layering, does not change when the raster is mirrored, and every filled pixel is the truncated
// mean of the neighbours known after the pass before its own.
#include "fill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fill_case.h"
#include "random_draw.h"

namespace talvane {
namespace {

using test::Draw;
using test::FillCase;

FillCase random_case(std::uint32_t seed)
{
    Draw d(seed);
    const int lines = 1 + d.below(12);
    const int columns = 1 + d.below(12);
    const int river_percent = 30 + d.below(70);
    Raster<unsigned char> mask(lines, columns);
    Raster<unsigned char> centerline(lines, columns);
    for (unsigned char& m : mask.cells())
        m = d.chance(river_percent) ? 1 : (d.chance(10) ? 255 : 0);
    for (unsigned char& s : centerline.cells())
        s = d.chance(12) ? 1 : (d.chance(3) ? 2 : 0);
    FillCase c(mask, centerline);
    for (std::size_t p = 0; p < c.altitude.cells().size(); ++p) {
        // Some centerline pixels the walk never reached, now and then a walked start off the centerline.
        const bool walked = c.centerline.cells()[p] == 1 ? d.chance(85) : d.chance(2);
        if (walked)
            c.altitude.cells()[p] = d.below(2000001) - 1000000;
    }
    return c;
}

struct Reference {
    std::vector<int> altitude;
    int passes = 1;
};

// Breadth-first layers from the known pixels over scanned river pixels; each pixel of layer k
// takes the integer quotient, toward zero, of the sum of its neighbours in layer k - 1.
Reference layered_fill(const FillCase& c)
{
    const int lines = c.mask.lines();
    const int columns = c.mask.columns();
    const auto at = [&](int i, int j) { return static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j); };
    Reference ref{c.altitude.cells(), 1};
    std::vector<int> layer(ref.altitude.size(), -1);
    std::vector<std::pair<int, int>> frontier;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j)
            if (c.centerline(i, j) == 1 && c.altitude(i, j) != no_value) {
                layer[at(i, j)] = 0;
                frontier.push_back({i, j});
            }
    for (int k = 1; !frontier.empty(); ++k) {
        std::vector<std::pair<int, int>> next;
        for (const auto& [fi, fj] : frontier)
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    const int i = fi + di;
                    const int j = fj + dj;
                    const bool scanned = i >= 1 && i < lines - 1 && j >= 1 && j < columns - 1;
                    if (scanned && c.mask(i, j) == 1 && layer[at(i, j)] == -1) {
                        layer[at(i, j)] = k;
                        next.push_back({i, j});
                    }
                }
        for (const auto& [i, j] : next) {
            long long sum = 0;
            long long count = 0;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj)
                    if ((di != 0 || dj != 0) && layer[at(i + di, j + dj)] == k - 1) {
                        sum += ref.altitude[at(i + di, j + dj)];
                        ++count;
                    }
            ref.altitude[at(i, j)] = static_cast<int>(sum / count);
        }
        if (!next.empty())
            ref.passes = k + 1;
        frontier = std::move(next);
    }
    return ref;
}

// The same case seen in a mirror: columns reversed, or lines reversed.
FillCase mirrored(const FillCase& c, bool columns_reversed)
{
    const int lines = c.mask.lines();
    const int columns = c.mask.columns();
    const auto source = [&](int i, int j) {
        return columns_reversed ? std::pair{i, columns - 1 - j} : std::pair{lines - 1 - i, j};
    };
    Raster<unsigned char> mask(lines, columns);
    Raster<unsigned char> centerline(lines, columns);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const auto [si, sj] = source(i, j);
            mask(i, j) = c.mask(si, sj);
            centerline(i, j) = c.centerline(si, sj);
        }
    FillCase m(mask, centerline);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const auto [si, sj] = source(i, j);
            m.altitude(i, j) = c.altitude(si, sj);
        }
    return m;
}

// Remembers in which pass each pixel was filled.
struct PassRecorder : FillTrace {
    int pass = 0;
    std::map<std::pair<int, int>, int> filled_in;
    void pass_started(int) override { ++pass; }
    void mean_stored(int i, int j, double, int) override { filled_in[{i, j}] = pass; }
};

TEST(FillProperty, AgreesWithLayersMirrorsAndItsOwnPasses)
{
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
        const FillCase original = random_case(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << original.mask.lines() << "x"
                                        << original.mask.columns());
        const Reference ref = layered_fill(original);

        FillCase c = original;
        PassRecorder passes;
        ASSERT_EQ(c.run(passes), ref.passes);
        ASSERT_EQ(c.altitude.cells(), ref.altitude);

        // Every filled pixel from exactly the neighbours known when its pass began.
        for (const auto& [pixel, pass] : passes.filled_in) {
            const auto [i, j] = pixel;
            long long sum = 0;
            long long count = 0;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    if (di == 0 && dj == 0)
                        continue;
                    const int ni = i + di;
                    const int nj = j + dj;
                    const auto found = passes.filled_in.find({ni, nj});
                    const bool known_at_start = original.centerline(ni, nj) == 1 && original.altitude(ni, nj) != no_value;
                    if (known_at_start || (found != passes.filled_in.end() && found->second < pass)) {
                        sum += c.altitude(ni, nj);
                        ++count;
                    }
                }
            ASSERT_GT(count, 0) << "pixel " << i << "," << j;
            ASSERT_EQ(c.altitude(i, j), sum / count) << "pixel " << i << "," << j;
        }

        for (const bool columns_reversed : {true, false}) {
            FillCase m = mirrored(original, columns_reversed);
            m.run();
            FillCase expected = mirrored(c, columns_reversed);
            ASSERT_EQ(m.altitude.cells(), expected.altitude.cells()) << (columns_reversed ? "columns" : "lines") << " reversed";
        }
    }
}

}  // namespace
}  // namespace talvane
