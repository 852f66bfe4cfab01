// Every raster of one fill, owned by a test: the mask, the centerline as loaded and the walk's
// altitudes, plus the flags and provisional copies the fill works in.
#ifndef TALVANE_TEST_FILL_CASE_H
#define TALVANE_TEST_FILL_CASE_H

#include "grids.h"
#include "fill.h"

namespace talvane::test {

struct FillCase {
    Raster<unsigned char> mask;
    Raster<unsigned char> centerline;
    Raster<int> altitude;  // the walk's values on entry, the result afterwards
    Raster<unsigned char> known;
    Raster<unsigned char> known_prov;
    Raster<int> altitude_prov;

    // Altitude -99999 everywhere until the test sets the walk's values.
    FillCase(Raster<unsigned char> river_mask, Raster<unsigned char> loaded_centerline)
        : mask(std::move(river_mask)), centerline(std::move(loaded_centerline)),
          altitude(mask.lines(), mask.columns(), no_value), known(mask.lines(), mask.columns()),
          known_prov(known), altitude_prov(altitude)
    {
    }

    FillRasters rasters()
    {
        return {mask.view(), centerline.view(), known.grid(), known_prov.grid(), altitude.grid(), altitude_prov.grid()};
    }
    int run() { return propagate_means(rasters()); }
    int run(FillTrace& trace) { return propagate_means(rasters(), trace); }
};

}  // namespace talvane::test

#endif
