// The two dialogs: the datasets (names, files, sizes, result files, rasters) and the end points.
#include "dialogs.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "NRUTIL.h"
#include "console.h"
#include "descriptor.h"
#include "errors.h"
#include "path_clash.h"
#include "raster_io.h"
#include "walk.h"

namespace talvane {

namespace {

// Directory path for a typed directory name: root, name, separator.
std::string directory_path(const std::string& directory_name)
{
    return TALVANE_DIRECTORY_ROOT + directory_name + TALVANE_PATH_SEPARATOR;
}

constexpr std::size_t longest_name = 127;  // a name or path and its terminating zero fill 128 characters
constexpr std::size_t shown_length = 40;   // how much of an overlong text a message repeats

bool is_control(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// A typed text as a message repeats it: control characters as hexadecimal escapes, so that none
// cuts the message short or acts on the terminal, and an overlong text cut to its start.
std::string echoed(const std::string& text)
{
    std::string shown;
    for (const char c : text.substr(0, shown_length)) {
        if (!is_control(c)) {
            shown += c;
            continue;
        }
        constexpr const char* digits = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(c);
        shown += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
    }
    return text.size() <= shown_length ? shown : shown + "...";
}

[[noreturn]] void refuse_missing_answer(const char* subject)
{
    refuse(std::string("\n No answer for the ") + subject + ": the input has ended\n");
}

// One prompt and one word, refused when it holds a control character (a NUL would end the file
// name early) or is longer than a name may be.
std::string ask_word(const char* prompt, const char* subject)
{
    show("%s", prompt);
    std::string word;
    if (console_answers().read_word(word) == ReadOutcome::end_of_input)
        refuse_missing_answer(subject);
    if (std::any_of(word.begin(), word.end(), is_control))
        refuse(std::string("\n Wrong ") + subject + ": " + echoed(word) + " (a name may hold no control character)\n");
    if (word.size() > longest_name)
        refuse("\n Name too long (at most 127 characters): " + echoed(word) + "\n");
    return word;
}

// How an answer must be read: its number may be followed by more of the answer, or must be the
// whole word.
enum class Answer { number_first, number_only };

ReadOutcome read_answer(int& target, Answer answer)
{
    return answer == Answer::number_only ? console_answers().read_whole_int(target)
                                         : console_answers().read_int(target);
}

ReadOutcome read_answer(double& target, Answer answer)
{
    return answer == Answer::number_only ? console_answers().read_whole_double(target)
                                         : console_answers().read_double(target);
}

// One prompt and one number; false when the answer could not be converted, the target then
// keeping its value and the answer staying unread.
template <class Number>
bool ask(const char* prompt, const char* subject, Number& target, Answer answer = Answer::number_first)
{
    show("%s", prompt);
    const ReadOutcome outcome = read_answer(target, answer);
    if (outcome == ReadOutcome::end_of_input)
        refuse_missing_answer(subject);
    return outcome == ReadOutcome::stored;
}

// A number of lines or columns typed for a missing descriptor: a whole number of at least 1.
int ask_size(const char* prompt, const char* subject)
{
    int size = 0;
    std::string answer;
    if (!ask(prompt, subject, size))
        console_answers().read_word(answer);
    else if (size < 1)
        answer = std::to_string(size);
    else
        return size;
    refuse(std::string("\n Wrong ") + subject + ": " + echoed(answer) + " (a whole number of at least 1 is needed)\n");
}

std::string checked_path(const std::string& path)
{
    if (path.size() > longest_name)
        refuse("\n Path too long (at most 127 characters): " + echoed(path) + "\n");
    return path;
}

// Writes a descriptor file and closes it. Returns why it failed, or nothing; a file that could
// not be written whole is removed.
std::string create_descriptor(const std::string& path, std::FILE*& file, const Descriptor& d)
{
    file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return std::strerror(errno);
    const bool written = write_descriptor(file, d);
    return close_written(file, written, path);
}

// Reads an input raster's descriptor; when it is missing, asks for the size and creates it.
// A size below one line or column stops the run before anything is created.
void settle_size(const std::string& path, std::FILE*& file, Descriptor& d)
{
    file = std::fopen(path.c_str(), "r");
    if (file != nullptr) {
        std::string fault;
        try {
            read_checked_descriptor(file, path, d);
        } catch (const std::exception& e) {
            fault = e.what();
        }
        std::fclose(file);
        file = nullptr;
        if (!fault.empty())
            refuse("\n " + fault + "\n");
        return;
    }
    show("\n No File %s \n\n", path.c_str());
    d.lines = ask_size("\n\tNumber of lines   ? ", "number of lines");
    d.columns = ask_size("\n\tNumber of columns ? ", "number of columns");
    ask("\n\tPixel size ? ", "pixel size", d.pixel_size);
    d.pixel_width = 1;
    d.min_value = 0;
    d.max_value = 255;
    if (const std::string failure = create_descriptor(path, file, d); !failure.empty())
        show("\n Warning: cannot create %s: %s\n", path.c_str(), failure.c_str());
}

struct InputPaths {
    std::string raster;
    std::string descriptor;
};

// Asks for an input raster's name, opens the raster and settles its size. A raster that cannot
// be opened ends the run, as does a directory in its place.
InputPaths open_input(const std::string& directory, const char* prompt, const char* subject,
                      std::FILE*& raster_file, std::FILE*& descriptor_file, Descriptor& d)
{
    const std::string name = ask_word(prompt, subject);
    const std::string raster = checked_path(directory + name + ".raw");
    const std::string descriptor = checked_path(directory + name + ".txt");
    raster_file = std::fopen(raster.c_str(), "rb");
    if (raster_file == nullptr) {
        show("\n No File %s \n", raster.c_str());
        pause();
        stop(0);
    }
    if (struct stat status{}; ::fstat(::fileno(raster_file), &status) == 0 && S_ISDIR(status.st_mode))
        refuse_file("read", raster, EISDIR);
    settle_size(descriptor, descriptor_file, d);
    return {raster, descriptor};
}

// Why a result cannot be created: it would be written over an input, or over the other result
// file; nothing when it can.
std::string clash_refusal(const std::vector<std::string>& inputs, const std::vector<std::string>& results)
{
    const auto clash = find_path_clash(inputs, results);
    if (!clash)
        return {};
    static constexpr const char* input_names[] = {"river mask", "river mask's descriptor", "river soul",
                                                  "river soul's descriptor"};
    static constexpr const char* result_names[] = {"result raster", "result descriptor"};
    const char* const other = clash->other_is_output ? result_names[clash->other] : input_names[clash->other];
    const std::string& other_path = clash->other_is_output ? results[clash->other] : inputs[clash->other];
    return "\n Cannot create " + results[clash->output] + ": it would replace the " + other + " " + other_path + "\n";
}

void show_banner()
{
    const char* const frame = "\n\t*                                                            *";
    show("\n\n\t**************************************************************");
    show("%s", frame);
    show("\n\t*                      TALVANE                               *");
    for (int k = 0; k < 4; ++k)
        show("%s", frame);
    show("\n\t*         River surface altitude from mask and centerline    *");
    show("\n\t*                                         (December 2026)    *");
    show("%s%s", frame, frame);
    show("\n\t**************************************************************");
}

// Whether the six rasters of this size can be held: their byte size must be representable and
// within the machine's memory, so that a mistyped size is refused rather than exhausting it.
bool rasters_fit(int lines, int columns)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(lines) * static_cast<std::uint64_t>(columns);
    constexpr std::uint64_t bytes_per_pixel = 4 * sizeof(unsigned char) + 2 * sizeof(int);
    const std::uint64_t table_bytes = 6 * static_cast<std::uint64_t>(lines) * sizeof(void*);
    std::uint64_t limit = std::min<std::uint64_t>(SIZE_MAX, PTRDIFF_MAX);
#ifdef _SC_PHYS_PAGES
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_bytes = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_bytes > 0)
        limit = std::min(limit, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_bytes));
#endif
    return table_bytes <= limit && pixels <= (limit - table_bytes) / bytes_per_pixel;
}

