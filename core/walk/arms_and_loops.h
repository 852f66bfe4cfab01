// Side arms and loops: where two branches of the shortest-path tree meet, the channel between the
// places they leave the network is one arm around an island; an island inside a branch makes a
// loop from the fork where the branch splits around it.
#ifndef TALVANE_CORE_ARMS_AND_LOOPS_H
#define TALVANE_CORE_ARMS_AND_LOOPS_H

#include <functional>
#include <vector>

#include "centerline_index.h"
#include "shortest_paths.h"

namespace talvane::network {

// A side arm: its pixels from one end to the other, both ends already part of the network
// before it, with each one's distance along the arm from the first.
struct ArmPath {
    std::vector<int> pixels;
    std::vector<double> along;
    int meets_from = none;  // where its two branches meet
    int meets_to = none;
    double meets_width = 0.0;
};

// The tree of branches hanging from the route: parent and along_branch (the distance along the
// branch from its junction) for every pixel, junction the route pixel a branch pixel hangs from
// (none on the route and where nothing is reached).
struct BranchTree {
    const CenterlineIndex& index;
    const Adjacency& steps;
    const Tree& tree;
    const std::vector<int>& parent;
    const std::vector<double>& along_branch;
    const std::vector<int>& junction;
};

// Two branches from different junctions close a loop where they meet: at two 8-neighbours, or
// across a gap of at most max_gap from a dead end of one to the dead end nearest it, when that
// one is the other's. The longest loops come first, so that an arm of an arm joins the arm; each
// becomes one arm running, over the branches' pixels, from the place where one branch reaches the
// route or an arm found before it to the place where the other does. joined marks the route's
// pixels, and gains the arms'; a branch that meets an arm taken before is an arm up to it. Every
// pixel joins at most one arm.
// check_stop: asked in the search across gaps; what it throws stops it.
std::vector<ArmPath> find_arms(const BranchTree& branches, double max_gap, std::vector<bool>& joined,
                               const std::function<void()>& check_stop = {});

// A loop around an island inside a branch, met at one place only: two pixels of one branch that
// neighbour each other, neither lying on the way to the other. Its sides run from their fork,
// the two pixels' common ancestor, to each of them. The longest loops come first; each runs along
// a side no gauge lies beyond (gauge_beyond tells whether one lies in the subtree a pixel roots),
// and every pixel joins at most one loop. joined: the route's pixels and the arms'.
std::vector<ArmPath> find_loops_in_branches(const BranchTree& branches, int start, const std::vector<bool>& joined,
                                            const std::function<bool(int)>& gauge_beyond);

}  // namespace talvane::network

#endif
