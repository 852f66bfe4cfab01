// The shortest paths over a centerline's 8-neighbour steps and bridged gaps, the tree they make,
// and the staircase corners a shortest path cuts taken back into the line.
#ifndef TALVANE_CORE_SHORTEST_PATHS_H
#define TALVANE_CORE_SHORTEST_PATHS_H

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "centerline_index.h"
#include "gap_joins.h"

namespace talvane::network {

struct ShortestPaths {
    std::vector<double> distance;  // not_reached where no path leads
    std::vector<int> parent;       // none at a source and where no path leads
};

// Distances from the nearest of the sources, each at 0. Ties go to the path found first, the
// queue taking the nearest pixel first and, of pixels as near, the first in raster order.
// check_stop: asked every so many pixels taken from the queue; what it throws stops the search.
// progress: told as often the share of the centerline's pixels whose distance is settled.
ShortestPaths shortest_paths(const CenterlineIndex& index, const Adjacency& steps, GapJoins& gaps,
                             std::span<const int> sources, const std::function<void()>& check_stop = {},
                             const std::function<void(double)>& progress = {});

// The path from start to end, both included. Precondition: end is reached from start.
std::vector<int> route_of(const ShortestPaths& paths, int start, int end);

// The tree of shortest paths, children listed by index.
struct Tree {
    Adjacency children;
    std::vector<int> order;  // every reached pixel after its parent, the start first
};

Tree build_tree(const ShortestPaths& paths, int start);

// The nearest common ancestor in the tree of each pair of pixels.
std::vector<int> common_ancestors(const Tree& tree, int start, std::span<const std::pair<int, int>> pairs);

// A staircase's corner: a centerline pixel one straight step from both ends of a diagonal step,
// which the shortest path cuts. The corner goes into that step, half way along it, so the line
// runs through it. On the route, every diagonal step takes in its corner; on_route and distance
// gain the corners. Returns how many were taken in.
int take_in_route_corners(const CenterlineIndex& index, std::vector<int>& route, std::vector<double>& distance,
                          std::vector<bool>& on_route);

// On a branch, a corner is a leaf beside a diagonal step of the branch. Taking it in may leave
// its parent a leaf, itself the corner of another step. Returns how many were taken in.
int take_in_branch_corners(const CenterlineIndex& index, ShortestPaths& branches, const std::vector<bool>& on_route);

}  // namespace talvane::network

#endif
