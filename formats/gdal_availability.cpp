// GDAL's module found once: linked into this binary, or loaded from its place beside the program.
#include "gdal_availability.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include "errors.h"
#include "gdal_formats.h"

// Defined where the module's code is linked into the binary itself (the Python module, the tests),
// which then loads no file; weak, so that a program that loads the module links without it.
extern "C" [[gnu::weak]] const talvane::GdalFormats* talvane_gdal_formats(int interface_version);

namespace talvane {

namespace {

struct FoundFormats {
    const GdalFormats* formats = nullptr;
    std::string why_not;  // without formats
};

#ifdef TALVANE_GDAL_MODULE
std::string user_name(uid_t user)
{
    std::string name = "user " + std::to_string(user);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        name += std::string(" (") + found->pw_name + ")";
    return name;
}

// Whether the group group_id is owner's own: named after it, its primary group, and with no other member, as the
// group each user has to himself where files are made writable by their group (umask 002). Its
// members alone may write what it may.
bool own_group(gid_t group_id, uid_t owner)
{
    std::vector<char> buffer(16384), group_buffer(65536);
    passwd user{};
    passwd* user_found = nullptr;
    struct group entry {};
    struct group* found = nullptr;
    if (::getpwuid_r(owner, &user, buffer.data(), buffer.size(), &user_found) != 0 || user_found == nullptr ||
        user.pw_gid != group_id || ::getgrgid_r(group_id, &entry, group_buffer.data(), group_buffer.size(), &found) != 0 ||
        found == nullptr || std::strcmp(entry.gr_name, user.pw_name) != 0)
        return false;
    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        if (std::strcmp(*member, user.pw_name) != 0)
            return false;
    return true;
}

// Why the code at path, or what a directory on its way holds, might be another user's: a file or
// directory that belongs to a user other than root or the program's owner, or that others than its
// owner may write (a directory with the sticky bit, as /tmp, keeps each entry its owner's; a group
// that is the owner's own holds no one else); empty when there is none. path: absolute, without
// links.
std::string foreign_place(const std::filesystem::path& path, uid_t program_owner)
{
    for (std::filesystem::path at = path;; at = at.parent_path()) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0)
            return "'" + at.native() + "' cannot be examined: " + std::strerror(errno);
        if (status.st_uid != 0 && status.st_uid != program_owner)
            return "'" + at.native() + "' belongs to " + user_name(status.st_uid) +
                   ", neither root nor the owner of the program";
        const bool sticky_directory = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
        const bool others_write = (status.st_mode & S_IWOTH) != 0 ||
                                  ((status.st_mode & S_IWGRP) != 0 && !own_group(status.st_gid, status.st_uid));
        if (others_write && !sticky_directory)
            return "'" + at.native() + "' can be written by users other than its owner";
        if (at == path && !S_ISREG(status.st_mode))
            return "it is not a regular file";
        if (at == at.root_path())
            return {};
    }
}

// Where the module lies, checked before it is loaded; why_not says why it is not loaded, if so.
struct ModulePlace {
    std::string path;  // as the program names it
    std::filesystem::path real_path;
    std::string why_not;
};

// The module lies at one place relative to the program (TALVANE_GDAL_MODULE), in the build tree
// as where it is installed; never in the working directory or a directory the environment names,
// where anyone could have put code that loading would run. For the same reason it is refused
// when another user could have put it there or replaced it.
ModulePlace find_module()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    struct stat program_status {};
    if (error || ::stat(program.c_str(), &program_status) != 0)
        return {{}, {}, "the GDAL module cannot be found: the program's own file is unknown (/proc/self/exe: " +
                            (error ? error.message() : std::string(std::strerror(errno))) + ")"};
    ModulePlace place{(program.parent_path() / TALVANE_GDAL_MODULE).lexically_normal().string(), {}, {}};
    // The file itself, every link on its way followed: what is checked is what is loaded.
    place.real_path = std::filesystem::canonical(place.path, error);
    if (error)
        place.why_not = "the GDAL module '" + place.path + "' cannot be loaded (cannot open shared object file: " +
                        error.message() + ")";
    else if (const std::string foreign = foreign_place(place.real_path, program_status.st_uid); !foreign.empty())
        place.why_not = "the GDAL module '" + place.path + "' is refused: " + foreign +
                        ", and code put there would run as this program";
    return place;
}

const ModulePlace& module_place()
{
    static const ModulePlace place = find_module();
    return place;
}

FoundFormats load_module(const ModulePlace& place)
{
    const auto failed = [&](const std::string& why) {
        return FoundFormats{nullptr, "the GDAL module '" + place.path + "' cannot be loaded (" + why + ")"};
    };
    // dlerror names the file first; the message names it already.
    const auto loader_error = [&] {
        std::string text = ::dlerror();
        for (const std::string& named : {place.path, place.real_path.string()})
            if (text.starts_with(named + ": "))
                text.erase(0, named.size() + 2);
        return text;
    };
    // Bound lazily, as the libraries a program links are: binding all of GDAL's at once would cost
    // more than a run on a small raster.
    void* const module = ::dlopen(place.real_path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr)
        return failed(loader_error());
    const auto entry = reinterpret_cast<decltype(&talvane_gdal_formats)>(::dlsym(module, "talvane_gdal_formats"));
    if (entry == nullptr)
        return failed(loader_error());
    if (const GdalFormats* const formats = entry(gdal_formats_version))
        return {formats, {}};
    return failed("it was built for another version of talvane-batch");
}
#endif

FoundFormats find_formats()
{
    if (talvane_gdal_formats != nullptr)
        return {talvane_gdal_formats(gdal_formats_version), {}};
#ifdef TALVANE_GDAL_MODULE
    const ModulePlace& place = module_place();
    return place.why_not.empty() ? load_module(place) : FoundFormats{nullptr, place.why_not};
#else
    return {nullptr, "this build of talvane has no GDAL"};
#endif
}

std::atomic<const GdalFormats*> formats_found = nullptr;  // once found_formats has found them

const FoundFormats& found_formats()
{
    static const FoundFormats found = [] {
        FoundFormats first = find_formats();
        formats_found = first.formats;
        return first;
    }();
    return found;
}

}  // namespace

const GdalFormats* available_gdal_formats()
{
    return found_formats().formats;
}

bool gdal_available()
{
    return available_gdal_formats() != nullptr;
}

bool gdal_may_be_available()
{
    if (talvane_gdal_formats != nullptr)
        return true;
#ifdef TALVANE_GDAL_MODULE
    return module_place().why_not.empty();
#else
    return false;
#endif
}

void start_loading_gdal_formats()
{
    // Joined as the program ends, should it end before the module is loaded. The first text drawn
    // looks its fonts up, a few milliseconds that the labels drawn after the work then spare.
    static const std::jthread loading([] {
        if (const GdalFormats* const formats = found_formats().formats) {
            try {
                formats->draw_text("0", 12);
            } catch (...) {
                // The labels meet the same failure and tell it.
            }
        }
    });
}

std::vector<std::string> take_gdal_warnings()
{
    const GdalFormats* const formats = formats_found;
    return formats != nullptr ? formats->take_warnings() : std::vector<std::string>{};
}

std::string no_gdal_message(const std::string& what)
{
    return found_formats().why_not + ": " + what + " needs it; only .raw rasters can be read and written";
}

const GdalFormats& gdal_formats(const std::string& what)
{
    if (const GdalFormats* const formats = available_gdal_formats())
        return *formats;
    throw InputError(no_gdal_message(what));
}

}  // namespace talvane
