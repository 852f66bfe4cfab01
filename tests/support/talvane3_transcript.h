// The texts talvane3 shows, for building the expected transcript of a whole run in a test.
#ifndef TALVANE_TEST_TALVANE3_TRANSCRIPT_H
#define TALVANE_TEST_TALVANE3_TRANSCRIPT_H

#include <string>

namespace talvane::test::shown {

std::string banner();
extern const char* const directory_prompt;
extern const char* const mask_prompt;
extern const char* const soul_prompt;
extern const char* const result_prompt;

// "No File" for a raster that cannot be opened: the message of a stop.
std::string no_raster(const std::string& path);
// "No File" for a missing descriptor, then the three size questions.
std::string no_descriptor(const std::string& path);
// The size questions as far as the lines (1), the columns (2) or the pixel size (3).
std::string size_questions(int asked = 3);
std::string first_size(int lines, int columns);
std::string second_size(int lines, int columns);
extern const char* const same_size;
extern const char* const not_same_size;

// One cycle of the endpoint dialog, its eight texts.
std::string end_point_cycle();
// The cycle's texts up to and including the prompt of its n-th answer (1 to 6).
std::string end_point_cycle_until(int answer);
extern const char* const altitude_caution;

// Everything from the banner to the result prompt of a run whose two descriptors are present
// and of the same size.
std::string dataset_dialog(int lines, int columns);

}  // namespace talvane::test::shown

#endif
