// A picture written as a PNG through GDAL's PNG driver, from a copy in memory, as that driver
// writes only by copying.
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include "errors.h"
#include "gdal_calls.h"
#include "gdal_module.h"

namespace talvane::gdal {

// Packs the RGBA bytes into a four-band raster in memory, has the PNG driver copy that to path,
// and throws an error naming path when a step fails.
void Formats::write_png(const std::string& path, int width, int height, const std::uint8_t* rgba) const
{
    register_drivers();
    const CaughtErrors errors;
    GDALDriver* const memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver* const png = GetGDALDriverManager()->GetDriverByName("PNG");
    if (memory == nullptr || png == nullptr)
        throw FileError("cannot write '" + path + "': this GDAL has no PNG driver");
    GDALDatasetUniquePtr picture(memory->Create("", width, height, 4, GDT_Byte, nullptr));
    // The samples are interleaved by pixel: 4 bytes from pixel to pixel, width * 4 from line to
    // line and 1 from band to band, so 100 pixels make a line of 400 bytes. The cast comes before
    // the multiplication, which is then not done in int.
    bool done = picture != nullptr &&
                picture->RasterIO(GF_Write, 0, 0, width, height, const_cast<std::uint8_t*>(rgba), width, height,
                                  GDT_Byte, 4, nullptr, 4, static_cast<GSpacing>(width) * 4, 1, nullptr) == CE_None;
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
