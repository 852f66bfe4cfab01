// The bad-input matrix, the one table of the programs' stops: every kind of input a user can get
// wrong, through the real programs, each row saying what talvane3 and talvane-batch must do: what
// the user is told, the exit status and the files left behind. No run may crash, hang, or leave a
// result raster that looks complete when it is not; talvane3 writes nothing to standard error,
// talvane-batch nothing but its messages.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "descriptor.h"
#include "grids.h"
#include "river_files.h"
#include "talvane3.h"

namespace talvane::test {
namespace {

namespace fs = std::filesystem;

// Runs a table of faulty inputs through two real programs and compares what each prints, its exit
// status and the files it leaves. matrix_rows() builds the table, all_rows() keeps the single
// copy, and the parameterized test at the end hands one row per index to check_row(). For each
// program the row has a Face for, check_row() lays out a fresh river directory, applies the row's
// FileSetup, takes a snapshot, launches the program and passes the outcome to the expect_
// functions. The order counts: the fault goes in before a small disk is mounted over the
// directory, and the snapshot is taken after both. The Face alone says what is expected, so a
// change in either program's wording or files is made in the table or in the message helpers it
// uses.
const std::string rivers = "images/rivers";
// Many rows use this list as it stands for the expected listing, and the comparison is by
// position, so the names have to stay in sorted order here. Lists made by inputs_and() are sorted
// by it.
const std::vector<std::string> inputs{"m1.raw", "m1.txt", "s1.raw", "s1.txt"};

// The input files with these added or taken away, sorted as a directory listing is.
std::vector<std::string> inputs_and(std::vector<std::string> added, const std::vector<std::string>& removed = {})
{
    // The kept inputs are appended to added, which is a copy, so the caller's list does not
    // change. A removed name that is not an input has no effect, and a name in added that is also
    // an input would appear twice and fail the comparison with the listing.
    for (const std::string& name : inputs)
        if (std::find(removed.begin(), removed.end(), name) == removed.end())
            added.push_back(name);
    // The vectors are compared element by element, so the order matters. With out_talvane_m4.txt
    // added, the result is m1.raw, m1.txt, out_talvane_m4.txt, s1.raw, s1.txt: the result files
    // sort between the mask's and the centerline's.
    std::sort(added.begin(), added.end());
    return added;
}
// Both names derive from the result name out, the default of Needs::result_name. A row that types
// another result name has to spell out its own pair and set result_name, as the row with the
// 98-character name does.
const std::vector<std::string> results{"out_talvane_m4.raw", "out_talvane_m4.txt"};
// This is computed from inputs and results while the program starts. Constants of one source file
// are initialized in the order they are written, so it has to stay below both of them.
const std::vector<std::string> inputs_and_results = inputs_and(results);

// The result raster afterwards: no such file, the empty file the dataset dialog creates, every
// pixel of the size its descriptor gives, the river's own result byte for byte, or the result of
// an earlier run, untouched.
enum class Result { absent, empty, whole, river, earlier };
// These 17 bytes cannot be taken for a new result of the river, whose raster of 2 lines by 4
// columns at 4 bytes a pixel takes 32 bytes. A replaced file therefore shows up in a plain
// comparison.
const std::string earlier_result = "an earlier result";

using FileSetup = std::function<void(const TempDir&)>;

// Joins two setups into one that runs them in the order given. The helpers below use it to clear a
// name before putting something else there, and since its result is again a FileSetup, calls can
// be nested.
FileSetup both(FileSetup first, FileSetup second)
{
    // The setups are captured by copy because the lambda is stored in the table and runs long
    // after this call has returned; references to the parameters would dangle by then.
    return [first, second](const TempDir& d) {
        first(d);
        second(d);
    };
}
// Gives a file in images/rivers exactly these bytes, whether that replaces a river file such as
// m1.raw or adds a new one such as lines.geojson. The bytes travel in a std::string with its own
// length, so a NUL among them is kept, provided the caller builds the string with an explicit
// length.
FileSetup holding(const std::string& file, const std::string& bytes)
{
    // Nothing is written when the row is built. The lambda keeps copies, and check_row() runs it
    // once for each program, each time on a freshly written river.
    return [file, bytes](const TempDir& d) { d.write(rivers + "/" + file, bytes); };
}
// Takes a file away. Removing a name that does not exist is no error for fs::remove, which is why
// the helpers below can call this first even for result files that a fresh river does not have.
FileSetup without(const std::string& file)
{
    return [file](const TempDir& d) { fs::remove(d.at(rivers + "/" + file)); };
}
// Puts an empty directory where a program expects a file. The name has to be freed first, since
// create_directory fails on a name that a regular file holds.
FileSetup directory_at(const std::string& file)
{
    return both(without(file), [file](const TempDir& d) { fs::create_directory(d.at(rivers + "/" + file)); });
}
// Puts a symbolic link in place of the file. The target is stored as written and resolved from
// images/rivers, so out_talvane_m4.raw means the neighbour of the link, /dev/full is taken as an
// absolute path, and no/such/directory/m1.txt gives a link that leads nowhere. The target need not
// exist.
FileSetup link_at(const std::string& file, const std::string& target)
{
    return both(without(file),
                [file, target](const TempDir& d) { fs::create_symlink(target, d.at(rivers + "/" + file)); });
}
// Puts a named pipe at the name, which is freed first because mkfifo refuses one that exists.
// Opening such a pipe for reading waits for a writer, so code that walks the directory has to test
// a file's type before it opens the file; river_files() does.
FileSetup pipe_at(const std::string& file)
{
    return both(without(file), [file](const TempDir& d) { ::mkfifo(d.at(rivers + "/" + file).c_str(), 0644); });
}
// Gives an existing file a second name. Unlike the target of link_at(), this target is a name
// inside images/rivers and has to exist when the setup runs. Neither name is a link to the other,
// so the paths alone do not show that they are one file.
FileSetup hard_link_at(const std::string& file, const std::string& target)
{
    return both(without(file), [file, target](const TempDir& d) {
        fs::create_hard_link(d.at(rivers + "/" + target), d.at(rivers + "/" + file));
    });
}
// The source comes first and the new name second, the reverse of link_at() and hard_link_at(),
// whose first argument is the name they create. The copy is a separate file with the same bytes.
FileSetup copy_of(const std::string& file, const std::string& copy)
{
    return [file, copy](const TempDir& d) { d.write(rivers + "/" + copy, d.read(rivers + "/" + file)); };
}
// Sets the permission bits of a river file, or of the river directory itself when the name is
// empty. The given bits replace the old ones. Rows that use it also set Needs::unprivileged,
// because root passes over file permissions and would not meet the fault.
FileSetup mode_of(const std::string& file, fs::perms mode)
{
    // An empty name must not add a slash and a file part: the path is then images/rivers itself.
    // check_row() gives the owner access to that directory again, after the run and before the
    // next one clears it.
    return [file, mode](const TempDir& d) { fs::permissions(d.at(rivers + (file.empty() ? "" : "/" + file)), mode); };
}
// Replaces the standard river by one drawn as text, one string for each line of the raster and one
// character for each pixel. Mask and centerline have to be drawn in the same size, as the rows
// below do.
FileSetup river(std::initializer_list<const char*> mask, std::initializer_list<const char*> centerline)
{
    // The pixels are turned into bytes now and the bytes are stored. The initializer lists
    // themselves cannot be kept, because the arrays behind them end with the expression that made
    // them, while this lambda runs much later.
    return [mask_bytes = make_bytes(mask), centerline_bytes = make_bytes(centerline)](const TempDir& d) {
        write_river(d, mask_bytes, centerline_bytes);
    };
}
// For rows whose fault lies in the typed answers, in the options or in the size of the disk, not
// in the river files.
const FileSetup as_is = [](const TempDir&) {};

// A river of 4 lines and 5 columns whose centerline starts at line 1, column 0.
FileSetup wide_river(std::initializer_list<const char*> centerline)
{
    // The mask is 1 throughout, so what differs between the rows that use this is the centerline
    // alone. The centerline has to be given as 4 strings of 5 characters to match.
    return river({"11111", "11111", "11111", "11111"}, centerline);
}
// Answers in the order talvane3 asks: line, column and altitude of the starting point, then the
// same for the end point. The talvane-batch runs of these rows say the same with --start 1,0,
// --end 1,4 and --end-altitude 10.6 and take the altitude 10 from the usual options, so both sides
// have to be changed together.
const std::string wide_river_end_points = "1 0 10 1 4 10.6\n";

// The message talvane3 stops with when standard input ends at a question. The question is worded
// as in the message, for instance "line i of the starting point", which is also the wording that
// shown::not_a_number() takes.
std::string no_answer(const std::string& question)
{
    return "\n No answer for the " + question + ": the input has ended\n";
}
// The message shows the first 40 characters and then three dots. Callers can therefore pass a path
// without its extension: in images/rivers/ followed by 110 letters, the cut falls after 14 + 26
// characters, far from the end. The dots are added whatever the length, so this suits texts longer
// than 40 characters.
std::string too_long(const char* what, const std::string& text)
{
    return std::string("\n ") + what + " too long (at most 127 characters): " + text.substr(0, 40) + "...\n";
}
// The name is given without .txt, m1 for images/rivers/m1.txt. The text is talvane3's form, with a
// line end and a space in front; talvane-batch puts its own prefix there, so its rows spell the
// message out.
std::string wrong_descriptor(const std::string& name)
{
    return "\n Wrong descriptor images/rivers/" + name +
           ".txt: it must begin with the number of lines and the number of columns\n";
}
// The answer has to be given as the program shows it, not as it was typed: a NUL byte typed for
// the number of lines appears as the four characters \x00, and the row for it passes those.
std::string wrong_answer(const std::string& what, const std::string& answer)
{
    return "\n Wrong " + what + ": " + answer + " (a whole number of at least 1 is needed)\n";
}
std::string walk_warning(int reached, int pixels, int line, int column)
{
    return "\n Warning: the centerline walk reached " + std::to_string(reached) + " of the " +
           std::to_string(pixels) + " centerline pixels and stopped at line " + std::to_string(line) + ", column " +
           std::to_string(column) + "\n";
}

// How one program meets a row's fault: talvane3 with answers on standard input, or talvane-batch
// with options; what it shows, its exit status and the files it leaves in images/rivers.
struct Face {
    // Standard input for the run, with the line ends written out. A text that stops early makes
    // the input end at the next question. It stays empty for talvane-batch, whose run is given by
    // its options.
    std::string answers;
    std::optional<std::vector<std::string>> options;  // talvane-batch's; none: talvane3
    // Texts shown in this order; a talvane3 run that stops ends with the last. talvane-batch
    // writes them all on standard error and nothing else.
    std::vector<std::string> shown;
    // In this table 0 also stands for talvane3 not finding a raster, where it ends without a
    // result. 1 is a run that was refused or failed, and 2 a talvane-batch command line that could
    // not be understood, whose message ends with the hint to try --help.
    int status = 0;
    // Judged by expect_result() at the name that Needs::result_name gives. For talvane3 it also
    // decides how strictly the texts are checked: with whole or river the run may go on after the
    // last text, otherwise its output has to end there.
    Result result = Result::absent;
    // The full listing of images/rivers after the run, sorted, with directories, links and pipes
    // as well as plain files. A file left over that is not named here fails the row.
    std::vector<std::string> files;
    bool whole_transcript = false;  // talvane3 shows these texts and nothing else
};

// Describes a talvane3 run by excerpts: the texts are looked for in order and what stands between
// them is free. When the result is neither whole nor river, at least one text is needed, because
// expect_shown() takes the last one as the end of the output.
Face talvane3(std::string answers, std::vector<std::string> shown, int status, Result result,
             std::vector<std::string> files)
{
    // The members are filled by position, so this order has to follow the declaration of Face. The
    // empty optional in second place is what marks the run as talvane3's.
    return {std::move(answers), std::nullopt, std::move(shown), status, result, std::move(files)};
}
// talvane3's whole transcript.
Face transcript(std::string answers, std::string output, int status, Result result, std::vector<std::string> files)
{
    // The whole output is passed as one text, and the true at the end makes expect_shown() compare
    // it for equality instead of searching for it.
    return {std::move(answers), std::nullopt, {std::move(output)}, status, result, std::move(files), true};
}
// talvane-batch over the river with the console program's rules, its result where talvane3 puts
// it, with these options in place of the usual ones or added; an option without a value is a flag.
Face batch(const std::vector<std::pair<std::string, std::string>>& changes, std::vector<std::string> shown, int status,
          Result result, std::vector<std::string> files)
{
    // The command line that matches the standard answers typed into talvane3. Options with a value
    // come as two elements, name and then value, which the replacement below relies on. The flags
    // stand at the end.
    std::vector<std::string> options{"--mask", "images/rivers/m1.raw", "--centerline", "images/rivers/s1.raw",
                                     "--start", "0,0", "--start-altitude", "10", "--end", "0,3",
                                     "--end-altitude", "10.75", "--output", "images/rivers/out_talvane_m4.raw",
                                     "--quiet", "--like-console"};
    // Each change either replaces a value or adds to the end. {"--start", "5,5"} finds --start and
    // overwrites the 0,0 after it; {"--size", "2,4"} is not among the usual options and is
    // appended as two elements; {"--overwrite", ""} is appended as one.
    for (const auto& [option, value] : changes) {
        const auto named = std::find(options.begin(), options.end(), option);
        // An empty value stands for a flag and does not overwrite anything, so this function
        // cannot express an option whose value is empty. The rows for empty values edit the
        // finished option list instead.
        if (named != options.end() && !value.empty()) {
            *(named + 1) = value;
            // Without this the option would be appended as well, and the program would be given it
            // twice.
            continue;
        }
        options.push_back(option);
        if (!value.empty())
            options.push_back(value);
    }
    // The answers are empty because the options say everything. The presence of the option list,
    // even an empty one, is what marks the Face as talvane-batch's.
    return {"", options, std::move(shown), status, result, std::move(files)};
}

// The same run by talvane-batch's own defaults, the rules for real rivers, not the console
// program's.
Face by_batch_defaults(Face face)
{
    // The face has to come from batch(), since the option list is used without a test that there
    // is one. It was passed by value, so the caller's face keeps its flag. The other options keep
    // their order.
    std::erase(*face.options, std::string("--like-console"));
    return face;
}

// What a row needs beyond the river files.
struct Needs {
    // The name typed for the result, without _talvane_m4 and extension. expect_result() looks for
    // the raster under it and expect_untouched() passes over its two files, so a row that leaves
    // its result under another name has to set this.
    std::string result_name = "out";
    bool unprivileged = false;   // file permissions must stop the program
    std::size_t disk_bytes = 0;  // the river directory on a file system of this size
    bool gdal = false;           // talvane-batch reads or writes a GIS file
};

// One fault and what each program must do about it; a program without a run here does not
// meet the fault (an answer talvane-batch never asks, an option talvane3 does not have).
struct Row {
    // Also the source of the test's name: row_test_name() keeps its letters and digits. Rows for
    // talvane-batch alone mostly begin with "batch:", which makes them easy to pick with a test
    // filter.
    std::string name;
    FileSetup setup;  // what is wrong with the river files
    // A row may fill this, the next member or both. Each one filled is run on its own fresh copy
    // of the river with the same setup applied.
    std::optional<Face> console;
    std::optional<Face> batch;
    // Left out in most rows. Where it is given it comes last, with the members that matter named,
    // as in {.unprivileged = true}.
    Needs needs = {};
};

// A directory moved onto a small file system of its own, so that it fills up; nothing when the
// system refuses to mount one.
class SmallDisk {
public:
    // Reads the directory's files, mounts the new file system over the directory and writes the
    // files back, so that they take up space there. It handles the plain files at the top of the
    // directory, so rows with disk_bytes should put nothing but plain files in place: opening a
    // pipe here would wait for a writer.
    SmallDisk(const std::string& directory, std::size_t bytes) : directory_(directory)
    {
        // The contents have to be held in memory, because once the mount succeeds the files
        // beneath can no longer be reached through this path.
        std::vector<std::pair<fs::path, std::string>> files;
        for (const auto& entry : fs::directory_iterator(directory))
            files.emplace_back(entry.path().filename(), read_all(entry.path()));
        // tmpfs hands out whole pages, so with pages of 4096 bytes even a tiny file takes one.
        // With 5 * 4096 bytes the four inputs take four pages and talvane3's result descriptor the
        // fifth, and nothing is left for the raster. With 4 * 4096 the inputs alone fill the disk.
        const std::string size = "size=" + std::to_string(bytes);
        // Mounting takes a privilege that many test environments do not give. A refusal is not an
        // error here: it is recorded, and check_row() skips the row.
        mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0;
        // After a refused mount this loop runs as well and writes the same bytes over the files
        // they came from, so the directory holds the same contents either way.
        for (const auto& [name, bytes_of_file] : files)
            write_all(directory_ / name, bytes_of_file);
    }
    // Takes the small file system away and uncovers the directory as it was before the mount.
    // Files that the program left on the disk go with it, so the checks have to be done while this
    // object lives.
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the directory tree at once even if something still
        // holds a file open on it. A plain unmount would be refused as busy, and the directory
        // could then not be cleared.
        if (mounted_)
            ::umount2(directory_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same directory a second time. With copying deleted there is no
    // implicit move either, so the object has to be built in place, as check_row() does with
    // emplace().
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // To be asked right after construction: when it is false the directory lies on its usual file
    // system, with no limit on its size.
    bool mounted() const { return mounted_; }

private:
    // Reads every byte as it is. The stream-buffer iterators do not skip white space, which
    // matters because a descriptor is made up of numbers and line ends.
    static std::string read_all(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The stream is a temporary, so it is closed and its buffer written out at the end of the
    // statement, before the next file is begun. The cast is needed because write() takes a signed
    // length.
    static void write_all(const fs::path& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The same directory as the constructor's parameter, kept because the destructor needs it
    // again to unmount.
    fs::path directory_;
    // Stays false unless the mount succeeded, which keeps the destructor from unmounting something
    // this object did not mount.
    bool mounted_ = false;
};

// Whether a run by the unprivileged user can start the program here at all.
bool unprivileged_runs_possible(const TempDir& dir)
{
    // With no answers at all, talvane3 has to stop at its first question, so the probe needs no
    // river files and leaves none behind.
    Launch launch = talvane3_launch(dir, "");
    launch.unprivileged = true;
    const Outcome probe = run(launch);
    // 1 is the status talvane3 ends with when the input stops at the directory name, as the row
    // "no directory name" states. Any other ending is taken to mean that the program did not get
    // as far as its first question under that user.
    return probe.exited && probe.exit_status == 1;
}

// The regular files in the river directory and their bytes; links, devices and files that cannot
// be read are left out.
std::map<std::string, std::string> river_files(const TempDir& dir)
{
    std::map<std::string, std::string> files;
    // A directory that cannot be opened gives an empty map instead of an exception, because the
    // iterator made with an error code then starts at its end.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir.at(rivers), ignored)) {
        // The link test has to come first: is_regular_file() follows links, so a link to a plain
        // file would otherwise be read and recorded as a file of its own.
        if (entry.is_symlink() || !entry.is_regular_file())
            continue;  // before opening it: a pipe would wait for a writer
        std::ifstream in(entry.path(), std::ios::binary);
        // Such a file is left out without a failure. A row that takes all rights from m1.raw would
        // otherwise stop here when the tests run as an ordinary user, to whom the bits apply as
        // well.
        if (!in)
            continue;
        // The bytes go into the map whole, so two snapshots can be compared without opening the
        // files again. That suits these rasters of a few bytes.
        files[entry.path().filename()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return files;
}

// Every file there before the run, but the result's, is there still and holds the same bytes.
void expect_untouched(const TempDir& dir, const std::map<std::string, std::string>& before, const Needs& needs)
{
    // Read by the same rules as the snapshot before the run, so a file that was left out there is
    // not compared here.
    const std::map<std::string, std::string> after = river_files(dir);
    // The loop goes over the old files, so it finds those changed or removed. New files are not
    // seen here; the comparison of the listing in check_row() finds them.
    for (const auto& [name, bytes] : before) {
        // A run may replace its own result, and expect_result() judges that. The names come from
        // Needs::result_name: in the row whose mask is called x_talvane_m4.raw it is still out, so
        // that mask is compared like any other input.
        if (name == needs.result_name + "_talvane_m4.raw" || name == needs.result_name + "_talvane_m4.txt")
            continue;
        // A file that has gone and one with other bytes fail with the same message. The test
        // against end() has to stand first, since there is no content to compare when the name was
        // not found.
        const auto kept = after.find(name);
        EXPECT_TRUE(kept != after.end() && kept->second == bytes) << name << " was changed or removed";
    }
}

// Checks the result raster against the one state the row names, and for whole and river its
// descriptor too. Other files are the business of the listing and of expect_untouched().
void expect_result(const TempDir& dir, const Face& run, const Needs& needs)
{
    // These paths are relative to the test's directory. They are short enough for the failure
    // messages, while dir.at() makes them usable for the file system calls.
    const std::string raster = rivers + "/" + needs.result_name + "_talvane_m4.raw";
    const std::string descriptor = rivers + "/" + needs.result_name + "_talvane_m4.txt";
    std::error_code ignored;
    // True for a plain file, or for a link that leads to one. A directory at that name, a link to
    // a device and no file at all give false without throwing. That is why some rows list
    // out_talvane_m4.raw among the files and still expect an absent result.
    const bool present = fs::is_regular_file(dir.at(raster), ignored);
    switch (run.result) {
    case Result::absent:
        EXPECT_FALSE(present) << raster;
        break;
    case Result::empty:
        // The size is asked for after the presence test succeeds; fs::file_size() throws when the
        // file does not exist.
        EXPECT_TRUE(present && fs::file_size(dir.at(raster)) == 0) << raster << " should be empty";
        break;
    // Compares the raster's length with the size in the descriptor that the run itself wrote, so
    // it works for any size of river without the row stating it. The pixel values are not looked
    // at.
    case Result::whole: {
        // A fatal check, which leaves this function, because without the raster there is no length
        // to compare. The test of the opened descriptor below is fatal for the same reason: a null
        // pointer must not reach read_descriptor().
        ASSERT_TRUE(present) << raster;
        Descriptor size;
        std::FILE* file = std::fopen(dir.at(descriptor).c_str(), "r");
        ASSERT_NE(file, nullptr);
        // A descriptor has six values, as the text compared in the river case shows. A smaller
        // number here means that the program left its descriptor incomplete.
        EXPECT_EQ(read_descriptor(file, size), 6);
        std::fclose(file);
        // 4 bytes a pixel: the usual river of 2 lines and 4 columns gives 32 bytes, the wide river
        // of 4 by 5 gives 80. A run that stopped while writing would leave fewer.
        EXPECT_EQ(fs::file_size(dir.at(raster)), 4ull * static_cast<unsigned>(size.lines * size.columns));
        break;
    }
    // The strictest state, for runs where the fault must have no influence on the answer, such as
    // a cycle refused and typed again. Rows whose fault changes altitudes or the descriptor use
    // whole instead.
    case Result::river:
        EXPECT_EQ(dir.read(raster), shown::river_result());
        // Begins with the 2 lines and 4 columns of the mask and ends with 5, the pixel size, which
        // a descriptor gives in its sixth field. A run that lost the pixel size would fail here.
        EXPECT_EQ(dir.read(descriptor), "2\n4\n4\n-2147483648\n2147483647\n5\n");
        break;
    // The descriptor needs no check here: the rows with an earlier result write the raster alone,
    // and their file lists would show a new out_talvane_m4.txt.
    case Result::earlier:
        EXPECT_EQ(dir.read(raster), earlier_result);
        break;
    }
}

// Turns a Face into something run() can start. The talvane3 launch is the base for both programs;
// for talvane-batch its program and arguments are replaced.
Launch launch_for(const TempDir& dir, const Face& run, const Needs& needs)
{
    Launch launch = talvane3_launch(dir, run.answers);
    if (run.options) {
#ifdef TALVANE_BATCH_BINARY
        // In a build without talvane-batch the name is not defined and the program would stay
        // talvane3, but check_row() passes over faces with options in that case, so no such launch
        // is made.
        launch.program = TALVANE_BATCH_BINARY;
#endif
        launch.arguments = *run.options;
    }
    // Comes from the row and not from the Face, so it applies to both programs where a row has
    // both.
    launch.unprivileged = needs.unprivileged;
    return launch;
}

// Checks what the run printed. The two programs have opposite rules: talvane-batch puts its
// messages on standard error and leaves standard output empty, while talvane3 talks on standard
// output and leaves standard error empty.
void expect_shown(const Face& run, const Outcome& out)
{
    // Used for the two exact comparisons. Being joined, the texts also have to follow one another
    // with nothing between them, so each must carry its own line ends.
    std::string all;
    for (const std::string& text : run.shown)
        all += text;
    if (run.options) {
        // Equality, so a message too many fails as well as one too few. A row that expects no text
        // asks for an empty standard error, as the one with the overlong centerline raster does
        // for talvane-batch.
        EXPECT_EQ(out.errors, all);
        EXPECT_EQ(out.output, "");
        return;
    }
    EXPECT_EQ(out.errors, "");
    if (run.whole_transcript) {
        EXPECT_EQ(out.output, all);
        return;
    }
    // The place in the output from which the next text is looked for. It moves past each text
    // found, so a text listed twice has to appear twice, and texts in the wrong order are not
    // found.
    std::size_t at = 0;
    for (const std::string& text : run.shown) {
        const std::size_t found = out.output.find(text, at);
        EXPECT_NE(found, std::string::npos) << "not shown in order: " << text << "\nin: " << out.output;
        // After a text that was not found the place stays where it was, so the later texts are
        // still looked for and one run reports all that are missing.
        at = found == std::string::npos ? at : found + text.size();
    }
    // A run that leaves no full result must stop with its message as the last thing shown. Without
    // this test a program that printed the message and then went on asking would pass. Runs with
    // whole or river go on after the texts listed, so nothing is asked of their end.
    if (run.result != Result::whole && run.result != Result::river) {
        EXPECT_TRUE(out.output.ends_with(run.shown.back())) << out.output;
    }
}

// Builds the whole table. The helpers inside capture the local strings by reference, which works
// because they are called here and the rows they return own copies. A row's place becomes part of
// its test's name, so adding one in the middle renumbers the tests after it.
std::vector<Row> matrix_rows()
{
    // The answers of the dataset dialog, followed in most rows by the end points. Kept apart from
    // them so that rows can stop the input in between or put a refused cycle there.
    const std::string dataset = river_dataset_answers;
    const std::string end_points = river_end_point_answers;
    // All the answers of a run without a fault. Rows with a fault in the files use it too: a
    // program that should stop early then has further answers waiting, so one that wrongly goes on
    // is noticed by its output.
    const std::string complete = dataset + end_points;
    // For a river whose m1.txt is gone: after the mask's name come 2 lines, 4 columns and pixel
    // size 5, the answers to the questions that then arise. The centerline still has its
    // descriptor, so no size follows s1.
    const std::string with_typed_mask_size = "rivers\nm1\n2\n4\n5\ns1\nout\n" + end_points;
    // The transcript up to the mask's name, up to the centerline's name, the whole dataset
    // dialog, and a whole run.
    const std::string start = shown::banner() + shown::directory_prompt + shown::mask_prompt;
    // Continues start with the size read from the mask's descriptor. Faults in the centerline's
    // files show up after this point, those in the mask's before it.
    const std::string mask_read = start + shown::first_size(2, 4) + shown::soul_prompt;
    // Ends after the question for the result's name. By the end of this dialog the result files
    // have been created, which is why a run that stops later leaves an empty raster.
    const std::string dialog = shown::dataset_dialog(2, 4);
    // The six questions for the two end points. It is repeated in a transcript for each time the
    // end points are asked again.
    const std::string cycle = shown::end_point_cycle();
    // What a run prints after its last end point has been accepted; dialog, cycle and tail
    // together are the transcript of a complete run.
    const std::string tail = shown::river_run_tail();
    // A name at the limit of 127 is accepted as a name, but images/ in front of it makes the path
    // 134 characters before any file name is added, so the row for it expects the refusal of the
    // path.
    const std::string name127(127, 'd');
    // One character over the limit, refused as a name before a path is made from it.
    const std::string name128(128, 'n');
    const std::string mask109(109, 'm');  // images/rivers/ + name + .raw: 127 characters
    // One more letter gives 14 + 110 + 4 = 128 characters, the first length refused.
    const std::string mask110(110, 'm');
    const std::string result98(98, 'r');  // images/rivers/ + name + _talvane_m4.raw: 127 characters
    // Here 14 + 99 + 15 = 128 characters, one over. Although the name is far shorter than 127, the
    // ending _talvane_m4.raw takes it over the limit.
    const std::string result99(99, 'r');
    // The largest lines and columns that a signed 32-bit integer holds. Their product is about 4.6
    // * 10^18 pixels; at 4 bytes each this is 2^64 - 2^34 + 4 bytes, beyond a signed 64-bit count
    // and just under the end of an unsigned one, so the program's size arithmetic is tried at its
    // edge.
    const std::string huge = "2147483647 2147483647 1 0 255 5\n";
    // A size whose arithmetic is harmless but whose memory is not: 10^12 pixels, or 4 * 10^12
    // bytes for a raster of 4 bytes a pixel.
    const std::string million = "1000000\n1000000\n1\n0\n255\n5\n";
    // Closes the messages that go with exit status 2. A value that is well formed but cannot be
    // used, such as a start point outside the raster, ends with status 1 and without this line.
    const std::string try_help = "Try 'talvane-batch --help'.\n";
    // Reading and entering for everyone, writing for no one. In a directory with these rights the
    // inputs can be found and opened, but no file can be created.
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // The raster's full name. It serves in the file list of the row with the longest accepted
    // path, which also passes result98 as its result name.
    const std::string long_results = result98 + "_talvane_m4.raw";
    // talvane3 writes this after the end of a normal run, since the raster is filled last. The
    // file lists of the rows that use it must not hold the raster.
    const std::string cannot_write_result =
        "\n Cannot write images/rivers/out_talvane_m4.raw: No space left on device; the file is removed\n";
    // The answers for a run whose first cycle of end points is refused and whose second is right.
    // The refused text has to end its own line, or the next answers would run into it.
    const auto complete_dataset_then = [&](const std::string& refused) { return dataset + refused + end_points; };
    // An answer that is not a number in a cycle that is then typed again right.
    const auto not_a_number_row = [&](const std::string& answer, const std::string& refused, const char* question) {
        // The refusal is looked for first and the normal end of a run after it, and the result has
        // to equal that of a run without the mistake. The refused answers are passed without a
        // line end, which is added here.
        return Row{"an answer that is not a number: " + answer, as_is,
                   talvane3(complete_dataset_then(refused + "\n"), {shown::not_a_number(question, answer), tail}, 0,
                            Result::river, inputs_and_results),
                   std::nullopt};
    };
    // Returns one row for a river that both programs must turn down because the walk cannot be
    // made on it. They report it in different words, so both messages are passed; the prefix
    // talvane-batch: is added here.
    const auto walk_limit_rows = [&](const char* name, FileSetup setup, const std::string& answers, int lines,
                                     int columns, const std::string& message, const std::string& batch_message,
                                     const std::vector<std::pair<std::string, std::string>>& batch_options) {
        // The programs differ in what they leave: talvane3 has created its result files in the
        // dialog and stops with an empty raster, while talvane-batch leaves no output at all.
        return Row{name, std::move(setup),
                   transcript(answers, shown::dataset_dialog(lines, columns) + cycle + message, 1, Result::empty,
                              inputs_and_results),
                   batch(batch_options, {"talvane-batch: " + batch_message}, 1, Result::absent, inputs)};
    };
    // A mask of the river's size with a geotransform, and a file of the given features for its centerline.
    const std::string georeferenced_mask = "ncols 4\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 1 1 1\n1 1 1 1\n";
    // Puts a geometry type and its coordinates into the text of a GeoJSON feature. The coordinates
    // are pasted in unchecked, which lets the rows pass NaN and -Infinity. The two closing braces
    // end the geometry and the feature.
    const auto feature = [](const std::string& type, const std::string& coordinates) {
        return R"({"type": "Feature", "properties": {}, "geometry": {"type": ")" + type + R"(", "coordinates": )" +
               coordinates + "}}";
    };
    const auto line_file_row = [&](const std::string& name, const std::string& features, const std::string& message) {
        return Row{"batch: " + name,
                   both(holding("m1.asc", georeferenced_mask),
                        holding("lines.geojson", R"({"type": "FeatureCollection", "features": [)" + features + "]}")),
                   std::nullopt,
                   by_batch_defaults(batch({{"--mask", "images/rivers/m1.asc"},
                                            {"--centerline", "images/rivers/lines.geojson"}},
                                           {"talvane-batch: 'images/rivers/lines.geojson'" + message + "\n"}, 1,
                                           Result::absent, inputs_and({"lines.geojson", "m1.asc"}))),
                   {.gdal = true}};
    };
    // Used for an empty centerline raster and for one whose pixels hold values other than 1: by
    // talvane3's rules neither has a pixel to walk on.
    const std::string too_few_pixels = "\n The River Soul raster holds 0 centerline pixels (value 1): the centerline "
                                       "walk needs at least 2\n";

    // Each entry gives the name, the setup, talvane3's run, talvane-batch's run and, where needed,
    // the Needs; std::nullopt stands for a program that is not run. Use transcript() where every
    // character counts and talvane3() where a few texts do. The file lists are for the state after
    // the run, so a setup that takes a file away or adds one has to be matched in them, as
    // without("m1.txt") is by inputs_and({}, {"m1.txt"}), unless the program creates that file
    // anew.
    std::vector<Row> rows{
        // Files that are missing, or not what they should be.
        {"mask raster missing", without("m1.raw"),
         transcript(complete, start + shown::no_raster("images/rivers/m1.raw"), 0, Result::absent,
                    inputs_and({}, {"m1.raw"})),
         batch({}, {"talvane-batch: cannot open 'images/rivers/m1.raw': No such file or directory\n"}, 1,
               Result::absent, inputs_and({}, {"m1.raw"}))},
        {"mask raster and its descriptor missing: a name mistyped", both(without("m1.raw"), without("m1.txt")),
         transcript(complete, start + shown::no_raster("images/rivers/m1.raw"), 0, Result::absent,
                    inputs_and({}, {"m1.raw", "m1.txt"})),
         batch({}, {"talvane-batch: cannot open 'images/rivers/m1.raw': No such file or directory\n"}, 1,
               Result::absent, inputs_and({}, {"m1.raw", "m1.txt"}))},
        {"mask name typed with its extension", as_is,
         transcript("rivers\nm1.raw\n", start + shown::no_raster("images/rivers/m1.raw.raw"), 0, Result::absent,
                    inputs),
         std::nullopt},
        {"centerline raster missing", without("s1.raw"),
         talvane3(complete, {shown::no_raster("images/rivers/s1.raw")}, 0, Result::absent, inputs_and({}, {"s1.raw"})),
         std::nullopt},
        {"directory missing", as_is,
         transcript("lakes\nm1\n", start + shown::no_raster("images/lakes/m1.raw"), 0, Result::absent, inputs),
         std::nullopt},
        {"directory name that names a file", [](const TempDir& d) { d.write("images/lake", "1"); },
         talvane3("lake\nm1\n", {shown::no_raster("images/lake/m1.raw")}, 0, Result::absent, inputs), std::nullopt},
        {"mask descriptor missing: asked for and created, or given by --size", without("m1.txt"),
         talvane3(with_typed_mask_size, {shown::no_descriptor("images/rivers/m1.txt"), shown::first_size(2, 4)}, 0,
                  Result::whole, inputs_and_results),
         batch({{"--size", "2,4"}}, {}, 0, Result::whole, inputs_and(results, {"m1.txt"}))},
        {"mask descriptor missing, no size given", without("m1.txt"),
         talvane3("rivers\nm1\n", {shown::no_descriptor("images/rivers/m1.txt", 1), no_answer("number of lines")}, 1,
                  Result::absent, inputs_and({}, {"m1.txt"})),
         batch({}, {"talvane-batch: cannot open the descriptor 'images/rivers/m1.txt' of 'images/rivers/m1.raw': No "
                    "such file or directory; give the raster's size with --size LINES,COLUMNS\n"},
               1, Result::absent, inputs_and({}, {"m1.txt"}))},
        {"mask descriptor that cannot be created", link_at("m1.txt", "no/such/directory/m1.txt"),
         transcript(with_typed_mask_size,
                    start + shown::no_descriptor("images/rivers/m1.txt") +
                        "\n Warning: cannot create images/rivers/m1.txt: No such file or directory\n" +
                        shown::first_size(2, 4) + shown::soul_prompt + shown::second_size(2, 4) + shown::same_size +
                        shown::result_prompt + cycle + tail,
                    0, Result::whole, inputs_and_results),
         std::nullopt},
        {"mask raster is a directory", directory_at("m1.raw"),
         talvane3(complete, {"\n Cannot read images/rivers/m1.raw: Is a directory\n"}, 1, Result::absent, inputs),
         batch({}, {"talvane-batch: cannot read 'images/rivers/m1.raw': Is a directory\n"}, 1, Result::absent, inputs)},
        {"centerline raster is a directory", directory_at("s1.raw"),
         talvane3(complete, {"\n Cannot read images/rivers/s1.raw: Is a directory\n"}, 1, Result::absent, inputs),
         std::nullopt},
        {"mask descriptor is a directory", directory_at("m1.txt"),
         transcript(complete, start + "\n Cannot read images/rivers/m1.txt: Is a directory\n", 1, Result::absent,
                    inputs),
         batch({}, {"talvane-batch: Cannot read images/rivers/m1.txt: Is a directory\n"}, 1, Result::absent, inputs)},
        {"result raster is a directory", directory_at("out_talvane_m4.raw"),
         transcript(complete, dialog + "\n Cannot create images/rivers/out_talvane_m4.raw: Is a directory\n", 1,
                    Result::absent, inputs_and({"out_talvane_m4.raw"})),
         std::nullopt},
        {"result descriptor is a directory", directory_at("out_talvane_m4.txt"),
         transcript(complete, dialog + "\n Cannot create images/rivers/out_talvane_m4.txt: Is a directory\n", 1,
                    Result::empty, inputs_and_results),
         std::nullopt},
        {"mask raster that fails to read", link_at("m1.raw", "/proc/self/mem"),
         talvane3(complete, {cycle, "\n Cannot read images/rivers/m1.raw: Input/output error\n"}, 1, Result::empty,
                  inputs_and_results),
         batch({}, {"talvane-batch: 'images/rivers/m1.raw' holds 0 bytes, fewer than the 8 of its 2 lines of 4 pixels\n"}, 1, Result::absent, inputs)},
        {"batch: mask raster a device that ends at once", link_at("m1.raw", "/dev/null"), std::nullopt,
         batch({}, {"talvane-batch: 'images/rivers/m1.raw' holds 0 bytes, fewer than the 8 of its 2 lines of 4 "
                    "pixels\n"},
               1, Result::absent, inputs)},
        {"mask raster unreadable", mode_of("m1.raw", fs::perms::none),
         talvane3(complete, {shown::no_raster("images/rivers/m1.raw")}, 0, Result::absent, inputs), std::nullopt,
         {.unprivileged = true}},
        {"batch: mask raster unreadable", both(mode_of("m1.raw", fs::perms::none), mode_of("", fs::perms::all)),
         std::nullopt,
         batch({}, {"talvane-batch: cannot open 'images/rivers/m1.raw': Permission denied\n"}, 1, Result::absent,
               inputs),
         {.unprivileged = true}},
        {"centerline raster unreadable", mode_of("s1.raw", fs::perms::none),
         talvane3(complete, {shown::no_raster("images/rivers/s1.raw")}, 0, Result::absent, inputs), std::nullopt,
         {.unprivileged = true}},
        {"mask descriptor unreadable: asked for, cannot be replaced",
         both(mode_of("m1.txt", fs::perms::none), mode_of("", fs::perms::all)),
         talvane3(with_typed_mask_size,
                  {shown::no_descriptor("images/rivers/m1.txt"),
                   "\n Warning: cannot create images/rivers/m1.txt: Permission denied\n", cycle},
                  0, Result::whole, inputs_and_results),
         std::nullopt, {.unprivileged = true}},
        {"output directory not writable", mode_of("", read_only),
         talvane3(complete,
                  {shown::result_prompt, "\n Cannot create images/rivers/out_talvane_m4.raw: Permission denied\n"}, 1,
                  Result::absent, inputs),
         batch({}, {"talvane-batch: cannot create a file in the directory of 'images/rivers/out_talvane_m4.raw': "
                    "Permission denied\n"},
               1, Result::absent, inputs),
         {.unprivileged = true}},

        // Empty files, and rasters shorter or longer than their size.
        {"empty mask raster: no river", holding("m1.raw", ""),
         talvane3(complete, {tail}, 0, Result::whole, inputs_and_results),
         batch({}, {"talvane-batch: 'images/rivers/m1.raw' holds 0 bytes, fewer than the 8 of its 2 lines of 4 pixels\n"}, 1, Result::absent, inputs)},
        {"empty centerline raster", holding("s1.raw", ""),
         talvane3(complete, {too_few_pixels}, 1, Result::empty, inputs_and_results),
         batch({}, {"talvane-batch: 'images/rivers/s1.raw' holds 0 bytes, fewer than the 8 of its 2 lines of 4 pixels\n"}, 1, Result::absent, inputs)},
        {"empty mask descriptor", holding("m1.txt", ""),
         talvane3(complete, {wrong_descriptor("m1")}, 1, Result::absent, inputs), std::nullopt},
        {"mask raster shorter than its size", holding("m1.raw", "\1\1\1"),
         talvane3(complete, {tail}, 0, Result::whole, inputs_and_results),
         batch({}, {"talvane-batch: 'images/rivers/m1.raw' holds 3 bytes, fewer than the 8 of its 2 lines of 4 pixels\n"}, 1, Result::absent, inputs)},
        {"mask raster longer than its size", holding("m1.raw", std::string(100, '\1')),
         talvane3(complete, {tail}, 0, Result::river, inputs_and_results), std::nullopt},
        {"centerline raster shorter than its size", holding("s1.raw", "\1\1"),
         talvane3(complete, {tail}, 0, Result::whole, inputs_and_results),
         batch({{"--trace", "images/rivers/trace.txt"}}, {"talvane-batch: 'images/rivers/s1.raw' holds 2 bytes, fewer than the 8 of its 2 lines of 4 pixels\n"}, 1, Result::absent, inputs)},
        {"centerline raster longer than its size", holding("s1.raw", std::string(4, '\1') + std::string(60, '\0')),
         talvane3(complete, {tail}, 0, Result::river, inputs_and_results),
         batch({}, {}, 0, Result::river, inputs_and_results)},

        // Descriptors holding garbage, negative, zero and huge values.
        {"descriptor of words", holding("m1.txt", "lines 2\ncolumns 4\n"),
         transcript(complete, start + wrong_descriptor("m1"), 1, Result::absent, inputs),
         batch({}, {"talvane-batch: Wrong descriptor images/rivers/m1.txt: it must begin with the number of lines "
                    "and the number of columns\n"},
               1, Result::absent, inputs)},
        {"descriptor of binary bytes", holding("s1.txt", std::string("\0\xff\x13\n", 4)),
         transcript(complete, mask_read + wrong_descriptor("s1"), 1, Result::absent, inputs), std::nullopt},
        {"descriptor with a single integer", holding("m1.txt", "2\n"),
         transcript(complete, start + wrong_descriptor("m1"), 1, Result::absent, inputs),
         batch({}, {"talvane-batch: Wrong descriptor images/rivers/m1.txt: it must begin with the number of lines "
                    "and the number of columns\n"},
               1, Result::absent, inputs)},
        {"descriptor with lines beyond 32 bits", holding("m1.txt", "99999999999 4 1 0 255 5\n"),
         talvane3(complete, {wrong_descriptor("m1")}, 1, Result::absent, inputs), std::nullopt},
        {"descriptor with no lines", holding("m1.txt", "0\n4\n1\n0\n255\n5\n"),
         transcript(complete,
                    start + "\n Wrong size in images/rivers/m1.txt: 0 lines, 4 columns (both must be at least 1)\n", 1,
                    Result::absent, inputs),
         batch({}, {"talvane-batch: Wrong size in images/rivers/m1.txt: 0 lines, 4 columns (both must be at least "
                    "1)\n"},
               1, Result::absent, inputs)},
        {"descriptor with negative lines", holding("m1.txt", "-2 4 1 0 255 5\n"),
         talvane3(complete, {"\n Wrong size in images/rivers/m1.txt: -2 lines, 4 columns (both must be at least 1)\n"},
                  1, Result::absent, inputs),
         batch({}, {"talvane-batch: Wrong size in images/rivers/m1.txt: -2 lines, 4 columns (both must be at least "
                    "1)\n"},
               1, Result::absent, inputs)},
        {"centerline descriptor with zero columns", holding("s1.txt", "2 0 1 0 255 5\n"),
         transcript(complete,
                    mask_read + "\n Wrong size in images/rivers/s1.txt: 2 lines, 0 columns (both must be at least 1)\n",
                    1, Result::absent, inputs),
         std::nullopt},
        {"descriptors of a huge size", both(holding("m1.txt", huge), holding("s1.txt", huge)),
         transcript(complete,
                    start + shown::first_size(2147483647, 2147483647) + shown::soul_prompt +
                        shown::second_size(2147483647, 2147483647) + shown::same_size + shown::result_prompt +
                        "\n Not enough memory for rasters of 2147483647 lines and 2147483647 columns, the size in "
                        "images/rivers/m1.txt\n",
                    1, Result::absent, inputs),
         std::nullopt},  // the batch run's memory, which the machine sets: Batch.ARasterTooLargeForTheMachine...
        {"batch: a huge size over a small file", both(holding("m1.txt", "46341 46341 1 0 255 5"),
                                                        holding("s1.txt", "46341 46341 1 0 255 5")),
         std::nullopt,
         batch({}, {"talvane-batch: 'images/rivers/m1.raw' holds 8 bytes, fewer than the 2147488281 of its 46341 "
                    "lines of 46341 pixels\n"},
               1, Result::absent, inputs)},
        {"size beyond the machine's memory", both(holding("m1.txt", million), holding("s1.txt", million)),
         transcript(complete,
                    start + shown::first_size(1000000, 1000000) + shown::soul_prompt +
                        shown::second_size(1000000, 1000000) + shown::same_size + shown::result_prompt +
                        "\n Not enough memory for rasters of 1000000 lines and 1000000 columns, the size in "
                        "images/rivers/m1.txt\n",
                    1, Result::absent, inputs),
         std::nullopt},
        {"typed size beyond the machine's memory: the descriptor it is saved in is named", without("m1.txt"),
         talvane3("rivers\nm1\n1000000\n1000000\n5\ns1\nout\n",
                  {shown::not_same_size, shown::result_prompt,
                   "\n Not enough memory for rasters of 1000000 lines and 1000000 columns, the size in "
                   "images/rivers/m1.txt\n"},
                  1, Result::absent, inputs),
         std::nullopt},
        {"descriptor that begins with a UTF-8 byte order mark", holding("m1.txt", "\xEF\xBB\xBF" "2\n4\n1\n0\n255\n5\n"),
         transcript(complete, dialog + cycle + tail, 0, Result::river, inputs_and_results),
         batch({}, {}, 0, Result::river, inputs_and_results)},
        {"descriptors of different sizes", holding("s1.txt", "3 5 1 0 255 5"),
         transcript(complete,
                    mask_read + shown::second_size(3, 5) + shown::not_same_size + shown::result_prompt + cycle + tail, 0,
                    Result::river, inputs_and_results),
         batch({}, {"talvane-batch: warning: the centerline has 3 lines and 5 columns, the mask 2 lines and 4 columns: "
                    "the centerline is read at the mask's size\n"},
               0, Result::river, inputs_and_results)},
        {"mask descriptor without its pixel size", holding("m1.txt", "2\n4\n1\n0\n255\n"),
         talvane3(complete, {tail}, 0, Result::whole, inputs_and_results),
         batch({}, {"talvane-batch: warning: the mask's descriptor 'images/rivers/m1.txt' gives no pixel size (its "
                    "sixth field): the result's descriptor gives 0; give it with --pixel-size N\n"},
               0, Result::whole, inputs_and_results)},
        {"batch: mask descriptor with a pixel size that is not a number, and --pixel-size",
         holding("m1.txt", "2 4 1 0 255 five\n"), std::nullopt,
         batch({{"--pixel-size", "3"}},
               {"talvane-batch: warning: the mask's descriptor 'images/rivers/m1.txt' gives no pixel size (its sixth "
                "field): the result's descriptor takes --pixel-size 3\n"},
               0, Result::whole, inputs_and_results)},
        {"batch: --size and --pixel-size beside both descriptors", as_is, std::nullopt,
         batch({{"--size", "2,4"}, {"--pixel-size", "3"}},
               {"talvane-batch: warning: --size 2,4 is not used: both inputs have their descriptors\n",
                "talvane-batch: warning: --pixel-size 3 is not used: the mask's descriptor 'images/rivers/m1.txt' "
                "gives the pixel size\n"},
               0, Result::river, inputs_and_results)},
        {"typed zero lines", without("m1.txt"),
         transcript("rivers\nm1\n0\n",
                    start + shown::no_descriptor("images/rivers/m1.txt", 1) + wrong_answer("number of lines", "0"), 1,
                    Result::absent, inputs_and({}, {"m1.txt"})),
         std::nullopt},
        {"typed negative columns", without("s1.txt"),
         transcript("rivers\nm1\ns1\n2\n-4\n",
                    mask_read + shown::no_descriptor("images/rivers/s1.txt", 2) +
                        wrong_answer("number of columns", "-4"),
                    1, Result::absent, inputs_and({}, {"s1.txt"})),
         std::nullopt},
        {"typed lines beyond 32 bits", without("m1.txt"),
         talvane3("rivers\nm1\n4294967298\n", {wrong_answer("number of lines", "4294967298")}, 1, Result::absent,
                  inputs_and({}, {"m1.txt"})),
         std::nullopt},

        // Names and paths at and over their 127 characters.
        {"directory name of 127 characters: its paths are too long", as_is,
         talvane3(name127 + "\nm1\n", {too_long("Path", "images/" + name127)}, 1, Result::absent, inputs),
         std::nullopt},
        {"directory name of 128 characters", as_is,
         transcript(name128 + "\n", shown::banner() + shown::directory_prompt + too_long("Name", name128), 1,
                    Result::absent, inputs),
         std::nullopt},
        {"mask path of 127 characters", as_is,
         transcript("rivers\n" + mask109 + "\n", start + shown::no_raster("images/rivers/" + mask109 + ".raw"), 0,
                    Result::absent, inputs),
         std::nullopt},
        {"mask path of 128 characters", as_is,
         transcript("rivers\n" + mask110 + "\n", start + too_long("Path", "images/rivers/" + mask110), 1,
                    Result::absent, inputs),
         std::nullopt},
        {"result path of 127 characters", as_is,
         talvane3("rivers\nm1\ns1\n" + result98 + "\n" + end_points, {tail}, 0, Result::whole,
                  inputs_and({long_results, result98 + "_talvane_m4.txt"})),
         std::nullopt, {.result_name = result98}},
        {"result path of 128 characters", as_is,
         talvane3("rivers\nm1\ns1\n" + result99 + "\n", {too_long("Path", "images/rivers/" + result99)}, 1,
                  Result::absent, inputs),
         std::nullopt},
        {"result name of 128 characters", as_is,
         transcript("rivers\nm1\ns1\n" + name128 + "\n", dialog + too_long("Name", name128), 1, Result::absent,
                    inputs),
         std::nullopt},

        // Names that are not names, and results that would replace an input.
        {"a NUL in the result name, which would end it at the mask's name", as_is,
         transcript("rivers\nm1\ns1\nm1.raw" + std::string(1, '\0') + "\n" + end_points,
                    dialog + "\n Wrong name of the resulting file: m1.raw\\x00 (a name may hold no control character)\n", 1,
                    Result::absent, inputs),
         std::nullopt},
        {"an escape in the mask name", as_is,
         transcript("rivers\nm1\x1b[2J\n",
                    start + "\n Wrong name of the river mask: m1\\x1b[2J (a name may hold no control character)\n", 1,
                    Result::absent, inputs),
         std::nullopt},
        {"a NUL typed for a size is shown whole", without("m1.txt"),
         talvane3("rivers\nm1\n" + std::string(1, '\0') + "\n", {wrong_answer("number of lines", "\\x00")}, 1, Result::absent,
                  inputs_and({}, {"m1.txt"})),
         std::nullopt},
        {"result named over the mask", both(copy_of("m1.raw", "x_talvane_m4.raw"), copy_of("m1.txt", "x_talvane_m4.txt")),
         transcript("rivers\nx_talvane_m4\ns1\nx\n" + end_points,
                    dialog + "\n Cannot create images/rivers/x_talvane_m4.raw: it would replace the river mask "
                             "images/rivers/x_talvane_m4.raw\n",
                    1, Result::absent, inputs_and({"x_talvane_m4.raw", "x_talvane_m4.txt"})),
         batch({{"--mask", "images/rivers/x_talvane_m4.raw"}, {"--output", "images/rivers/x_talvane_m4.raw"},
                {"--overwrite", ""}},
               {"talvane-batch: the output 'images/rivers/x_talvane_m4.raw' would replace the input "
                "'images/rivers/x_talvane_m4.raw'\n"},
               1, Result::absent, inputs_and({"x_talvane_m4.raw", "x_talvane_m4.txt"}))},
        {"result descriptor that is a link to the result raster's name", link_at("out_talvane_m4.txt", "out_talvane_m4.raw"),
         transcript(complete,
                    dialog + "\n Cannot create images/rivers/out_talvane_m4.raw: it would replace the result "
                             "descriptor images/rivers/out_talvane_m4.txt\n",
                    1, Result::absent, inputs_and({"out_talvane_m4.txt"})),
         batch({}, {"talvane-batch: two outputs are the same file: 'images/rivers/out_talvane_m4.raw'\n"}, 1,
               Result::absent, inputs_and({"out_talvane_m4.txt"}))},
        {"result descriptor that is a second name of the centerline's", hard_link_at("out_talvane_m4.txt", "s1.txt"),
         transcript(complete,
                    dialog + "\n Cannot create images/rivers/out_talvane_m4.txt: it would replace the river soul's "
                             "descriptor images/rivers/s1.txt\n",
                    1, Result::absent, inputs_and({"out_talvane_m4.txt"})),
         batch({}, {"talvane-batch: the output 'images/rivers/out_talvane_m4.txt' would replace the input "
                    "'images/rivers/s1.txt'\n"},
               1, Result::absent, inputs_and({"out_talvane_m4.txt"}))},

        // Answers that are not numbers.
        {"typed lines that are letters", without("m1.txt"),
         transcript("rivers\nm1\nabc\n",
                    start + shown::no_descriptor("images/rivers/m1.txt", 1) + wrong_answer("number of lines", "abc"),
                    1, Result::absent, inputs_and({}, {"m1.txt"})),
         std::nullopt},
        {"pixel size that is letters answers the next question", without("m1.txt"),
         talvane3("rivers\nm1\n2\n4\nabc\n", {shown::no_raster("images/rivers/abc.raw")}, 0, Result::absent, inputs),
         std::nullopt},
        {"altitude in words: the cycle asked again", as_is,
         transcript(complete_dataset_then("0 0 ten 0 3 10.75\n"),
                    dialog + cycle + shown::not_a_number("altitude of the starting point", "ten") + cycle + tail, 0,
                    Result::river, inputs_and_results),
         std::nullopt},
        {"altitude in words, then the end of input", as_is,
         transcript(dataset + "0 0 ten 0 3 10.75\n",
                    dialog + cycle + shown::not_a_number("altitude of the starting point", "ten") +
                        shown::end_point_cycle_until(1) + no_answer("line i of the starting point"),
                    1, Result::empty, inputs_and_results),
         std::nullopt},
        not_a_number_row("nan", "0 0 nan 0 3 11", "altitude of the starting point"),
        not_a_number_row("inf", "0 0 10 0 3 inf", "altitude of the end point"),
        not_a_number_row("1e400", "0 0 1e400 0 3 1e401", "altitude of the starting point"),
        not_a_number_row("0x10", "0x10 0 10 0 3 11", "line i of the starting point"),
        not_a_number_row("1e0", "0 0 10 0 1e0 11", "column j of the end point"),
        {"a line number of two million digits is dropped in linear time", as_is,
         talvane3(complete_dataset_then(std::string(2'000'000, '7') + " 0 10 0 3 11\n"),
                  {shown::not_a_number("line i of the starting point", std::string(40, '7') + "..."), tail}, 0, Result::river,
                  inputs_and_results),
         std::nullopt},
        {"altitude with a decimal comma", as_is,
         talvane3(dataset + "0 0 12,5 0 3 13\n" + end_points, {shown::not_a_number("altitude of the starting point", "12,5"), tail},
                  0, Result::river, inputs_and_results),
         batch({{"--start-altitude", "12,5"}},
               {"talvane-batch: --start-altitude: '12,5' is not a number (use a full stop as decimal point)\n" +
                try_help},
               2, Result::absent, inputs)},
        {"letters in a refused cycle", as_is,
         talvane3(dataset + "0 0 120.5 0 3 abc def\n" + end_points, {shown::not_a_number("altitude of the end point", "abc"), tail},
                  0, Result::river, inputs_and_results),
         batch({{"--start", "a,b"}},
               {"talvane-batch: --start: 'a,b' is not LINE,COL, two whole numbers separated by a comma\n" + try_help},
               2, Result::absent, inputs)},
        {"altitudes in the wrong order", as_is,
         talvane3(dataset + "0 0 10 0 3 9\n" + end_points, {shown::altitude_caution, tail}, 0, Result::whole,
                  inputs_and_results),
         batch({{"--end-altitude", "9"}},
               {"talvane-batch: --end-altitude: 9 m is below --start-altitude 10 m; the upper end cannot lie lower "
                "than the lower end\n"},
               1, Result::absent, inputs)},
        {"altitude beyond the centimetres of the result", as_is,
         talvane3(dataset + "0 0 1e300 0 3 1e301\n" + end_points,
                  {"is beyond the range of the result in centimetres", tail}, 0, Result::whole, inputs_and_results),
         batch({{"--start-altitude", "1e300"}},
               {"talvane-batch: --start-altitude: '1e300' is beyond the range of the result in centimetres\n"}, 1,
               Result::absent, inputs)},
        // Centimetres truncated toward zero: -999.995 m would be -99999 cm as well.
        {"batch: altitudes at or below the no-value marker", as_is, std::nullopt,
         batch({{"--start-altitude", "-999.995"}, {"--end-altitude", "-999.99"}},
               {"talvane-batch: --start-altitude: '-999.995' m is at or below -999.99 m, which the result keeps for no "
                "value\n"},
               1, Result::absent, inputs)},
        {"batch: an end altitude at the no-value marker", as_is, std::nullopt,
         batch({{"--start-altitude", "-999.989"}, {"--end-altitude", "-999.99"}},
               {"talvane-batch: --end-altitude: '-999.99' m is at or below -999.99 m, which the result keeps for no "
                "value\n"},
               1, Result::absent, inputs)},
        {"batch: an altitude just above the no-value marker", as_is, std::nullopt,
         batch({{"--start-altitude", "-999.989"}, {"--end-altitude", "-999.98"}}, {}, 0, Result::whole,
               inputs_and_results)},

        // The end of standard input at every prompt.
        {"no directory name", as_is,
         transcript("", shown::banner() + shown::directory_prompt + no_answer("name of the directory"), 1,
                    Result::absent, inputs),
         std::nullopt},
        {"no mask name", as_is,
         talvane3("rivers\n", {no_answer("name of the river mask")}, 1, Result::absent, inputs), std::nullopt},
        {"no mask columns", without("m1.txt"),
         transcript("rivers\nm1\n2\n",
                    start + shown::no_descriptor("images/rivers/m1.txt", 2) + no_answer("number of columns"), 1,
                    Result::absent, inputs_and({}, {"m1.txt"})),
         std::nullopt},
        {"no mask pixel size", without("m1.txt"),
         talvane3("rivers\nm1\n2\n4\n", {no_answer("pixel size")}, 1, Result::absent, inputs_and({}, {"m1.txt"})),
         std::nullopt},
        {"no centerline name", as_is,
         transcript("rivers\nm1\n", mask_read + no_answer("name of the river soul"), 1, Result::absent, inputs),
         std::nullopt},
        {"no centerline lines", without("s1.txt"),
         talvane3("rivers\nm1\ns1\n", {no_answer("number of lines")}, 1, Result::absent, inputs_and({}, {"s1.txt"})),
         std::nullopt},
        {"no centerline columns", without("s1.txt"),
         talvane3("rivers\nm1\ns1\n2\n", {no_answer("number of columns")}, 1, Result::absent,
                  inputs_and({}, {"s1.txt"})),
         std::nullopt},
        {"no centerline pixel size", without("s1.txt"),
         talvane3("rivers\nm1\ns1\n2\n4\n", {no_answer("pixel size")}, 1, Result::absent, inputs_and({}, {"s1.txt"})),
         std::nullopt},
        {"no result name", as_is,
         transcript("rivers\nm1\ns1\n", dialog + no_answer("name of the resulting file"), 1, Result::absent, inputs),
         std::nullopt},
        {"no start line", as_is,
         transcript(dataset, dialog + shown::end_point_cycle_until(1) + no_answer("line i of the starting point"), 1,
                    Result::empty, inputs_and_results),
         std::nullopt},
        {"no start column", as_is,
         transcript(dataset + "0\n",
                    dialog + shown::end_point_cycle_until(2) + no_answer("column j of the starting point"), 1,
                    Result::empty, inputs_and_results),
         std::nullopt},
        {"no start altitude", as_is,
         transcript(dataset + "0 0\n",
                    dialog + shown::end_point_cycle_until(3) + no_answer("altitude of the starting point"), 1,
                    Result::empty, inputs_and_results),
         std::nullopt},
        {"no end line", as_is,
         transcript(dataset + "0 0 10\n", dialog + shown::end_point_cycle_until(4) + no_answer("line i of the end point"),
                    1, Result::empty, inputs_and_results),
         std::nullopt},
        {"no end column", as_is,
         transcript(dataset + "0 0 10 0\n",
                    dialog + shown::end_point_cycle_until(5) + no_answer("column j of the end point"), 1,
                    Result::empty, inputs_and_results),
         std::nullopt},
        {"no end altitude, no final line end", as_is,
         transcript(dataset + "0 0 10 0 3", dialog + cycle + no_answer("altitude of the end point"), 1, Result::empty,
                    inputs_and_results),
         std::nullopt},
        {"nothing after a refused cycle", as_is,
         transcript(dataset + "0 0 12 0 3 11\n",
                    dialog + cycle + shown::altitude_caution + shown::end_point_cycle_until(1) +
                        no_answer("line i of the starting point"),
                    1, Result::empty, inputs_and_results),
         std::nullopt},
        {"an unconvertible line that ends the input", as_is,
         transcript(dataset + "0 0 120.5 0 3 x",
                    dialog + cycle + shown::not_a_number("altitude of the end point", "x") + shown::end_point_cycle_until(1) +
                        no_answer("line i of the starting point"),
                    1, Result::empty, inputs_and_results),
         std::nullopt},

        // Results that cannot be written: a full disk.
        {"result raster on a full disk", link_at("out_talvane_m4.raw", "/dev/full"),
         transcript(complete, dialog + cycle + tail + cannot_write_result, 1, Result::absent,
                    inputs_and({"out_talvane_m4.txt"})),
         std::nullopt},
        {"result descriptor on a full disk", link_at("out_talvane_m4.txt", "/dev/full"),
         transcript(complete, dialog + "\n Cannot create images/rivers/out_talvane_m4.txt: No space left on device\n",
                    1, Result::empty, inputs_and({"out_talvane_m4.raw"})),
         std::nullopt},
        {"result raster on a full disk (a small file system)", as_is,
         talvane3(complete, {tail, cannot_write_result}, 1, Result::absent, inputs_and({"out_talvane_m4.txt"})),
         std::nullopt, {.disk_bytes = 5 * 4096}},
        {"batch: output on a full disk (a small file system)", as_is, std::nullopt,
         batch({}, {"talvane-batch: cannot write 'images/rivers/out_talvane_m4.raw': No space left on device\n"}, 1,
               Result::absent, inputs),
         {.disk_bytes = 4 * 4096}},
        // The inputs, the earlier outputs, the result and its descriptor fill the disk: the last output
        // cannot be written, and nothing has taken its name yet.
        {"batch: report on a full disk (a small file system)",
         both(holding("out_talvane_m4.raw", earlier_result), holding("out.json", "an earlier report")), std::nullopt,
         batch({{"--overwrite", ""}, {"--report", "images/rivers/out.json"}},
               {"talvane-batch: cannot write 'images/rivers/out.json': No space left on device\n"}, 1,
               Result::earlier, inputs_and({"out.json", "out_talvane_m4.raw"})),
         {.disk_bytes = 8 * 4096}},
        {"batch: trace on a full disk (a small file system)",
         both(holding("out_talvane_m4.raw", earlier_result), holding("out.trace", "an earlier trace")), std::nullopt,
         batch({{"--overwrite", ""}, {"--trace", "images/rivers/out.trace"}},
               {"talvane-batch: cannot write 'images/rivers/out.trace': No space left on device\n"}, 1,
               Result::earlier, inputs_and({"out.trace", "out_talvane_m4.raw"})),
         {.disk_bytes = 8 * 4096}},
        {"batch: GIS output on a full disk (a small file system)", as_is, std::nullopt,
         batch({{"--output", "images/rivers/out.tif"}},
               {"talvane-batch: warning: the mask 'images/rivers/m1.raw' has no georeferencing, and so neither has "
                "the result 'images/rivers/out.tif'\n",
                "talvane-batch: cannot write 'images/rivers/out.tif': No space left on device\n"},
               1, Result::absent, inputs),
         {.disk_bytes = 4 * 4096, .gdal = true}},
        {"batch: output named as a directory", as_is, std::nullopt,
         batch({{"--output", "images/rivers/"}},
               {"talvane-batch: 'images/rivers/' is a directory; name a file for the output\n"}, 1, Result::absent,
               inputs)},
        {"batch: output over a directory", directory_at("out_talvane_m4.raw"), std::nullopt,
         batch({{"--overwrite", ""}},
               {"talvane-batch: 'images/rivers/out_talvane_m4.raw' is a directory; name a file for the output\n"}, 1,
               Result::absent, inputs_and({"out_talvane_m4.raw"}))},
        // Renaming over a device or a pipe would put a regular file in its place.
        {"batch: output over a link to a device", link_at("out_talvane_m4.raw", "/dev/null"), std::nullopt,
         batch({{"--overwrite", ""}},
               {"talvane-batch: 'images/rivers/out_talvane_m4.raw' is a device, a pipe or a socket, not a file; name "
                "a file for the output\n"},
               1, Result::absent, inputs_and({"out_talvane_m4.raw"}))},
        {"batch: report over a pipe", pipe_at("out.json"), std::nullopt,
         batch({{"--overwrite", ""}, {"--report", "images/rivers/out.json"}},
               {"talvane-batch: 'images/rivers/out.json' is a device, a pipe or a socket, not a file; name a file for "
                "the output\n"},
               1, Result::absent, inputs_and({"out.json"}))},
        {"a failed run keeps the earlier result", both(holding("s1.raw", "\1"), holding("out_talvane_m4.raw",
                                                                                           earlier_result)),
         std::nullopt,
         batch({{"--overwrite", ""}}, {"talvane-batch: 'images/rivers/s1.raw' holds 1 byte, fewer than the 8 of its 2 lines of 4 pixels\n"}, 1, Result::earlier, inputs_and({"out_talvane_m4.raw"}))},

        // Centerlines drawn as lines, burned onto a georeferenced mask of the river's size.
        line_file_row("a vertex that is not a number",
                      feature("LineString", "[[0.5, 1.5], [1.5, 1.5]]") + ", " +
                          feature("LineString", "[[0.5, 0.5], [NaN, 0.5]]"),
                      ": feature 1 of the layer 'lines' has a vertex at nan,0.5, not a finite coordinate"),
        line_file_row("an infinite vertex", feature("LineString", "[[0.5, 1.5], [-Infinity, 1.5]]"),
                      ": feature 0 of the layer 'lines' has a vertex at -inf,1.5, not a finite coordinate"),
        line_file_row("a point among the lines",
                      feature("LineString", "[[0.5, 1.5], [3.5, 1.5]]") + ", " + feature("Point", "[0.5, 0.5]"),
                      ": feature 1 of the layer 'lines' is a point, not a line"),
        line_file_row("a centerline of points", feature("Point", "[0.5, 0.5]"),
                      ": the layer 'lines' holds Point geometries, not lines"),

        // End points and centerlines the walk cannot use whole.
        {"start point outside the raster", as_is,
         talvane3(dataset + "5 5 10 0 3 10.75\n" + end_points,
                  {"\n Caution: the starting point i = 5, j = 5 lies outside", tail}, 0, Result::whole,
                  inputs_and_results),
         batch({{"--start", "5,5"}}, {"talvane-batch: --start: 5,5 lies outside the raster of 2 lines and 4 columns\n"},
               1, Result::absent, inputs)},
        walk_limit_rows("rasters of one line", river({"11111"}, {"01100"}), dataset + "0 1 10 0 2 11\n", 1, 5,
                        "\n The centerline cannot be walked on rasters of 1 x 5 pixels (lines x columns): at least 2 "
                        "lines and 2 columns are needed\n",
                        "the raster of 1 line and 5 columns is too small for the walk: it needs at least 2 lines and "
                        "2 columns\n",
                        {{"--start", "0,1"}, {"--end", "0,2"}, {"--end-altitude", "11"}}),
        walk_limit_rows("rasters of one column", river({"1", "1", "1"}, {"0", "1", "1"}), dataset + "1 0 10 2 0 11\n",
                        3, 1,
                        "\n The centerline cannot be walked on rasters of 3 x 1 pixels (lines x columns): at least 2 "
                        "lines and 2 columns are needed\n",
                        "the raster of 3 lines and 1 column is too small for the walk: it needs at least 2 lines and "
                        "2 columns\n",
                        {{"--start", "1,0"}, {"--end", "2,0"}, {"--end-altitude", "11"}}),
        walk_limit_rows("a single centerline pixel", river({"111", "111", "111"}, {"000", "010", "000"}),
                        dataset + "1 1 10 1 1 11\n", 3, 3,
                        "\n The River Soul raster holds 1 centerline pixel (value 1): the centerline walk needs at "
                        "least 2\n",
                        "'images/rivers/s1.raw' holds 1 centerline pixel (value 1); the walk needs at least 2\n",
                        {{"--start", "1,1"}, {"--end", "1,1"}, {"--end-altitude", "11"}}),
        walk_limit_rows("centerline pixels of other values", river({"111", "111", "111"}, {"000", "2\xff" "0", "000"}),
                        dataset + "1 1 10 1 1 11\n", 3, 3, too_few_pixels,
                        "'images/rivers/s1.raw' holds 0 centerline pixels (value 1); the walk needs at least 2\n",
                        {{"--start", "1,1"}, {"--end", "1,1"}, {"--end-altitude", "11"}}),
        {"broken centerline", wide_river({"00000", "11011", "00000", "00000"}),
         talvane3(dataset + wide_river_end_points, {walk_warning(2, 4, 1, 1), "\n modif = 500 "}, 0, Result::whole,
                  inputs_and_results),
         batch({{"--start", "1,0"}, {"--end", "1,4"}, {"--end-altitude", "10.6"}},
               {"talvane-batch: warning: the walk met a dead end at line 1, column 1 after 2 of 4 centerline pixels; "
                "the rest of the centerline has no altitude\n"},
               0, Result::whole, inputs_and_results)},
        {"branched centerline", wide_river({"00100", "11111", "00100", "00000"}),
         talvane3(dataset + wide_river_end_points, {walk_warning(6, 7, 0, 2), "\n modif = 500 "}, 0, Result::whole,
                  inputs_and_results),
         batch({{"--start", "1,0"}, {"--end", "1,4"}, {"--end-altitude", "10.6"}},
               {"talvane-batch: warning: the walk met a dead end at line 0, column 2 after 6 of 7 centerline pixels; "
                "the rest of the centerline has no altitude\n"},
               0, Result::whole, inputs_and_results)},
        // What a real river's rules refuse, where the console program's go on.
        {"a mask without river: warned by the console program's rules, refused by the real rivers'",
         holding("m1.raw", std::string(8, '\0')), talvane3(complete, {tail}, 0, Result::whole, inputs_and_results),
         by_batch_defaults(batch({},
                                 {"talvane-batch: 'images/rivers/m1.raw' holds no river pixel (any value but 0): "
                                  "there is no river to fill\n"},
                                 1, Result::absent, inputs))},
        {"batch: a mask without river, by the console program's rules", holding("m1.raw", std::string(8, '\0')),
         std::nullopt,
         batch({}, {"talvane-batch: warning: 'images/rivers/m1.raw' holds no river pixel (value 1): only the "
                    "centerline has altitudes\n"},
               0, Result::whole, inputs_and_results)},
        {"batch: a mask of 255 where only 1 is river", holding("m1.raw", std::string(8, '\xff')), std::nullopt,
         by_batch_defaults(batch({{"--river-values", "1"}},
                                 {"talvane-batch: 'images/rivers/m1.raw' holds no river pixel (value 1); see "
                                  "--river-values: there is no river to fill\n"},
                                 1, Result::absent, inputs))},
        {"batch: a list of values that is none", as_is, std::nullopt,
         by_batch_defaults(batch({{"--river-values", "1-"}},
                                 {"talvane-batch: --river-values: '1-' is not a list of values or ranges such as "
                                  "1,255 or 1-255 ('1-' is neither)\n" +
                                  try_help},
                                 2, Result::absent, inputs))},
        {"batch: a range of values that runs downward", as_is, std::nullopt,
         by_batch_defaults(batch({{"--centerline-values", "255-1"}},
                                 {"talvane-batch: --centerline-values: '255-1': the range 255-1 runs downward; give "
                                  "its lower end first\n" +
                                  try_help},
                                 2, Result::absent, inputs))},
        {"batch: a start off the centerline", as_is, std::nullopt,
         by_batch_defaults(batch({{"--start", "1,0"}},
                                 {"talvane-batch: the gauge --start 1,0 does not lie on a centerline pixel that the "
                                  "network reaches: the nearest one is 0,0, 1.00 pixel away; --snap 1.00 moves it "
                                  "there\n"},
                                 1, Result::absent, inputs))},
        {"batch: a start off the centerline, beyond --snap", as_is, std::nullopt,
         by_batch_defaults(batch({{"--start", "1,0"}, {"--walk", "chain"}, {"--snap", "0.5"}},
                                 {"talvane-batch: --start 1,0 is not on the centerline: the nearest centerline pixel "
                                  "is 0,0, 1.00 pixel away; --snap 1.00 moves it there\n"},
                                 1, Result::absent, inputs))},
        {"batch: a start off the centerline, within --snap", as_is, std::nullopt,
         by_batch_defaults(batch({{"--start", "1,0"}, {"--snap", "1"}}, {}, 0, Result::whole, inputs_and_results))},
        {"batch: a distance to snap below 0", as_is, std::nullopt,
         by_batch_defaults(
             batch({{"--snap", "-1"}}, {"talvane-batch: --snap: '-1' is below 0\n"}, 1, Result::absent, inputs))},
        {"batch: a chain walk that stops short of the upper end", wide_river({"00000", "11011", "00000", "00000"}),
         std::nullopt,
         by_batch_defaults(batch({{"--start", "1,0"}, {"--end", "1,4"}, {"--end-altitude", "10.6"}, {"--walk", "chain"}},
                                 {"talvane-batch: the walk met a dead end at line 1, column 1 after 2 of 4 centerline "
                                  "pixels: the upper end is never reached; the network walk (without --walk chain) "
                                  "takes forks and gaps\n"},
                                 1, Result::absent, inputs))},
        {"batch: a chain walk that ends elsewhere than the upper end", wide_river({"00000", "11111", "00000", "00000"}),
         std::nullopt,
         by_batch_defaults(batch({{"--start", "1,0"}, {"--end", "1,3"}, {"--end-altitude", "10.6"}, {"--walk", "chain"}},
                                 {"talvane-batch: --end 1,3 is not where the walk ends: it ends at 1,4, 1.00 pixel "
                                  "away; --snap 1.00 moves it there; the network walk (without --walk chain) runs "
                                  "from --start to --end\n"},
                                 1, Result::absent, inputs))},
        {"batch: a warning made an error by --strict", as_is, std::nullopt,
         batch({{"--size", "2,4"}, {"--strict", ""}},
               {"talvane-batch: --size 2,4 is not used: both inputs have their descriptors (--strict makes it an "
                "error)\n"},
               1, Result::absent, inputs)},
        {"batch: a misspelled option", as_is, std::nullopt,
         batch({{"--fill-egdes", ""}},
               {"talvane-batch: --fill-egdes: no such option; did you mean --fill-edges?\n" + try_help}, 2,
               Result::absent, inputs)},
#ifdef TALVANE_GIS_OUTPUTS
        // Polygon layers have no grid of their own to be burned onto.
        {"batch: a mask of polygon layers without a grid",
         holding("m1.geojson", R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
             "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [40, 0], [40, 20], [0, 20], [0, 0]]]}}]})"),
         std::nullopt,
         batch({{"--mask", "images/rivers/m1.geojson"}},
               {"talvane-batch: --mask 'images/rivers/m1.geojson' holds polygon layers, which are burned onto a grid: "
                "give --grid RASTER for the grid of a raster, or --pixel-size SIZE for square pixels of that side over "
                "their extent\n"},
               1, Result::absent, inputs_and({"m1.geojson"}))},
#endif
        {"batch: no options", as_is, std::nullopt,
         Face{"", std::vector<std::string>{}, {"talvane-batch: --mask is required\n" + try_help}, 2, Result::absent,
             inputs}},
    };
    // An empty value is refused, never taken for the option left out ("--start-xy ''" once started
    // the walk at 0,0); written "--max-gap=" first, the next option would have been its value.
    const auto empty_value_row = [&](const std::string& option, const std::string& type, bool first) {
        // The option and the kind of value it takes go into the message, so a new option needs
        // nothing but its pair in the list below. The refusal comes with status 2 and leaves the
        // river files as they were.
        Face face = batch({}, {"talvane-batch: " + option + ": the value is empty; give " + type + "\n" + try_help}, 2,
                          Result::absent, inputs);
        // The two spellings are tried in different places. At the front, --max-gap= is followed by
        // --mask, which must not be swallowed as its value. At the end, the name and an empty
        // string are two separate arguments. The list is edited directly because batch() would
        // take an empty value for a flag.
        if (first)
            face.options->insert(face.options->begin(), option + "=");
        else
            face.options->insert(face.options->end(), {option, ""});
        // The equals sign and the word first in the name tell the row with the joined spelling
        // from the one with two arguments for the same option.
        return Row{"batch: an empty " + option + (first ? "= first" : ""), as_is, std::nullopt, face};
    };
    // The second text of each pair is what the message tells the user to give. --start and
    // --output are among the usual options already, so in their rows the option is given twice,
    // first with its usual value and then empty, and the empty one still has to be refused.
    for (const auto& [option, type] : std::vector<std::pair<std::string, std::string>>{
             {"--start", "LINE,COL"}, {"--start-xy", "X,Y"}, {"--end-xy", "X,Y"}, {"--xy-crs", "CRS"},
             {"--output", "R.raw|R.tif"}, {"--co", "NAME=VALUE"}, {"--quicklook", "FILE.png"},
             {"--report", "FILE.json"}, {"--trace", "FILE"}, {"--threads", "N"}, {"--walk", "chain|network"},
             {"--max-gap", "PIXELS"}, {"--gauge", "LINE,COL,METRES"}, {"--gauges", "FILE.csv"},
             {"--gauge-field", "NAME"}, {"--profile", "FILE.csv"}, {"--chainage", "C.raw|C.tif"}, {"--grid", "RASTER"},
             {"--ot", "Float32|Int32"}, {"--gauges-crs", "CRS"}})
        rows.push_back(empty_value_row(option, type, false));
    // The same option as in the list above, now joined with its equals sign and placed first.
    rows.push_back(empty_value_row("--max-gap", "PIXELS", true));
    return rows;
}

// Each row runs as a test of its own, so that rows run side by side (under a memory checker, the
// whole table takes minutes on one core).
void check_row(const Row& row)
{
#ifdef TALVANE_BATCH_BINARY
    // The build's choices become plain constants, so the condition in the loop below is one
    // expression that compiles in every build.
    const bool batch_built = true;
#else
    const bool batch_built = false;
#endif
#ifdef TALVANE_GIS_OUTPUTS
    // Rows marked with Needs::gdal run when this is true. Only their talvane-batch faces depend on
    // it.
    const bool gdal_built = true;
#else
    const bool gdal_built = false;
#endif
    // One directory for the row, used by both programs in turn; the loop clears images in it
    // before each run.
    const TempDir dir;
    // The unprivileged user has to pass through this directory to reach images/rivers. Without
    // read and enter rights for group and others it would fail here, before it met the fault the
    // row is about.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // Root passes over file permissions, so such a row needs a run under another user, and that
    // user may be unable to reach the program. The probe decides between a skip and a real test.
    // It is made before the row's files are laid out.
    if (row.needs.unprivileged && running_as_root() && !unprivileged_runs_possible(dir))
        GTEST_SKIP() << row.name << ": the unprivileged user cannot run the program here";
    // talvane3 comes first, then talvane-batch. Nothing carries over between them, since each turn
    // starts from a river written anew.
    for (const std::optional<Face>& face : {row.console, row.batch}) {
        // An empty face, or a talvane-batch face that this build cannot run, is passed over
        // silently and the test still passes on what remains. A row with no face to run in this
        // build passes without running anything.
        if (!face || (face->options && (!batch_built || (row.needs.gdal && !gdal_built))))
            continue;
        // Adds the row and the program to each failure message in this turn. The expect_ functions
        // are shared by all rows, so a failure inside them would not say which of the two programs
        // it concerns.
        SCOPED_TRACE(std::string(row.name) + (face->options ? " (talvane-batch)" : " (talvane3)"));
        std::error_code ignored;
        // A row may have taken the write right from the river directory, and then its files could
        // not be deleted in the next line. The right is added to the bits that are there. On the
        // first turn the directory does not exist yet, which is why the error is ignored.
        fs::permissions(dir.at(rivers), fs::perms::owner_all, fs::perm_options::add, ignored);
        // Clears images as a whole and not just images/rivers, because a setup may write beside
        // it, as the one that creates images/lake does. Links are removed themselves; what they
        // point to, such as /dev/full, is left alone.
        fs::remove_all(dir.at("images"));
        write_river(dir);
        // Has to follow write_river(): the setups remove, replace or copy the standard files and
        // rely on finding them there.
        row.setup(dir);
        // Declared inside the loop so that it is unmounted at the end of each turn, before the
        // directory is cleared for the next program. It has to outlive the checks below, because
        // the files they read lie on it.
        std::optional<SmallDisk> disk;
        // The row's files are in place by now and are carried onto the disk. The skip leaves
        // check_row() altogether, so a second program in the same row would not be run; the rows
        // with a disk size have one program each.
        if (row.needs.disk_bytes > 0 && !disk.emplace(dir.at(rivers), row.needs.disk_bytes).mounted())
            GTEST_SKIP() << row.name << ": no small file system can be mounted here";
        // Taken after the setup and the mount, so that it holds the faulty files as the program
        // finds them and not the standard river.
        const std::map<std::string, std::string> before = river_files(dir);
        const Outcome out = run(launch_for(dir, *face, row.needs));

        // False when the program was ended by a signal or ran out of time, the crash or hang that
        // no row may cause. The check is fatal, since the status and files of such a run would add
        // misleading failures.
        ASSERT_TRUE(out.exited) << "signal " << out.signal << (out.timed_out ? ", timed out" : "");
        EXPECT_EQ(out.exit_status, face->status);
        expect_shown(*face, out);
        // The listing below must work even after a row that restricted the directory. The program
        // has ended by now, so the change no longer affects what is tested.
        fs::permissions(dir.at(rivers), fs::perms::owner_all, fs::perm_options::add, ignored);
        // Catches what the other checks do not look for: a temporary file left behind, a
        // descriptor created although the run was refused, or an input that has gone.
        EXPECT_EQ(dir.list(rivers), face->files);
        // The listing compares names; this compares contents, so an input that was overwritten
        // under its own name is found here.
        expect_untouched(dir, before, row.needs);
        expect_result(dir, *face, row.needs);
    }
}

// The one copy of the table, shared by the range of indices, the test names and the test body. All
// three have to see the same order, since an index is all that is passed between them.
const std::vector<Row>& all_rows()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. In a run of a single test the whole table is still built, but no program is started
    // by that.
    static const std::vector<Row> rows = matrix_rows();
    return rows;
}

// A row's test name: its place in the table and its words, as a test name may hold them.
std::string row_test_name(const testing::TestParamInfo<std::size_t>& info)
{
    std::string name = std::to_string(info.param);
    // Pads to three digits so that the names sort in table order: 7 becomes 007 and 42 becomes
    // 042. The min() keeps the subtraction from wrapping below zero for an index of four digits,
    // which is left as it is.
    name.insert(0, 3 - std::min<std::size_t>(name.size(), 3), '0');
    // Separates the index from the words. As the loop below adds no underscore after another, a
    // row name that begins with a sign does not give two.
    name += '_';
    // Each run of other characters becomes one underscore, so "batch: no options" gives
    // batch_no_options. The cast is needed because isalnum() is not defined for negative values,
    // which a char beyond ASCII may have.
    for (const char c : all_rows()[info.param].name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (name.back() != '_')
            name += '_';
    // Row names that end with a sign, such as the closing bracket of "(a small file system)",
    // leave an underscore at the end. The loop cannot empty the name, because the digits at its
    // front stop it.
    while (name.back() == '_')
        name.pop_back();
    // googletest requires these names to be unique and to hold nothing but letters, digits and
    // underscores. The index makes them unique even if two rows had the same words.
    return name;
}

// The parameter is the index of a row and not the row itself, so each test carries a number and
// looks the row up in all_rows().
class BadInput : public testing::TestWithParam<std::size_t> {};

TEST_P(BadInput, Matrix)
{
    // The fatal checks and skips inside check_row() leave that function alone and not this body,
    // so anything added after this call would still run when they fire.
    check_row(all_rows()[GetParam()]);
}

// The range leaves out its end, so the indices run from 0 to one less than the number of rows. The
// count is read from the table, and a new row becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Row, BadInput, testing::Range<std::size_t>(0, all_rows().size()), row_test_name);

}  // namespace
}  // namespace talvane::test
