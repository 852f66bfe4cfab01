// The pass-by-pass fill: the river mask filled outward from the valued centerline, pass after
// pass, each river pixel receiving the truncated mean of its known neighbours; and its observer.
#ifndef TALVANE_CORE_FILL_H
#define TALVANE_CORE_FILL_H

#include <cstdio>
#include <functional>

#include "grid.h"

namespace talvane {

// What the fill reports as it works; the console program prints it and pauses.
class FillTrace {
public:
    virtual ~FillTrace() = default;
    virtual void fill_started() {}
    virtual void pass_started(int /*filled_last_pass*/) {}
    virtual void pixel_examined(int /*i*/, int /*j*/, int /*mask*/, int /*known*/) {}
    virtual void unknown_river_pixel() {}
    // Every counted neighbour, order 1 to 8 clockwise from the upper left.
    virtual void neighbour_counted(int /*order*/, int /*count*/, double /*sum_cm*/) {}
    virtual void mean_stored(int /*i*/, int /*j*/, double /*mean_cm*/, int /*filled_so_far*/) {}
};

// The fill's trace as the console program prints it, to a stream its caller gives; each pause is
// handed to pause (which may do nothing).
class PrintedFillTrace : public FillTrace {
public:
    PrintedFillTrace(std::FILE* out, std::function<void()> pause) : out_(out), pause_(std::move(pause)) {}
    void fill_started() override;
    void pass_started(int filled_last_pass) override;
    void pixel_examined(int i, int j, int mask, int known) override;
    void unknown_river_pixel() override;
    void neighbour_counted(int order, int count, double sum_cm) override;
    void mean_stored(int i, int j, double mean_cm, int filled_so_far) override;

private:
    std::FILE* out_;
    std::function<void()> pause_;
};

struct FillRasters {
    Grid<const unsigned char> mask;        // 1 = river
    Grid<const unsigned char> centerline;  // as loaded, 1 = centerline
    Grid<unsigned char> known, known_prov;
    Grid<int> altitude, altitude_prov;     // centimetres; altitude holds the walk's values on entry
    // The walk's marks, 255 on every pixel it valued (the centerline as the walk leaves it), where
    // the caller still has them; they may lie in known itself. With them a centerline pixel is
    // known exactly when the walk valued it, even at -999.99 m, whose centimetres are no_value.
    // Without them, a centerline pixel holding no_value counts as not valued.
    Grid<const unsigned char> walk_marks{};
};

// Starts from the centerline pixels the walk valued and fills river pixels pass by pass with
// the truncated mean of their known neighbours, until a pass fills nothing. Edge pixels are
// never filled. Returns the number of passes.
int propagate_means(const FillRasters& r, FillTrace& trace);
// The same, reporting nothing.
int propagate_means(const FillRasters& r);

}  // namespace talvane

#endif
