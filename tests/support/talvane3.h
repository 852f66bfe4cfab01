// talvane3 as its tests meet it: a small river dataset in a temporary directory, the run with
// answers on standard input, and the texts the program shows for building expected transcripts.
#ifndef TALVANE_TEST_TALVANE3_H
#define TALVANE_TEST_TALVANE3_H

#include <string>

#include "process.h"

namespace talvane::test {

// images/rivers/ with a mask m1 and a centerline s1 of 2 lines and 4 columns, the centerline
// along line 0, and their descriptors (pixel size 5).
void write_river(const TempDir& dir);
constexpr int river_lines = 2;
constexpr int river_columns = 4;
// The answers of a complete run over that river, result out, walked from (0, 0) at 10 m to 10.75 m.
extern const char* const river_dataset_answers;
extern const char* const river_end_point_answers;

Launch talvane3_launch(const TempDir& dir, const std::string& answers);
// A file of the source tree, its path relative to the tree's root; empty when it cannot be read.
std::string source_file(const std::string& relative);
Outcome run_talvane3(const TempDir& dir, const std::string& answers);

}  // namespace talvane::test

namespace talvane::test::shown {

std::string banner();
extern const char* const directory_prompt;
extern const char* const mask_prompt;
extern const char* const soul_prompt;
extern const char* const result_prompt;

// "No File" for a raster that cannot be opened: the message of a stop.
std::string no_raster(const std::string& path);
// "No File" for a missing descriptor, then the size questions as far as the lines (1), the
// columns (2) or the pixel size (3).
std::string no_descriptor(const std::string& path, int asked = 3);
std::string first_size(int lines, int columns);
std::string second_size(int lines, int columns);
extern const char* const same_size;
extern const char* const not_same_size;

// One cycle of the endpoint dialog, its eight texts.
std::string end_point_cycle();
// The cycle's texts up to and including the prompt of its n-th answer (1 to 6).
std::string end_point_cycle_until(int answer);
extern const char* const altitude_caution;
// The caution for an answer of the cycle that is not a number, naming its question.
std::string not_a_number(const std::string& question, const std::string& answer);

// Everything from the banner to the result prompt of a run whose two descriptors are present
// and of the same size.
std::string dataset_dialog(int lines, int columns);
// What a complete run over the river shows after the endpoint dialog.
std::string river_run_tail();
// The result raster of a complete run over the river.
std::string river_result();

}  // namespace talvane::test::shown

#endif
