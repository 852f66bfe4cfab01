#include "unfollowed_branches.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace talvane {

namespace {

// Per pixel, in the bank distances' own cells: the steps left to the channel's reach where it
// reaches (0 and up); beyond it, a river pixel not yet taken into a branch, then one in the branch
// being looked at, then one whose distance from the channel is known. Whole numbers, exact as
// floats.
using Reaches = Raster<float>;
constexpr float beyond = -1.0f, in_branch = -2.0f, measured = -3.0f, land = -4.0f;

int reach_of(float bank_distance)
{
    return static_cast<int>(std::min(2.0f * bank_distance + 2.0f, 1e6f));
}

// Every river pixel's reach, spread from the centerline's pixels a step at a time, the farthest
// reaching first, so that each pixel is taken at its greatest. The bank distances become the
// reaches.
void spread_reach(Grid<const unsigned char> river, Reaches& reach, Grid<const unsigned char> centerline)
{
    std::vector<std::vector<LineColumn>> by_reach;
    for (int i = 0; i < river.lines; ++i)
        for (int j = 0; j < river.columns; ++j) {
            if (river(i, j) == 0) {
                reach(i, j) = land;
                continue;
            }
            if (centerline(i, j) == 1) {
                const auto r = static_cast<std::size_t>(reach_of(reach(i, j)));
                if (r >= by_reach.size())
                    by_reach.resize(r + 1);
                by_reach[r].push_back({i, j});
            }
            reach(i, j) = beyond;
        }
    for (auto r = static_cast<int>(by_reach.size()) - 1; r >= 0; --r) {
        std::vector<LineColumn> level = std::move(by_reach[static_cast<std::size_t>(r)]);
        for (const LineColumn p : level) {
            if (reach(p.line, p.column) >= static_cast<float>(r))
                continue;  // taken at a greater reach already
            reach(p.line, p.column) = static_cast<float>(r);
            if (r == 0)
                continue;
            for (const Neighbour& n : neighbours) {
                const int i = p.line + n.line_offset, j = p.column + n.column_offset;
                if (reach.view().contains(i, j) && reach(i, j) != land && reach(i, j) < static_cast<float>(r - 1))
                    by_reach[static_cast<std::size_t>(r - 1)].push_back({i, j});
            }
        }
    }
}

template <class Visit>
void for_each_neighbour(const Reaches& reach, LineColumn p, Visit visit)
{
    for (const Neighbour& n : neighbours) {
        const int i = p.line + n.line_offset, j = p.column + n.column_offset;
        if (reach.view().contains(i, j))
            visit(LineColumn{i, j});
    }
}

// The piece of the river beyond the channel that holds seed, marked in_branch.
std::vector<LineColumn> branch_from(Reaches& reach, LineColumn seed)
{
    std::vector<LineColumn> branch{seed};
    reach(seed.line, seed.column) = in_branch;
    for (std::size_t k = 0; k < branch.size(); ++k)
        for_each_neighbour(reach, branch[k], [&](LineColumn q) {
            if (reach(q.line, q.column) == beyond) {
                reach(q.line, q.column) = in_branch;
                branch.push_back(q);
            }
        });
    return branch;
}

// Whether a channel pixel of one of the ends' cross-sections touches p: the river beyond an end.
// end_reaches: each end's reach.
bool beyond_an_end(LineColumn p, std::span<const LineColumn> ends, const std::vector<int>& end_reaches)
{
    for (std::size_t k = 0; k < ends.size(); ++k)
        if (std::max(std::abs(p.line - ends[k].line), std::abs(p.column - ends[k].column)) <= end_reaches[k] + 1)
            return true;
    return false;
}

}  // namespace

std::vector<UnfollowedBranch> unfollowed_branches(Grid<const unsigned char> river, Raster<float> bank_distance,
                                                  Grid<const unsigned char> centerline,
                                                  std::span<const LineColumn> ends)
{
    std::vector<int> end_reaches;
    for (const LineColumn end : ends)
        end_reaches.push_back(reach_of(bank_distance(end.line, end.column)));
    Reaches& reach = bank_distance;
    spread_reach(river, reach, centerline);
    std::vector<UnfollowedBranch> branches;
    for (int i = 0; i < river.lines; ++i)
        for (int j = 0; j < river.columns; ++j) {
            if (reach(i, j) != beyond)
                continue;
            const std::vector<LineColumn> branch = branch_from(reach, {i, j});
            // Its pixels beside the channel, from which its length is counted step by step.
            std::vector<LineColumn> front;
            for (const LineColumn p : branch) {
                bool beside = false;
                for_each_neighbour(reach, p, [&](LineColumn q) { beside = beside || reach(q.line, q.column) >= 0.0f; });
                if (beside)
                    front.push_back(p);
            }
            if (front.empty())
                continue;
            double line_sum = 0.0, column_sum = 0.0;
            for (const LineColumn p : front) {
                line_sum += p.line;
                column_sum += p.column;
            }
            const double middle_line = line_sum / static_cast<double>(front.size());
            const double middle_column = column_sum / static_cast<double>(front.size());
            const LineColumn leaves = *std::min_element(front.begin(), front.end(), [&](LineColumn a, LineColumn b) {
                return std::hypot(a.line - middle_line, a.column - middle_column) <
                       std::hypot(b.line - middle_line, b.column - middle_column);
            });
            int length = 0;
            for (const LineColumn p : front)
                reach(p.line, p.column) = measured;
            for (std::vector<LineColumn> next; !front.empty(); front = std::move(next), next.clear()) {
                ++length;
                for (const LineColumn p : front)
                    for_each_neighbour(reach, p, [&](LineColumn q) {
                        if (reach(q.line, q.column) == in_branch) {
                            reach(q.line, q.column) = measured;
                            next.push_back(q);
                        }
                    });
            }
            if (!beyond_an_end(leaves, ends, end_reaches))
                branches.push_back({leaves, static_cast<std::int64_t>(branch.size()), length});
        }
    std::sort(branches.begin(), branches.end(),
              [](const UnfollowedBranch& a, const UnfollowedBranch& b) { return a.pixels > b.pixels; });
    return branches;
}

}  // namespace talvane
