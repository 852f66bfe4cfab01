// GDAL's module found once: linked into this binary, or loaded from its place beside the program.
#include "gdal_availability.h"

#include <filesystem>

#include <dlfcn.h>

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
// The module lies at one place relative to the program (TALVANE_GDAL_MODULE), in the build tree
// as where it is installed; never in the working directory or a directory the environment names,
// where anyone could have put code that loading would run.
FoundFormats load_module()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {nullptr, "the GDAL module cannot be found: the program's own file is unknown (/proc/self/exe: " +
                             error.message() + ")"};
    const std::string path = (program.parent_path() / TALVANE_GDAL_MODULE).lexically_normal().string();
    const auto failed = [&](const std::string& why) {
        return FoundFormats{nullptr, "the GDAL module '" + path + "' cannot be loaded (" + why + ")"};
    };
    // dlerror names the file first; the message names it already.
    const auto loader_error = [&] {
        std::string text = ::dlerror();
        if (text.starts_with(path + ": "))
            text.erase(0, path.size() + 2);
        return text;
    };
    // Bound lazily, as the libraries a program links are: binding all of GDAL's at once would cost
    // more than a run on a small raster.
    void* const module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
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
    return load_module();
#else
    return {nullptr, "this build of talvane has no GDAL"};
#endif
}

const FoundFormats& found_formats()
{
    static const FoundFormats found = find_formats();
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
