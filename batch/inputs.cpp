// Settling a batch run's inputs: descriptors read through the core, sizes and end points checked.
#include "inputs.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "descriptor.h"
#include "errors.h"
#include "path_clash.h"

namespace talvane {

namespace {

constexpr int default_pixel_size = 1;

struct SettledSize {
    Descriptor size;
    std::string descriptor;  // the descriptor it was read from; empty: it came from --size
    int fields_read = 0;
};

// An input's size from the descriptor beside it, or --size when it has none.
SettledSize settle_size(const std::string& raster_path, const BatchOptions& o)
{
    SettledSize settled;
    Descriptor& d = settled.size;
    const std::string path = descriptor_path(raster_path);
    std::FILE* const file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        if (!o.size)
            throw FileError("cannot open the descriptor '" + path + "' of '" + raster_path + "': " +
                            std::strerror(errno) + "; give the raster's size with --size LINES,COLUMNS");
        d.lines = o.size->lines;
        d.columns = o.size->columns;
        d.pixel_size = o.pixel_size.value_or(default_pixel_size);
        return settled;
    }
    settled.descriptor = path;
    try {
        settled.fields_read = read_checked_descriptor(file, path, d);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return settled;
}

// The options that stand in for a descriptor, said when nothing needs them; the mask's pixel
// size, said when its descriptor lacks it.
void settle_pixel_size(SettledSize& mask, const SettledSize& centerline, const BatchOptions& o, RunContext& run)
{
    if (o.size && !mask.descriptor.empty() && !centerline.descriptor.empty())
        run.warn("--size " + std::to_string(o.size->lines) + "," + std::to_string(o.size->columns) +
                 " is not used: both inputs have their descriptors");
    if (mask.descriptor.empty())
        return;
    const std::string given = o.pixel_size ? "--pixel-size " + std::to_string(*o.pixel_size) : "";
    if (mask.fields_read >= 6) {
        if (o.pixel_size)
            run.warn(given + " is not used: the mask's descriptor '" + mask.descriptor + "' gives the pixel size");
        return;
    }
    if (o.pixel_size) {
        mask.size.pixel_size = *o.pixel_size;
        run.warn("the mask's descriptor '" + mask.descriptor + "' gives no pixel size (its sixth field): the result's "
                 "descriptor takes " + given);
        return;
    }
    run.warn("the mask's descriptor '" + mask.descriptor + "' gives no pixel size (its sixth field): the result's "
             "descriptor gives " + std::to_string(mask.size.pixel_size) + "; give it with --pixel-size N");
}

void check_inside(const char* option, PixelPosition p, int lines, int columns)
{
    if (p.line < 0 || p.line >= lines || p.column < 0 || p.column >= columns)
        throw InputError(std::string(option) + ": " + std::to_string(p.line) + "," + std::to_string(p.column) +
                         " lies outside the raster of " + size_text(lines, columns));
}

}  // namespace

std::string descriptor_path(const std::string& raster_path)
{
    return std::filesystem::path(raster_path).replace_extension(".txt").string();
}

std::string counted(long long count, const char* thing, const char* things)
{
    if (count == 1)
        return "1 " + std::string(thing);
    return std::to_string(count) + " " + (things != nullptr ? std::string(things) : std::string(thing) + "s");
}

std::string size_text(int lines, int columns)
{
    return counted(lines, "line") + " and " + counted(columns, "column");
}

void check_output_paths(const BatchOptions& o, const std::vector<std::string>& outputs)
{
    const std::vector<std::string> inputs{o.mask_path, descriptor_path(o.mask_path), o.centerline_path,
                                          descriptor_path(o.centerline_path)};
    if (std::filesystem::path(o.output_path).extension() == ".txt")
        throw UsageError("--output: '" + o.output_path + "' ends in .txt, the name its descriptor takes");
    const auto clash = find_path_clash(inputs, outputs);
    if (!clash)
        return;
    const std::string& output = outputs[clash->output];
    if (clash->other_is_output)
        throw UsageError("two outputs are the same file: '" + output + "'");
    throw UsageError("the output '" + output + "' would replace the input '" + inputs[clash->other] + "'");
}

RunInputs settle_inputs(const BatchOptions& o, RunContext& run)
{
    SettledSize mask = settle_size(o.mask_path, o);
    const SettledSize centerline = settle_size(o.centerline_path, o);
    settle_pixel_size(mask, centerline, o, run);
    const Descriptor& mask_size = mask.size;
    const Descriptor& centerline_size = centerline.size;
    const int lines = mask_size.lines;
    const int columns = mask_size.columns;
    if (centerline_size.lines != lines || centerline_size.columns != columns)
        run.warn("the centerline has " + size_text(centerline_size.lines, centerline_size.columns) + ", the mask " +
                 size_text(lines, columns) + ": the centerline is read at the mask's size");
    RunInputs inputs = settle_known_size(o, lines, columns);
    inputs.pixel_size = mask_size.pixel_size;
    return inputs;
}

RunInputs settle_known_size(const BatchOptions& o, int lines, int columns)
{
    if (static_cast<std::uint64_t>(lines) * static_cast<std::uint64_t>(columns) > UINT32_MAX)
        throw InputError("a raster of " + size_text(lines, columns) + " is too large: at most 4294967295 pixels");
    check_inside("--start", o.start, lines, columns);
    if (o.end)
        check_inside("--end", *o.end, lines, columns);
    return {o.mask_path, o.centerline_path, lines, columns, o.pixel_size.value_or(default_pixel_size),
            {o.start.line, o.start.column, o.start_altitude_m, o.end_altitude_m}};
}

}  // namespace talvane
