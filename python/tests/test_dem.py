"""talvane.fill with a DEM and talvane.centerline, on a small valley made here whose water is known."""

import numpy
import pytest

import talvane

LINES, COLUMNS = 60, 160


def valley():
    """A channel meandering along the columns, the water rising 1 cm a column, a bridge deck 6 m
    above it 4 columns long, and the floodplain 1.5 m above the water."""
    generator = numpy.random.default_rng(3)
    middle = numpy.rint(LINES / 2 + 8 * numpy.sin(numpy.arange(COLUMNS) / 20.0)).astype(int)
    water = 50.0 + 0.01 * numpy.arange(COLUMNS)
    lines = numpy.arange(LINES)[:, None]
    mask = (numpy.abs(lines - middle) <= 4).astype(numpy.uint8)
    dem = numpy.where(mask == 1, water + generator.normal(0.0, 0.02, (LINES, COLUMNS)), water + 1.5)
    dem[:, 80:84] = numpy.where(numpy.abs(lines - middle[80:84]) <= 7, water[80:84] + 6.0, dem[:, 80:84])
    dem[middle[40] - 1:middle[40] + 2, 40:43] = numpy.nan
    return mask, dem.astype(numpy.float32), middle, water


def test_levels_and_relief_from_the_dem_alone():
    mask, dem, middle, water = valley()
    result = talvane.fill(mask, dem=dem, start=(int(middle[0]), 0), end=(int(middle[-1]), COLUMNS - 1))
    profile = result.profile
    route = profile[profile["branch"] == 0]
    # The deck leaves no step: every level within 4 cm of the water.
    assert numpy.max(numpy.abs(route["level_m"].to_numpy() - water[route["column"].to_numpy()])) < 0.04
    assert profile["dem_m"].isna().sum() <= 3  # the hole's cross-sections
    assert result.report["dem"]["lowered_stretches"][0]["largest_m"] > 5.0
    rem, depth = result.rem.values, result.depth.values
    assert rem.dtype == numpy.float32 and rem.shape == mask.shape
    # Near the river, where which column's water a pixel's own is leaves no doubt.
    near = numpy.abs(numpy.arange(LINES)[:, None] - middle) <= 14
    off_river = (mask == 0) & near & ~numpy.isnan(dem)
    off_river[:, 80:84] = False  # the deck's ends on the banks
    assert numpy.all(numpy.abs(rem[off_river] - 1.5) < 0.2)
    assert numpy.all(numpy.isnan(depth[mask == 0]))
    valued = (mask == 1) & ~numpy.isnan(dem)
    assert numpy.array_equal(~numpy.isnan(depth), valued)
    assert numpy.nanmax(numpy.abs(result.metres[valued] - water[numpy.nonzero(valued)[1]])) < 0.06


def test_gauges_held_and_the_drawn_centerline_passed_back():
    mask, dem, middle, water = valley()
    drawn = talvane.centerline(mask, (int(middle[0]), 0), (int(middle[-1]), COLUMNS - 1))
    assert drawn.dtype == numpy.uint8 and set(numpy.unique(drawn)) == {0, 1}
    assert numpy.all(mask[drawn == 1] == 1)
    assert numpy.all(drawn.sum(axis=0) >= 1)
    level = round(float(water[100]) + 0.3, 2)
    with pytest.warns(talvane.TalvaneWarning, match="contradicted by the DEM"):
        result = talvane.fill(mask, drawn, dem=dem, start=(int(middle[0]), 0), end=(int(middle[-1]), COLUMNS - 1),
                              gauge=[(int(middle[100]), 100, level)], dem_bump=0.2)
    profile = result.profile
    at = profile[(profile["line"] == middle[100]) & (profile["column"] == 100)]
    assert at["altitude_m"].iloc[0] == level
    assert at["gauge"].iloc[0] == 1


def test_a_dem_whose_holes_are_minus_9999_is_told():
    mask, dem, middle, _ = valley()
    dem = numpy.where(numpy.isnan(dem), -9999.0, dem).astype(numpy.float32)
    with pytest.warns(talvane.TalvaneWarning, match="holds -9999 on 9 pixels, .*: they count as ground there; "
                                                    "give them as NaN"):
        talvane.fill(mask, dem=dem, start=(int(middle[0]), 0), end=(int(middle[-1]), COLUMNS - 1))


def test_centerline_from_an_end_on_the_bank():
    mask, _, middle, _ = valley()
    bank = (int(middle[0]) + 7, 0)
    drawn = talvane.centerline(mask, bank, (int(middle[-1]), COLUMNS - 1), snap=3)
    assert drawn[bank] == 0
    lines, columns = numpy.nonzero(drawn)
    assert numpy.min(numpy.hypot(lines - bank[0], columns - bank[1])) <= 3  # from the nearest river pixel


@pytest.mark.parametrize("call, error, message", [
    (lambda m, d: talvane.fill(m, dem=d, start=(0, 0), end=(30, 159)), ValueError, r"start=\(0, 0\) is not a river pixel"),
    (lambda m, d: talvane.fill(m, dem=d[:10], start=(30, 0), end=(30, 159)), ValueError, "dem: a raster of 60 lines and 160 columns is needed"),
    (lambda m, d: talvane.fill(m, m, start=(30, 0), end=(30, 159), start_altitude=1, end_altitude=2,
                               rem_k=3), TypeError, "give dem="),
    (lambda m, d: talvane.fill(m, dem=d, start=(30, 0), end=(30, 159), rem="rem.tif"), TypeError,
     "fill returns it as result.rem"),
    (lambda m, d: talvane.centerline(m, (0, 0), (30, 159)), ValueError, r"start=\(0, 0\) is not a river pixel"),
    (lambda m, d: talvane.centerline(m, (0, 0), (30, 159), snap=3), ValueError,
     r"the nearest one is 26,0, 26.00 pixels away; snap=26.00 moves it there"),
    (lambda m, d: talvane.centerline(m, (0, 0), (30, 159), snap=-1), TypeError, "snap: -1 is not a distance"),
])
def test_refusals(call, error, message):
    mask, dem, _, _ = valley()
    with pytest.raises(error, match=message):
        call(mask, dem)


def test_read_dem_onto_the_masks_grid(tmp_path):
    mask, dem, _, _ = valley()
    talvane.write(tmp_path / "mask.tif", mask.astype(numpy.int32))
    talvane.write(tmp_path / "dem.tif", dem.astype(numpy.float64), like=tmp_path / "mask.tif")
    read = talvane.read_dem(tmp_path / "dem.tif", like=tmp_path / "mask.tif")
    assert read.dtype == numpy.float32
    assert numpy.array_equal(numpy.isnan(read), numpy.isnan(dem))
    assert numpy.array_equal(read[~numpy.isnan(dem)], dem[~numpy.isnan(dem)])
