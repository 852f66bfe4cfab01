// Altitudes along a walk: whole centimetres, truncated along the way and exact for the levels
// given, and the constant step from one end of a run of points to the other.
#ifndef TALVANE_CORE_ALTITUDE_STEPS_H
#define TALVANE_CORE_ALTITUDE_STEPS_H

namespace talvane {

// Metres to whole centimetres: the product by 100 taken exactly, then truncated toward zero.
// Precondition: centimetres_fit(metres).
int centimetres(double metres);
// Whether the centimetre value of an altitude fits a 32-bit signed integer.
bool centimetres_fit(double metres);

// A level as the user typed it, to whole centimetres: the shortest decimal text that reads back as
// metres (the typed one, for any text of up to 15 digits), rounded to the nearest centimetre by
// its digits, halves away from zero. 150.07 m gives 15007, where the product by 100 is
// 15006.999... Precondition: level_centimetres_fit(metres).
int level_centimetres(double metres);
bool level_centimetres_fit(double metres);

// The altitude over a run of points from one altitude to another: every point after the first
// adds the same step, by repeated addition, so the last point reaches the upper altitude only up
// to the rounding of those additions. Precondition: points >= 2.
class SteppedAltitude {
public:
    SteppedAltitude(double first_m, double last_m, int points)
        : step_m_((last_m - first_m) / (points - 1)), current_m_(first_m)
    {
    }
    double step_m() const { return step_m_; }
    double current_m() const { return current_m_; }
    void advance() { current_m_ += step_m_; }

private:
    double step_m_;
    double current_m_;
};

}  // namespace talvane

#endif
