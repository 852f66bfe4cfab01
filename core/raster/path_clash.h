// Whether a program's outputs would land on its inputs or on each other: paths compared as the
// files they name, so that another spelling, a link or a second name of one file is caught.
#ifndef TALVANE_CORE_PATH_CLASH_H
#define TALVANE_CORE_PATH_CLASH_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace talvane {

// Whether the two paths name one file: one file on disk, whatever links lead to it, or, where
// either is not there yet, the same place once links are followed as far as they go.
bool same_file(const std::string& a, const std::string& b);

struct PathClash {
    std::size_t output;    // index in the outputs
    std::size_t other;     // index in the inputs, or in the outputs
    bool other_is_output;
};

// The first output, in order, that names the file of an input or of a later output; for each
// output the inputs are compared first. Nothing when all are apart.
std::optional<PathClash> find_path_clash(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs);

}  // namespace talvane

#endif
