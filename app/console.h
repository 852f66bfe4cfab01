// The console layer: the program state shared by the phases and the console operations (show,
// read, pause, stop, refuse) every dialog and the fill's trace use.
#ifndef TALVANE_APP_CONSOLE_H
#define TALVANE_APP_CONSOLE_H

#include <cstdio>
#include <string>

#include "token_reader.h"

// Program state: every phase reads and writes these under these names. All start at zero.
extern std::FILE* f1;   // mask raster, binary reading
extern std::FILE* f2;   // centerline raster, binary reading
extern std::FILE* f3;   // result raster, binary writing
extern std::FILE* f1d;  // mask descriptor
extern std::FILE* f2d;  // centerline descriptor
extern std::FILE* f3d;  // result descriptor

extern int nb_lig;      // lines of every raster (the mask's)
extern int nb_col;      // columns of every raster (the mask's)
extern int val;         // descriptor field 3: bytes per pixel
extern int min_al;      // descriptor field 4: lowest pixel value
extern int max_al;      // descriptor field 5: highest pixel value
extern int taille_pix;  // descriptor field 6: the mask's pixel size

extern int ideb, jdeb;   // lower end point of the centerline, where the walk starts
extern double alti_deb;  // its altitude, metres
extern int ifin, jfin;   // upper end point: asked for and kept, used by nothing
extern double alti_fin;  // its altitude, metres

extern unsigned char** tab_mask;       // river mask, 1 = river
extern unsigned char** tab_soul;       // centerline; path marked 255; later the known flags
extern unsigned char** tab_respaldo;   // centerline as loaded
extern unsigned char** tab_soul_prov;  // known flags including the current pass
extern int** itab_out;                 // result, centimetres, -99999 = no value
extern int** itab_out_prov;            // altitudes including the current pass

extern int pix_soul;     // centerline pixels counted when the walk starts
extern int test_filter;  // start-position class, 0 to 8
extern double step;      // altitude increment per path point, metres
extern int* i_coord;     // path lines, point 1 at index 1
extern int* j_coord;     // path columns
extern double* z_coord;  // path altitudes, metres

namespace talvane {

// Formatted text on standard output, which is unbuffered on a terminal and buffered otherwise.
void show(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Typed answers from standard input.
TokenReader& console_answers();
// One key from the console keyboard, discarded; ends at once without a terminal.
void pause();
// Ends the process with the given status after writing out pending output.
[[noreturn]] void stop(int status);
// A fault the user caused: the message on standard output, a pause, exit status 1.
[[noreturn]] void refuse(const std::string& message);
// A file the run cannot use: "Cannot <action> <path>: <the system's reason>", then as refuse.
[[noreturn]] void refuse_file(const char* action, const std::string& path, int error);

// The rasters' paths, set by the dataset dialog for the phases after it.
extern std::string mask_raster_path;
extern std::string soul_raster_path;
extern std::string result_raster_path;

}  // namespace talvane

#endif
