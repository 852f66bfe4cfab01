// The stages of a run that starts from what users have: the mask read whole, a centerline drawn
// from it when none is given, the centerline's levels fitted to a DEM, and the heights above the
// river (the relative elevation) and the water's depth written beside the result.
#ifndef TALVANE_BATCH_DEM_STAGE_H
#define TALVANE_BATCH_DEM_STAGE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dem_facts.h"
#include "derived_centerline.h"
#include "grid.h"
#include "inputs.h"
#include "line_stream.h"
#include "run_context.h"
#include "stages.h"

namespace talvane {

// A raster in memory as a line source: what a stage read whole, handed on to read_river.
class RasterSource final : public LineSource {
public:
    explicit RasterSource(const Raster<unsigned char>& raster) : raster_(raster) {}
    int lines() const override { return raster_.lines(); }
    int columns() const override { return raster_.columns(); }
    int preferred_strip_lines() const override { return std::max(1, raster_.lines()); }
    void read(int first_line, int line_count, std::uint8_t* out) override;
    bool reads_in_any_order() const override { return true; }

private:
    const Raster<unsigned char>& raster_;
};

// Every line of a source, strip after strip.
Raster<unsigned char> read_whole(LineSource& source);

struct DrawnCenterline {
    Raster<unsigned char> raster;  // 1 = centerline
    DerivedCenterline lines;       // the route, then each tributary
    DrawnCenterlineFacts facts;
};
// The centerline through the mask's river pixels (1) from the start to the end and from each
// tributary to the network. Throws InputError naming a point that is not a river pixel or that no
// chain of river pixels links to the start.
DrawnCenterline draw_centerline(const Raster<unsigned char>& mask, const RunInputs& inputs, RunContext& run);

// The inputs as the walk takes them with a DEM: every gauge at 0 m, so that only the network's
// shape comes from the walk; the levels are fitted after.
RunInputs inputs_for_walk(const RunInputs& inputs);

// Warns of DEM pixels that hold a value standing for no data (-9999, -32768, ...) that the DEM
// does not say is its nodata; file: read from path, rather than a caller's array.
void tell_of_unmarked_nodata(Grid<const float> dem, const std::string& path, bool file, RunContext& run);

// The centerline's altitudes replaced by the levels fitted to the DEM (dem: on the mask's grid,
// NaN for no value), the gauges held. inputs: as settled, with the gauges' own altitudes.
// Throws InputError when nothing gives a level (no DEM value under the river, no altitude given)
// or a level lies beyond the result's range; warns of each gauge the DEM contradicts.
DemLevels level_from_dem(WalkedRiver& walked, const Raster<unsigned char>& mask, Grid<const float> dem,
                         const RunInputs& inputs, DemFacts& facts, RunContext& run);

// The result as the fill writes it, kept whole for the relief as the water surface in metres (NaN
// where it has no value).
class KeptResult final : public LineSink<std::int32_t> {
public:
    KeptResult(LineSink<std::int32_t>& result, Raster<float>& kept) : result_(result), kept_(kept) {}
    int lines() const override { return result_.lines(); }
    int columns() const override { return result_.columns(); }
    int preferred_strip_lines() const override { return result_.preferred_strip_lines(); }
    void write(int first_line, int line_count, const std::int32_t* values) override;
    void finish() override { result_.finish(); }
    bool writes_in_any_order() const override { return result_.writes_in_any_order(); }

private:
    LineSink<std::int32_t>& result_;
    Raster<float>& kept_;
};

struct ReliefSinks {
    LineSink<float>* rem = nullptr;
    LineSink<float>* depth = nullptr;
    LineSink<float>* rem_picture = nullptr;  // takes the relative elevation's lines too
};
// The water surface (the result in metres, NaN where none) carried beyond the river as
// inputs.dem asks, and the relative elevation and the depth streamed into their sinks; finishes
// them.
ReliefFacts write_relief(Raster<float>& surface, const Raster<unsigned char>& mask,
                         Grid<const float> dem, const WalkedRiver& walked, const DemLevels& levels,
                         const DemInputs& inputs, ReliefSinks sinks, RunContext& run);

// Writes the drawn centerline, 1 on its pixels and 0 elsewhere; finishes the sink.
void write_centerline(const Raster<unsigned char>& centerline, LineSink<std::int32_t>& sink);
// Writes it as a line layer of the route and each tributary through their pixels' centres on grid
// (which has a geotransform), at path, named shown_name in messages.
void write_centerline_layer(const DerivedCenterline& centerline, const Georeference& grid, const std::string& path,
                            const std::string& shown_name);

}  // namespace talvane

#endif
