// The phases after the dialogs: each binds the core to the program state and reports in the
// console's terms what the core finds.
#include "run.h"

#include <cerrno>
#include <string>

#include "NRUTIL.h"
#include "console.h"
#include "fill.h"
#include "raster_io.h"
#include "result_file.h"
#include "walk.h"

namespace {

// Loads one input raster at the mask's size and closes it. A file that ends early leaves pixels
// at 0; a read that fails stops the run.
void load_input(std::FILE*& file, unsigned char** raster, const std::string& path)
{
    talvane::load_lines(file, {raster, nb_lig, nb_col});
    const int error = errno;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    file = nullptr;
    if (failed)
        talvane::refuse_file("read", path, error);
}

// Why the walk cannot start, in the user's terms.
std::string trace_limit_message(talvane::TraceLimit limit, int centerline_pixels)
{
    if (limit == talvane::TraceLimit::raster_too_small)
        return "\n The centerline cannot be walked on rasters of " + std::to_string(nb_lig) + " x " +
               std::to_string(nb_col) + " pixels (lines x columns): at least 2 lines and 2 columns are needed\n";
    return "\n The River Soul raster holds " + std::to_string(centerline_pixels) + " centerline pixel" +
           (centerline_pixels == 1 ? "" : "s") + " (value 1): the centerline walk needs at least 2\n";
}

}  // namespace

// Loads both input rasters at the mask's size.
void lecture()
{
    load_input(f1, tab_mask, talvane::mask_raster_path);
    load_input(f2, tab_soul, talvane::soul_raster_path);
}

// Binds the walk to the program state; stops the run when the walk cannot start.
void suiv_cont()
{
    const talvane::Grid<unsigned char> soul{tab_soul, nb_lig, nb_col};
    pix_soul = talvane::count_centerline_pixels(soul);
    if (const auto limit = talvane::check_trace_limits(soul, pix_soul); limit != talvane::TraceLimit::ok)
        talvane::refuse(trace_limit_message(limit, pix_soul));
    i_coord = ivecteur(pix_soul + 1);
    j_coord = ivecteur(pix_soul + 1);
    z_coord = dvecteur(pix_soul + 1);
    if (i_coord == nullptr || j_coord == nullptr || z_coord == nullptr)
        talvane::refuse("\n Not enough memory for the path of " + std::to_string(pix_soul) + " centerline pixels\n");
    const auto walk = talvane::trace_centerline(
        soul, {tab_respaldo, nb_lig, nb_col}, {itab_out, nb_lig, nb_col}, {itab_out_prov, nb_lig, nb_col},
        {ideb, jdeb, alti_deb, alti_fin}, {i_coord, j_coord, z_coord, pix_soul + 1});
    test_filter = walk.start_class;
    step = walk.step_m;
    // A dead end, or a start point off the centerline, leaves centerline pixels without a value.
    if (walk.centerline_pixels_reached < walk.centerline_pixels)
        talvane::show("\n Warning: the centerline walk reached %d of the %d centerline pixels and stopped at line %d, "
                      "column %d\n",
                      walk.centerline_pixels_reached, walk.centerline_pixels, walk.stop_line, walk.stop_column);
}

// Walks the centerline, then fills the river with the console trace and its pauses.
void treatment()
{
    suiv_cont();
    talvane::PrintedFillTrace trace(stdout, talvane::pause);
    // The walk left its marks in tab_soul: they tell the pixels it valued.
    const talvane::Grid<unsigned char> soul{tab_soul, nb_lig, nb_col};
    talvane::propagate_means({{tab_mask, nb_lig, nb_col}, {tab_respaldo, nb_lig, nb_col}, soul,
                              {tab_soul_prov, nb_lig, nb_col}, {itab_out, nb_lig, nb_col},
                              {itab_out_prov, nb_lig, nb_col}, soul},
                             trace);
}

// Writes the result raster, whole or not at all; when it cannot be written the file is removed and
// the run stops.
void save()
{
    const std::string& path = talvane::result_raster_path;
    if (const std::string failure = talvane::write_result(f3, path, {itab_out, nb_lig, nb_col}); !failure.empty())
        talvane::refuse("\n Cannot write " + path + ": " + failure + "; the file is removed\n");
}
