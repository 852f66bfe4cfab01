// Descriptor text: any content reads at most six fields and never more than the file holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "raster_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (in == nullptr)
        return 0;
    talvane::Descriptor d;
    const int fields = talvane::read_descriptor(in, d);
    if (fields < 0 || fields > 6)
        std::abort();
    std::fclose(in);
    return 0;
}
