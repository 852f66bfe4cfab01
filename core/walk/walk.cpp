// The centerline walk from the lower end and the altitudes along it.
#include "walk.h"

#include <optional>

namespace talvane {

int start_class(int line, int column, int lines, int columns)
{
    // Where an index lies along one side: 0 first, 1 between, 2 last, -1 outside. On a side of
    // a single pixel the last wins, as the later class replaces the earlier one.
    const auto place = [](int index, int count) {
        if (index < 0 || index >= count)
            return -1;
        return index == count - 1 ? 2 : (index == 0 ? 0 : 1);
    };
    static constexpr int classes[3][3] = {{1, 3, 2}, {4, 0, 5}, {6, 8, 7}};
    const int along_lines = place(line, lines);
    const int along_columns = place(column, columns);
    if (along_lines < 0 || along_columns < 0)
        return 0;
    return classes[along_lines][along_columns];
}

int count_centerline_pixels(Grid<const unsigned char> centerline)
{
    int count = 0;
    for (int i = 0; i < centerline.lines; ++i)
        for (int j = 0; j < centerline.columns; ++j)
            count += centerline(i, j) == 1 ? 1 : 0;
    return count;
}

namespace {

struct RasterCenterline {
    Grid<const unsigned char> centerline;
    int lines() const { return centerline.lines; }
    int columns() const { return centerline.columns; }
    bool is_centerline(int i, int j) const { return centerline.contains(i, j) && centerline(i, j) == 1; }
};

// What the walk walks on: whole rasters, the centerline marked 255 and the altitudes written in
// place. The compact river offers the same operations.
struct RasterCanvas : RasterCenterline {
    Grid<unsigned char> marks;  // the centerline itself
    Grid<int> altitude;
    void mark_walked(int i, int j) const { marks(i, j) = 255; }
    void set_altitude(int i, int j, int altitude_cm) const { altitude(i, j) = altitude_cm; }
};

template <class Canvas>
int first_step_code_on(const Canvas& canvas, int line, int column)
{
    if (start_class(line, column, canvas.lines(), canvas.columns()) == 0)
        return 0;
    int code = 0;
    for (const Neighbour& n : neighbours)
        if (canvas.is_centerline(line + n.line_offset, column + n.column_offset))
            code += n.bit;
    return code;
}

}  // namespace

int first_step_code(Grid<const unsigned char> centerline, int line, int column)
{
    return first_step_code_on(RasterCenterline{centerline}, line, column);
}

TraceLimit check_trace_limits(Grid<const unsigned char> centerline, int centerline_pixels)
{
    return check_trace_limits(centerline.lines, centerline.columns, centerline_pixels);
}

TraceLimit check_trace_limits(int lines, int columns, int centerline_pixels)
{
    if (lines < 2 || columns < 2)
        return TraceLimit::raster_too_small;
    if (centerline_pixels < 2)
        return TraceLimit::too_few_centerline_pixels;
    return TraceLimit::ok;
}

namespace {

template <class T>
void fill(Grid<T> grid, T value)
{
    for (int i = 0; i < grid.lines; ++i)
        for (int j = 0; j < grid.columns; ++j)
            grid(i, j) = value;
}

// Where the first step goes: the start point's only centerline neighbour, when its code has
// exactly one bit (never for a start point off the edge, whose code is 0).
std::optional<Neighbour> first_step(int code)
{
    for (const Neighbour& n : neighbours)
        if (code == n.bit)
            return n;
    return std::nullopt;
}

// The walk's next point from (line, column): the last centerline neighbour in scan order.
template <class Canvas>
std::optional<Neighbour> next_step(const Canvas& canvas, int line, int column)
{
    std::optional<Neighbour> chosen;
    for (const Neighbour& n : neighbours)
        if (canvas.is_centerline(line + n.line_offset, column + n.column_offset))
            chosen = n;
    return chosen;
}

// The walk itself, on anything that tells centerline pixels, marks them and takes altitudes.
template <class Canvas>
TraceOutcome walk_on(Canvas& canvas, const EndPoints& ends, const Path& path)
{
    TraceOutcome out;
    const int start_i = ends.start_line;
    const int start_j = ends.start_column;
    out.start_class = start_class(start_i, start_j, canvas.lines(), canvas.columns());
    // The path holds one element per centerline pixel besides the unused element 0.
    out.centerline_pixels = path.capacity - 1;
    const bool start_on_centerline = canvas.is_centerline(start_i, start_j);
    SteppedAltitude running(ends.lower_altitude_m, ends.upper_altitude_m, out.centerline_pixels);
    out.step_m = running.step_m();

    // Every path point is marked so that the walk never takes it again.
    const auto place = [&](int k, int i, int j) {
        path.lines[k] = i;
        path.columns[k] = j;
        path.altitudes_m[k] = running.current_m();
        canvas.mark_walked(i, j);
        int altitude_cm = centimetres(running.current_m());
        if (ends.exact_levels && k == 1)
            altitude_cm = level_centimetres(ends.lower_altitude_m);
        else if (ends.exact_levels && k == out.centerline_pixels)
            altitude_cm = level_centimetres(ends.upper_altitude_m);
        canvas.set_altitude(i, j, altitude_cm);
        out.points_reached = k;
        out.stop_line = i;
        out.stop_column = j;
    };
    // The start point is point 1 whether or not it lies on the centerline.
    place(1, start_i, start_j);

    out.first_step_code = first_step_code_on(canvas, start_i, start_j);
    int k = 2;
    if (const auto n = first_step(out.first_step_code)) {
        out.second_point_from_first_step = true;
        running.advance();
        place(2, start_i + n->line_offset, start_j + n->column_offset);
        k = 3;
    }
    for (; k <= out.centerline_pixels; ++k) {
        const int i = path.lines[k - 1];
        const int j = path.columns[k - 1];
        const auto n = next_step(canvas, i, j);
        if (!n) {
            out.dead_end = true;
            break;
        }
        running.advance();
        place(k, i + n->line_offset, j + n->column_offset);
    }
    out.centerline_pixels_reached = out.points_reached - (start_on_centerline ? 0 : 1);
    return out;
}

}  // namespace

TraceOutcome trace_centerline(Grid<unsigned char> centerline, Grid<unsigned char> backup,
                              Grid<int> altitude, Grid<int> altitude_prov,
                              const EndPoints& ends, const Path& path)
{
    for (int i = 0; !backup.empty() && i < centerline.lines; ++i)
        for (int j = 0; j < centerline.columns; ++j)
            backup(i, j) = centerline(i, j);
    fill(altitude, no_value);
    if (!altitude_prov.empty())
        fill(altitude_prov, no_value);
    RasterCanvas canvas{{centerline}, centerline, altitude};
    return walk_on(canvas, ends, path);
}

TraceOutcome trace_centerline(CompactRiver& river, const EndPoints& ends, const Path& path)
{
    return walk_on(river, ends, path);
}

void unmark_path(Grid<unsigned char> centerline, const Path& path, int points_reached, unsigned char start_value)
{
    for (int k = 2; k <= points_reached; ++k)
        centerline(path.lines[k], path.columns[k]) = 1;
    centerline(path.lines[1], path.columns[1]) = start_value;
}

}  // namespace talvane
