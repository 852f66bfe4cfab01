// Paths compared as files.
#include "path_clash.h"

#include <filesystem>

namespace talvane {

// Finds the first output that names the same file as an input or a later output, asking the file
// system before comparing the paths as text.
bool same_file(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    // Paths not yet on disk land here: "x/../y" and "y" still match, but symbolic links are not
    // followed.
    return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

std::optional<PathClash> find_path_clash(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs)
{
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (same_file(outputs[k], inputs[i]))
                return PathClash{k, i, false};
        // Starting past k keeps an output from clashing with itself.
        for (std::size_t l = k + 1; l < outputs.size(); ++l)
            if (same_file(outputs[k], outputs[l]))
                return PathClash{k, l, true};
    }
    return std::nullopt;
}

}  // namespace talvane
