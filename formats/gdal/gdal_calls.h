// GDAL registered once, and its messages caught around the calls that may fail, so that a failure
// reaches the user once, inside this program's own message naming the file.
#ifndef TALVANE_FORMATS_GDAL_CALLS_H
#define TALVANE_FORMATS_GDAL_CALLS_H

#include <string>
#include <vector>

#include <cpl_error.h>
#include <gdal_priv.h>

#include "georeference.h"

class OGRSpatialReference;

namespace talvane::gdal {

// Lines per strip for a file in blocks of block_lines: whole blocks, about a megabyte of pixels
// or more, at most the raster's lines and at least 1.
int strip_lines_for_blocks(int block_lines, int lines, int columns, int bytes_per_pixel);

// How many threads GDAL decodes and compresses blocks on, as its options take it: "ALL_CPUS", or
// under a limit of the address space (ulimit -v) as many as a quarter of it holds, each counted
// with its stack and its memory arena. GDAL's pool of threads waits for ever on a thread it could
// not start, or crashes for want of memory to say so.
const std::string& gdal_thread_count();

// The coordinate system as the WKT a Georeference keeps; empty when it cannot be written so.
std::string wkt_of(const OGRSpatialReference& crs);

// Registers every driver the first time it is called; safe from any thread.
void register_drivers();

// A raster opened for reading, its blocks decompressed on every core (or, not decoded_on_every_core,
// on the reading thread) unless the user chose otherwise; null when GDAL cannot open it (its
// message left for CaughtErrors).
GDALDatasetUniquePtr open_dataset(const std::string& path, bool decoded_on_every_core = true);
// Its size, geotransform and coordinate system.
Georeference georeference_of(GDALDataset& dataset);

// While it lives, GDAL's failures on this thread are kept instead of printed; its warnings are
// kept for the run to tell (Formats::take_warnings), each after "'about': " when about is given.
class CaughtErrors {
public:
    CaughtErrors();
    explicit CaughtErrors(std::string about);
    ~CaughtErrors();
    CaughtErrors(const CaughtErrors&) = delete;
    CaughtErrors& operator=(const CaughtErrors&) = delete;

    bool any() const;
    // GDAL's messages joined, or fallback when GDAL gave none.
    std::string text(const std::string& fallback = "GDAL gave no reason") const;
    // Throws FileError(what + ": " + text()) when failed or GDAL reported a failure.
    void throw_if(bool failed, const std::string& what) const;

private:
    friend class GdalThreadErrors;
    static void CPL_STDCALL keep(CPLErr level, CPLErrorNum number, const char* message);
    void add(const char* message) const;
    std::string about_;
    mutable std::vector<std::string> messages_;  // also added to by GDAL's threads (GdalThreadErrors)
};

// While it lives, the failures that GDAL's own threads report (the blocks of a compressed file
// decoded on its thread pool), which no handler of theirs catches and GDAL would print, are kept in
// errors too. Around a call that may hand work to those threads, inside errors' life.
class GdalThreadErrors {
public:
    explicit GdalThreadErrors(const CaughtErrors& errors);
    ~GdalThreadErrors();
    GdalThreadErrors(const GdalThreadErrors&) = delete;
    GdalThreadErrors& operator=(const GdalThreadErrors&) = delete;

    // GDAL's handler, put in place by register_drivers, for a thread that pushed none of its own:
    // a failure goes to the catchers lent; anything else to the handler that was there before, a
    // host program's, or, where there was none but GDAL's own printer, to the warnings kept.
    static void CPL_STDCALL handle_unhandled(CPLErr level, CPLErrorNum number, const char* message);

private:
    const CaughtErrors& errors_;
};

// While it lives, GDAL's warnings on this thread are not printed, for work whose outcome alone
// matters (a trial write that the real one repeats).
class QuietWarnings {
public:
    QuietWarnings();
    ~QuietWarnings();
    QuietWarnings(const QuietWarnings&) = delete;
    QuietWarnings& operator=(const QuietWarnings&) = delete;
};

}  // namespace talvane::gdal

#endif
