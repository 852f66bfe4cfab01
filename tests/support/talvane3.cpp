/*
 * Builds a small river dataset in a temporary directory, runs the program over it with canned
 * answers, and recreates as strings the texts it is expected to print. run_talvane3 wraps
 * talvane3_launch, which makes the temporary directory the working directory, so write_river has
 * to fill that same directory first. The functions in shown join prompts and messages in dialog
 * order, and dataset_dialog puts the smaller pieces together. Spacing and line breaks are part of
 * the expected text.
 */
#include "talvane3.h"

#include <array>
#include <fstream>
#include <iterator>

#include "river_files.h"

namespace talvane::test {

// One answer a line, in the order dataset_dialog asks: directory, mask, soul, result. The
// directory is given as rivers although the files lie in images/rivers.
const char* const river_dataset_answers = "rivers\nm1\ns1\nout\n";
// Line, column and altitude of the lower point, then of the upper: (0, 0) at 10.0 and (0, 3) at
// 10.75.
const char* const river_end_point_answers = "0\n0\n10.0\n0\n3\n10.75\n";

void write_river(const TempDir& dir)
{
    dir.write("images/rivers/m1.raw", std::string(8, '\x01'));
    dir.write("images/rivers/s1.raw", std::string(4, '\x01') + std::string(4, '\x00'));
    dir.write("images/rivers/m1.txt", "2\n4\n1\n0\n255\n5\n");
    dir.write("images/rivers/s1.txt", "2\n4\n1\n0\n255\n5\n");
}

Launch talvane3_launch(const TempDir& dir, const std::string& answers)
{
    Launch launch;
    launch.program = TALVANE3_BINARY;
    launch.working_directory = dir.path();
    launch.input = answers;
    return launch;
}

std::string source_file(const std::string& relative)
{
    std::ifstream in(std::string(TALVANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Outcome run_talvane3(const TempDir& dir, const std::string& answers)
{
    return run(talvane3_launch(dir, answers));
}

}  // namespace talvane::test

namespace talvane::test::shown {

namespace {

const std::string frame_line = "\n\t*" + std::string(60, ' ') + "*";
const std::string edge_line = "\n\t" + std::string(62, '*');

// A banner line whose text ends four blanks before the closing asterisk.
std::string credit_line(const std::string& text)
{
    // The text may have at most 56 characters, as the unsigned subtraction wraps round beyond
    // that. The 47 characters of the first credit get 9 blanks: 9 + 47 + 4 = 60.
    return "\n\t*" + std::string(60 - 4 - text.size(), ' ') + text + "    *";
}

const std::array<const char*, 6> end_point_prompts{
    "\n\ti = ", "\n\tj = ", "\n\taltitude (meters with decimal value) = ",
    "\n\ti = ", "\n\tj = ", "\n\taltitude (meters with decimal value) = ",
};

}  // namespace

const char* const directory_prompt = "\n\n Name of the Directory ? ";
const char* const mask_prompt = "\n\n Name of the River Mask (without extension .raw) ? ";
const char* const soul_prompt = "\n\n Name of the River Soul (without extension .raw) ? ";
const char* const result_prompt = "\n\n Name of the resulting File (without extension _talvane_m4.txt) ? ";
const char* const same_size = "\n\n THE TWO FILES HAVE THE SAME SIZE";
const char* const not_same_size = "\n\n THE TWO FILES HAVE NOT THE SAME SIZE";
const char* const altitude_caution =
    "\n Caution: the altitude of the upper point is lower\n          than the altitude of the lower point";

std::string not_a_number(const std::string& question, const std::string& answer)
{
    return "\n Caution: the " + question + ", " + answer + ",\n          cannot be read as a number";
}

std::string banner()
{
    std::string text = "\n" + edge_line + frame_line;
    text += "\n\t*" + std::string(22, ' ') + "TALVANE" + std::string(31, ' ') + "*";
    for (int k = 0; k < 4; ++k)
        text += frame_line;
    text += credit_line("River surface altitude from mask and centerline");
    text += credit_line("(December 2026)");
    return text + frame_line + frame_line + edge_line;
}

std::string no_raster(const std::string& path)
{
    return "\n No File " + path + " \n";
}

std::string no_descriptor(const std::string& path, int asked)
{
    const char* const questions[] = {"\n\tNumber of lines   ? ", "\n\tNumber of columns ? ", "\n\tPixel size ? "};
    std::string text = "\n No File " + path + " \n\n";
    // asked indexes questions, so it must not exceed 3.
    for (int k = 0; k < asked; ++k)
        text += questions[k];
    return text;
}

std::string first_size(int lines, int columns)
{
    return "\n\n  THE FIRST FILE HAS:  \n\n              " + std::to_string(lines) + " LINES\n\n          AND " +
           std::to_string(columns) + " COLUMNS\n";
}

std::string second_size(int lines, int columns)
{
    return "\n\n  THE SECOND FILE HAS:  \n\n               " + std::to_string(lines) + " LINES\n\n           AND " +
           std::to_string(columns) + " COLUMNS\n";
}

std::string end_point_cycle_until(int answer)
{
    std::string text;
    // Headings come before prompts 0 and 3, so an answer of 4 gives both headings and four
    // prompts. More than 6 would run past end_point_prompts.
    for (int k = 0; k < answer; ++k) {
        if (k == 0)
            text += "\n\n starting point located on the soul (lower point) :";
        if (k == 3)
            text += "\n\n end point located on the soul (upper point) :";
        text += end_point_prompts[static_cast<std::size_t>(k)];
    }
    return text;
}

std::string end_point_cycle()
{
    return end_point_cycle_until(6);
}

std::string dataset_dialog(int lines, int columns)
{
    return banner() + directory_prompt + mask_prompt + first_size(lines, columns) + soul_prompt +
           second_size(lines, columns) + same_size + result_prompt;
}

std::string river_run_tail()
{
    // Two lines: the fill scans nothing and its one pass fills nothing.
    return "\n\n\n modif = 500 ";
}

std::string river_result()
{
    constexpr int none = -99999;
    return result_raster({1000, 1025, 1050, 1075, none, none, none, none});
}

}  // namespace talvane::test::shown
