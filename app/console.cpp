// The console layer: the program state, defined once here, and the console operations.
#include "console.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "terminal_key.h"

// opening() opens f1, f2 and f3; lecture() closes the first two and save() the third, each setting
// its pointer back to null.
std::FILE* f1 = nullptr;
std::FILE* f2 = nullptr;
std::FILE* f3 = nullptr;
std::FILE* f1d = nullptr;
std::FILE* f2d = nullptr;
std::FILE* f3d = nullptr;

int nb_lig = 0;
int nb_col = 0;
int val = 0;
int min_al = 0;
int max_al = 0;
int taille_pix = 0;

int ideb = 0;
int jdeb = 0;
double alti_deb = 0.0;
int ifin = 0;
int jfin = 0;
double alti_fin = 0.0;

unsigned char** tab_mask = nullptr;
unsigned char** tab_soul = nullptr;
unsigned char** tab_respaldo = nullptr;
unsigned char** tab_soul_prov = nullptr;
int** itab_out = nullptr;
int** itab_out_prov = nullptr;

int pix_soul = 0;
int test_filter = 0;
double step = 0.0;
int* i_coord = nullptr;
int* j_coord = nullptr;
double* z_coord = nullptr;

namespace talvane {

std::string mask_raster_path;
std::string soul_raster_path;
std::string result_raster_path;

void show(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    std::vprintf(format, values);
    va_end(values);
}

TokenReader& console_answers()
{
    // Built on the first call and then shared, so every dialog goes on reading from the same
    // reader.
    static TokenReader answers(stdin);
    return answers;
}

void pause()
{
    if (!terminal_present())
        return;
    // What the pause follows must be visible while it waits, even when the output is buffered.
    std::fflush(stdout);
    getch();
}

void stop(int status)
{
    std::fflush(stdout);
    // std::exit does not unwind the stack, so local objects of the callers are not destroyed.
    std::exit(status);
}

void refuse(const std::string& message)
{
    // Written by length, not as a format, so a percent sign in a typed name is printed as it
    // stands.
    std::fwrite(message.data(), 1, message.size(), stdout);
    pause();
    stop(1);
}

// The error number is a parameter because later calls can change errno; load_input, for example,
// saves it before closing the file.
void refuse_file(const char* action, const std::string& path, int error)
{
    refuse(std::string("\n Cannot ") + action + " " + path + ": " + std::strerror(error) + "\n");
}

}  // namespace talvane
