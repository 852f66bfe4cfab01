// A picture written as a PNG through GDAL's PNG driver, copied from a dataset in memory, as that
// driver writes only by copying.
#include <cstdio>
#include <string>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include "errors.h"
#include "gdal_calls.h"
#include "gdal_module.h"

namespace talvane::gdal {

void Formats::write_png(const std::string& path, int width, int height, const std::uint8_t* rgba) const
{
    register_drivers();
    const CaughtErrors errors;
    GDALDriver* const memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver* const png = GetGDALDriverManager()->GetDriverByName("PNG");
    if (memory == nullptr || png == nullptr)
        throw FileError("cannot write '" + path + "': this GDAL has no PNG driver");
    // The bands lie in the picture's own memory, not in a copy of it: a large picture is held once.
    GDALDatasetUniquePtr picture(memory->Create("", width, height, 0, GDT_Byte, nullptr));
    bool done = picture != nullptr;
    for (int band = 0; done && band < 4; ++band) {
        char pointer[64];
        std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", static_cast<const void*>(rgba + band));
        CPLStringList options;
        options.AddString(pointer);
        options.AddString("PIXELOFFSET=4");
        options.AddString(("LINEOFFSET=" + std::to_string(static_cast<GSpacing>(width) * 4)).c_str());
        done = picture->AddBand(GDT_Byte, options.List()) == CE_None;
    }
    if (done) {
        picture->GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand);
        GDALDatasetUniquePtr written(png->CreateCopy(path.c_str(), picture.get(), FALSE, nullptr, nullptr, nullptr));
        done = written != nullptr;
    }
    if (!done)
        VSIUnlink(path.c_str());
    errors.throw_if(!done, "cannot write '" + path + "'");
}

}  // namespace talvane::gdal