// The rasters at the mask's size, which its descriptor gives: a size mistyped there once fails
// every run, so the refusal names the file.
void allocate_rasters(const std::string& mask_descriptor)
{
    const std::string refusal = "\n Not enough memory for rasters of " + std::to_string(nb_lig) + " lines and " +
                                std::to_string(nb_col) + " columns, the size in " + mask_descriptor + "\n";
    if (!rasters_fit(nb_lig, nb_col))
        refuse(refusal);
    tab_mask = ucmatrice(nb_col, nb_lig);
    tab_soul = ucmatrice(nb_col, nb_lig);
    tab_soul_prov = ucmatrice(nb_col, nb_lig);
    tab_respaldo = ucmatrice(nb_col, nb_lig);
    itab_out = imatrice(nb_col, nb_lig);
    itab_out_prov = imatrice(nb_col, nb_lig);
    for (const void* raster : std::initializer_list<const void*>{tab_mask, tab_soul, tab_soul_prov, tab_respaldo,
                                                                 itab_out, itab_out_prov}) {
        if (raster == nullptr)
            refuse(refusal);
    }
}

// The first answer of a cycle that could not be read as a number, and what it answered.
struct UnreadAnswer {
    const char* subject;
    std::string answer;
};

// Both end points of one cycle. An answer that is not a number stays unread, so every later
// question of the cycle meets it too; the first such answer is returned.
std::optional<UnreadAnswer> ask_end_points()
{
    const char* const altitude_prompt = "\n\taltitude (meters with decimal value) = ";
    std::optional<UnreadAnswer> unread;
    const auto ask_number = [&](const char* prompt, const char* subject, auto& target) {
        if (!ask(prompt, subject, target, Answer::number_only) && !unread)
            unread = UnreadAnswer{subject, console_answers().peek_word()};
    };
    show("\n\n starting point located on the soul (lower point) :");
    ask_number("\n\ti = ", "line i of the starting point", ideb);
    ask_number("\n\tj = ", "column j of the starting point", jdeb);
    ask_number(altitude_prompt, "altitude of the starting point", alti_deb);
    show("\n\n end point located on the soul (upper point) :");
    ask_number("\n\ti = ", "line i of the end point", ifin);
    ask_number("\n\tj = ", "column j of the end point", jfin);
    ask_number(altitude_prompt, "altitude of the end point", alti_fin);
    return unread;
}

