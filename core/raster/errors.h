// The faults the core reports, one type for each kind; every message names the file or the value.
#ifndef TALVANE_CORE_ERRORS_H
#define TALVANE_CORE_ERRORS_H

#include <stdexcept>

namespace talvane {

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
