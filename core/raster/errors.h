// The faults the core reports, one type for each kind; every message names the file or the value.
#ifndef TALVANE_CORE_ERRORS_H
#define TALVANE_CORE_ERRORS_H

#include <stdexcept>
#include <string>

namespace talvane {

// message with every mention of a file written under a temporary name given the name the user
// knows: a library's reason names the file it was handed.
inline std::string named_as_shown(std::string message, const std::string& temporary, const std::string& shown)
{
    if (temporary.empty())
        return message;
    for (std::size_t at = 0; (at = message.find(temporary, at)) != std::string::npos; at += shown.size())
        message.replace(at, temporary.size(), shown);
    return message;
}

// A file could not be opened, read or written.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input that can be read but not used: a descriptor that gives no size, a raster too large or
// too small, a centerline that cannot be walked, a value out of range.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The machine cannot hold what a run needs.
class MemoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace talvane

#endif
