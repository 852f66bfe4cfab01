#include "gdal_calls.h"

#include "errors.h"
#include "gdal_module.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_spatialref.h>

namespace talvane::gdal {

int strip_lines_for_blocks(int block_lines, int lines, int columns, int bytes_per_pixel)
{
    const std::int64_t block = std::clamp(block_lines, 1, std::max(1, lines));
    const std::int64_t block_bytes = block * std::max(1, columns) * bytes_per_pixel;
    // Blocks of 16 lines by 10000 one-byte columns take 160000 bytes; 6 fit in 1048576, giving
    // strips of 96 lines.
    const std::int64_t blocks = std::max<std::int64_t>(1, (std::int64_t{1} << 20) / block_bytes);
    return static_cast<int>(std::min<std::int64_t>(std::max(1, lines), block * blocks));
}

const std::string& gdal_thread_count()
{
    static const std::string count = [] {
        rlimit address_space{}, stack{};
        if (::getrlimit(RLIMIT_AS, &address_space) != 0 || address_space.rlim_cur == RLIM_INFINITY)
            return std::string("ALL_CPUS");
        const rlim_t stack_bytes =
            ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY ? stack.rlim_cur : 8 << 20;
        constexpr rlim_t arena_bytes = 64 << 20;  // what the allocator reserves for a thread's own arena
        const rlim_t fit = address_space.rlim_cur / 4 / (stack_bytes + arena_bytes);
        const rlim_t cores = std::max(1U, std::thread::hardware_concurrency());
        return std::to_string(std::clamp<rlim_t>(fit, 1, cores));
    }();
    return count;
}

std::string wkt_of(const OGRSpatialReference& crs)
{
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
    std::string text;
    if (crs.exportToWkt(&wkt, options) == OGRERR_NONE && wkt != nullptr)
        text = wkt;
    CPLFree(wkt);
    return text;
}

namespace {

// A count, not a flag, so that an inner scope's end leaves the outer one quiet.
thread_local int quiet_scopes = 0;

// The catchers that GdalThreadErrors lends to GDAL's threads, and every catcher's messages, which
// those threads add to while the catcher's own thread may.
std::mutex errors_mutex;
std::vector<const CaughtErrors*> catchers_for_gdal_threads;
CPLErrorHandler handler_before = CPLDefaultErrorHandler;
std::vector<std::string> warnings_kept;

void keep_warning(const std::string& about, const char* message)
{
    const std::lock_guard lock(errors_mutex);
    warnings_kept.push_back((about.empty() ? "" : "'" + about + "': ") + "GDAL: " + message);
}

}  // namespace

void register_drivers()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        GDALAllRegister();
        // Kept for the handler that was there (a host program's), with its data.
        handler_before = CPLSetErrorHandlerEx(&GdalThreadErrors::handle_unhandled, CPLGetErrorHandlerUserData());
        if (handler_before == nullptr)
            handler_before = CPLDefaultErrorHandler;
    });
}

QuietWarnings::QuietWarnings()
{
    ++quiet_scopes;
}

QuietWarnings::~QuietWarnings()
{
    --quiet_scopes;
}

CaughtErrors::CaughtErrors()
{
    CPLPushErrorHandlerEx(&CaughtErrors::keep, this);
}

CaughtErrors::CaughtErrors(std::string about) : about_(std::move(about))
{
    CPLPushErrorHandlerEx(&CaughtErrors::keep, this);
}

CaughtErrors::~CaughtErrors()
{
    CPLPopErrorHandler();
}

void CPL_STDCALL CaughtErrors::keep(CPLErr level, CPLErrorNum, const char* message)
{
    const auto& errors = *static_cast<const CaughtErrors*>(CPLGetErrorHandlerUserData());
    if (level == CE_Failure || level == CE_Fatal)
        errors.add(message);
    else if (level == CE_Warning && quiet_scopes == 0)
        keep_warning(errors.about_, message);
}

void CaughtErrors::add(const char* message) const
{
    const std::lock_guard lock(errors_mutex);
    messages_.emplace_back(message);
}

bool CaughtErrors::any() const
{
    const std::lock_guard lock(errors_mutex);
    return !messages_.empty();
}

void CPL_STDCALL GdalThreadErrors::handle_unhandled(CPLErr level, CPLErrorNum number, const char* message)
{
    if (level == CE_Failure) {
        const std::lock_guard lock(errors_mutex);
        if (!catchers_for_gdal_threads.empty()) {
            for (const CaughtErrors* errors : catchers_for_gdal_threads)
                errors->messages_.emplace_back(message);
            return;
        }
    }
    if (handler_before == CPLDefaultErrorHandler && (level == CE_Warning || level == CE_Failure)) {
        keep_warning({}, message);
        return;
    }
    handler_before(level, number, message);
}

std::vector<std::string> Formats::take_warnings() const
{
    const std::lock_guard lock(errors_mutex);
    return std::exchange(warnings_kept, {});
}

GdalThreadErrors::GdalThreadErrors(const CaughtErrors& errors) : errors_(errors)
{
    register_drivers();  // the handler of GDAL's threads is in place
    const std::lock_guard lock(errors_mutex);
    catchers_for_gdal_threads.push_back(&errors_);
}

GdalThreadErrors::~GdalThreadErrors()
{
    const std::lock_guard lock(errors_mutex);
    const auto lent = std::find(catchers_for_gdal_threads.rbegin(), catchers_for_gdal_threads.rend(), &errors_);
    if (lent != catchers_for_gdal_threads.rend())
        catchers_for_gdal_threads.erase(std::next(lent).base());
}

std::string CaughtErrors::text(const std::string& fallback) const
{
    const std::lock_guard lock(errors_mutex);
    if (messages_.empty())
        return fallback;
    std::string joined = messages_.front();
    for (std::size_t k = 1; k < messages_.size(); ++k)
        joined += "; " + messages_[k];
    return joined;
}

void CaughtErrors::throw_if(bool failed, const std::string& what) const
{
    if (failed || any())
        throw FileError(what + ": " + text());
}

}  // namespace talvane::gdal
