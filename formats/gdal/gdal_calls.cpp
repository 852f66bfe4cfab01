#include "gdal_calls.h"

#include "errors.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_spatialref.h>

namespace talvane::gdal {

int strip_lines_for_blocks(int block_lines, int lines, int columns, int bytes_per_pixel)
{
    const std::int64_t block = std::clamp(block_lines, 1, std::max(1, lines));
    const std::int64_t block_bytes = block * std::max(1, columns) * bytes_per_pixel;
    const std::int64_t blocks = std::max<std::int64_t>(1, (std::int64_t{1} << 20) / block_bytes);
    return static_cast<int>(std::min<std::int64_t>(std::max(1, lines), block * blocks));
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

void register_drivers()
{
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
}

namespace {

thread_local int quiet_scopes = 0;

}  // namespace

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

CaughtErrors::~CaughtErrors()
{
    CPLPopErrorHandler();
}

void CPL_STDCALL CaughtErrors::keep(CPLErr level, CPLErrorNum number, const char* message)
{
    if (level == CE_Failure || level == CE_Fatal) {
        auto* self = static_cast<CaughtErrors*>(CPLGetErrorHandlerUserData());
        self->messages_.emplace_back(message);
        return;
    }
    if (level == CE_Warning && quiet_scopes == 0)
        CPLDefaultErrorHandler(level, number, message);
}

std::string CaughtErrors::text(const std::string& fallback) const
{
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
