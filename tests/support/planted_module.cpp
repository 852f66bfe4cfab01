// A module planted where talvane-batch looks for GDAL's, as another user could plant it: loading
// it runs its constructor, which leaves a file in the working directory, and it has no entry point.
#include <cstdio>

namespace {

[[gnu::constructor]] void leave_a_mark()
{
    if (std::FILE* mark = std::fopen("planted-module-ran", "w"))
        std::fclose(mark);
}

}  // namespace
