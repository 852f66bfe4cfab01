// Paths compared as files.
#include "path_clash.h"

#include <filesystem>

namespace talvane {

namespace {

namespace fs = std::filesystem;

// Where a path leads: its links followed as far as they go, a link to a file not yet there
// included, then made absolute and normal.
fs::path destination(const std::string& path)
{
    std::error_code error;
    fs::path at(path);
    for (int links = 0; links < 40 && fs::is_symlink(at, error); ++links) {
        const fs::path target = fs::read_symlink(at, error);
        if (error)
            break;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    const fs::path absolute = fs::absolute(at, error).lexically_normal();
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute : resolved;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    return destination(a) == destination(b);
}

std::optional<PathClash> find_path_clash(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs)
{
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (same_file(outputs[k], inputs[i]))
                return PathClash{k, i, false};
        for (std::size_t l = k + 1; l < outputs.size(); ++l)
            if (same_file(outputs[k], outputs[l]))
                return PathClash{k, l, true};
    }
    return std::nullopt;
}

}  // namespace talvane