std::string shortest_form(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

// Shows a caution for every check the end points fail; the altitude order alone when it fails.
bool end_points_accepted()
{
    if (!(alti_fin >= alti_deb)) {
        show("\n Caution: the altitude of the upper point is lower");
        show("\n          than the altitude of the lower point");
        return false;
    }
    bool accepted = true;
    if (!Grid<const unsigned char>{tab_soul, nb_lig, nb_col}.contains(ideb, jdeb)) {
        show("\n Caution: the starting point i = %d, j = %d lies outside", ideb, jdeb);
        show("\n          the raster of %d lines and %d columns", nb_lig, nb_col);
        accepted = false;
    }
    for (const auto& [altitude, point] : {std::pair{alti_deb, "lower"}, std::pair{alti_fin, "upper"}}) {
        if (!centimetres_fit(altitude)) {
            show("\n Caution: the altitude of the %s point, %s meters,", point, shortest_form(altitude).c_str());
            show("\n          is beyond the range of the result in centimetres");
            accepted = false;
        }
    }
    return accepted;
}

}  // namespace

}  // namespace talvane

void opening()
{
    using namespace talvane;
    // A terminal shows every text at once; a file or a pipe receives whole buffers.
    std::setvbuf(stdout, nullptr, ::isatty(STDOUT_FILENO) ? _IONBF : _IOFBF, BUFSIZ);
    show_banner();
    const std::string directory = directory_path(ask_word("\n\n Name of the Directory ? ", "name of the directory"));

    Descriptor mask{nb_lig, nb_col, val, min_al, max_al, taille_pix};
    const InputPaths mask_paths = open_input(directory, "\n\n Name of the River Mask (without extension .raw) ? ",
                                             "name of the river mask", f1, f1d, mask);
    mask_raster_path = mask_paths.raster;
    nb_lig = mask.lines;
    nb_col = mask.columns;
    taille_pix = mask.pixel_size;
    show("\n\n  THE FIRST FILE HAS:  \n");
    show("\n              %d LINES\n", nb_lig);
    show("\n          AND %d COLUMNS\n", nb_col);

    // The centerline's values replace the mask's in the shared fields; its size stays here.
    Descriptor soul{0, 0, mask.pixel_width, mask.min_value, mask.max_value, 0};
    const InputPaths soul_paths = open_input(directory, "\n\n Name of the River Soul (without extension .raw) ? ",
                                             "name of the river soul", f2, f2d, soul);
    soul_raster_path = soul_paths.raster;
    val = soul.pixel_width;
    min_al = soul.min_value;
    max_al = soul.max_value;
    show("\n\n  THE SECOND FILE HAS:  \n");
    show("\n               %d LINES\n", soul.lines);
    show("\n           AND %d COLUMNS\n", soul.columns);
    if (soul.lines == nb_lig && soul.columns == nb_col) {
        show("\n\n THE TWO FILES HAVE THE SAME SIZE");
    } else {
        show("\n\n THE TWO FILES HAVE NOT THE SAME SIZE");
        talvane::pause();
    }

    const std::string result_name =
        ask_word("\n\n Name of the resulting File (without extension _talvane_m4.txt) ? ", "name of the resulting file");
    const std::string result_descriptor_path = checked_path(directory + result_name + "_talvane_m4.txt");
    result_raster_path = checked_path(directory + result_name + "_talvane_m4.raw");
    // Before either result file is created; the lists of paths are gone before the stop.
    if (const std::string refusal =
            clash_refusal({mask_paths.raster, mask_paths.descriptor, soul_paths.raster, soul_paths.descriptor},
                          {result_raster_path, result_descriptor_path});
        !refusal.empty())
        refuse(refusal);
    // Memory first, so that a size the machine cannot hold creates no result file.
    allocate_rasters(mask_paths.descriptor);
    f3 = std::fopen(result_raster_path.c_str(), "wb");
    if (f3 == nullptr)
        refuse("\n Cannot create " + result_raster_path + ": " + std::strerror(errno) + "\n");
    val = 4;
    if (const std::string failure =
            create_descriptor(result_descriptor_path, f3d, result_descriptor(nb_lig, nb_col, taille_pix));
        !failure.empty())
        refuse("\n Cannot create " + result_descriptor_path + ": " + failure + "\n");
}

void parameters()
{
    using namespace talvane;
    for (;;) {
        const std::optional<UnreadAnswer> unread = ask_end_points();
        if (!unread && end_points_accepted())
            return;
        if (unread) {
            show("\n Caution: the %s, %s,", unread->subject, echoed(unread->answer).c_str());
            show("\n          cannot be read as a number");
        }
        talvane::pause();
        // The answer that is not a number would meet every later cycle: drop the line it stands on.
        if (unread)
            console_answers().discard_line();
    }
}
