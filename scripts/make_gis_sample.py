#!/usr/bin/python3
"""Writes the GIS sample in samples/gis/: a river cut out of a larger map as a GIS user has it.

- river_mask.tif: a GeoTIFF in UTM zone 31 N (EPSG:32631), 5 m pixels, 255 where the water is and
  0 elsewhere: a meandering main channel that enters at the western edge and leaves at the
  eastern one, and a tributary from the northern edge that joins it;
- centerline.geojson: the two channels' middle lines, one line feature each, in the same system;
- gauges.csv: two stations by name, map coordinates and water level; "Pont Vieux" stands on the
  bank, 15 m off the main channel's middle line;
- dem.tif: a DEM on the mask's grid, Float32 metres, nodata -9999: the water's returns with a
  little noise over the channels, whose water runs through the stations' levels, a bridge deck 5 m
  above the main channel, a patch without returns in it, and a floodplain with relief that rises
  away from the water.

Run it with Debian's Python and its GDAL bindings (python3-gdal): /usr/bin/python3
scripts/make_gis_sample.py. It writes the same files every time.
"""

import csv
import math
import pathlib

import numpy
from osgeo import gdal, ogr, osr

gdal.UseExceptions()

DIRECTORY = pathlib.Path(__file__).resolve().parent.parent / "samples" / "gis"
EPSG = 32631
PIXEL_M = 5.0
LINES, COLUMNS = 160, 240
WEST, NORTH = 640000.0, 4931000.0  # the upper left corner
MAIN_HALF_WIDTH_M, TRIBUTARY_HALF_WIDTH_M = 16.0, 8.0
# Map coordinates of pixel centres, so the ends and the gauges lie on whole pixels.
MAIN_Y_M = NORTH - PIXEL_M * 99.5
LOWER_END = (WEST + PIXEL_M / 2, MAIN_Y_M)
UPPER_END = (WEST + PIXEL_M * (COLUMNS - 0.5), MAIN_Y_M)
# Levels whose centimetres a product in binary floating point would get wrong by truncation.
LOWER_LEVEL_M, UPPER_LEVEL_M = 149.17, 151.45


def main_channel(t):
    """The main channel's middle line from its lower end (t = 0) to its upper end (t = 1)."""
    x = LOWER_END[0] + t * (UPPER_END[0] - LOWER_END[0])
    return x, MAIN_Y_M + 130.0 * math.sin(3.0 * math.pi * t)


def tributary(t):
    """From where it meets the main channel (t = 0) to the northern edge (t = 1)."""
    x0, y0 = main_channel(0.62)
    top = NORTH - PIXEL_M / 2
    return x0 - 90.0 * t + 25.0 * math.sin(2.0 * math.pi * t), y0 + t * (top - y0)


# Each station: its name, its channel, where along it, how far off its middle line, its level.
GAUGES = [("Pont Vieux", main_channel, 0.3, 15.0, 150.23), ("Moulin de la Roche", tributary, 0.85, 0.0, 151.23)]


def polyline(curve, points=80):
    line = ogr.Geometry(ogr.wkbLineString)
    for k in range(points + 1):
        line.AddPoint_2D(*curve(k / points))
    return line


def off_line(curve, t, offset_m):
    """A point offset_m to the left of the curve at t, on the pixel centre that holds it."""
    (x0, y0), (x1, y1) = curve(t - 1e-4), curve(t + 1e-4)
    length = math.hypot(x1 - x0, y1 - y0)
    x, y = curve(t)
    x, y = x - offset_m * (y1 - y0) / length, y + offset_m * (x1 - x0) / length
    column, line = math.floor((x - WEST) / PIXEL_M), math.floor((NORTH - y) / PIXEL_M)
    return WEST + PIXEL_M * (column + 0.5), NORTH - PIXEL_M * (line + 0.5)


def main_level(t):
    """The main channel's water, through the ends' and Pont Vieux's levels."""
    return numpy.interp(t, [0.0, 0.3, 1.0], [LOWER_LEVEL_M, 150.23, UPPER_LEVEL_M])


def tributary_level(t):
    """The tributary's water, from the main channel's where it joins to Moulin de la Roche's and on."""
    joins = main_level(0.62)
    return joins + (151.23 - joins) * t / 0.85


def write_dem(system):
    """The DEM over the mask's grid: each pixel's height from the water of the nearest channel point."""
    samples = numpy.linspace(0.0, 1.0, 601)
    points = [(numpy.array([main_channel(t) for t in samples]), main_level(samples)),
              (numpy.array([tributary(t) for t in samples]), tributary_level(samples))]
    mask = gdal.Open(str(DIRECTORY / "river_mask.tif")).ReadAsArray() != 0
    columns, lines = numpy.meshgrid(numpy.arange(COLUMNS), numpy.arange(LINES))
    x, y = WEST + PIXEL_M * (columns + 0.5), NORTH - PIXEL_M * (lines + 0.5)
    nearest = numpy.full((LINES, COLUMNS), numpy.inf)
    level = numpy.zeros((LINES, COLUMNS))
    for xy, levels in points:
        for (px, py), point_level in zip(xy, levels):
            distance = numpy.hypot(x - px, y - py)
            closer = distance < nearest
            nearest[closer], level[closer] = distance[closer], point_level
    noise = numpy.random.default_rng(19).normal(0.0, 0.03, (LINES, COLUMNS))
    relief = 0.5 * numpy.sin(x / 60.0) * numpy.cos(y / 45.0)
    dem = numpy.where(mask, level + noise, level + 0.8 + 0.015 * nearest + relief)
    bridge_x, bridge_y = main_channel(0.8)
    deck = (numpy.abs(x - bridge_x) <= 10.0) & (numpy.abs(y - bridge_y) <= 30.0)
    dem[deck] = level[deck] + 5.0
    hole_x, hole_y = main_channel(0.45)
    dem[(numpy.abs(x - hole_x) <= 8.0) & (numpy.abs(y - hole_y) <= 8.0)] = -9999.0
    path = DIRECTORY / "dem.tif"
    raster = gdal.GetDriverByName("GTiff").Create(str(path), COLUMNS, LINES, 1, gdal.GDT_Float32,
                                                 ["COMPRESS=DEFLATE", "PREDICTOR=3", "TILED=YES",
                                                  "BLOCKXSIZE=128", "BLOCKYSIZE=128"])
    raster.SetGeoTransform((WEST, PIXEL_M, 0.0, NORTH, 0.0, -PIXEL_M))
    raster.SetProjection(system.ExportToWkt())
    band = raster.GetRasterBand(1)
    band.SetNoDataValue(-9999.0)
    band.WriteArray(dem.astype(numpy.float32))
    band.SetDescription("ground and water surface altitude")
    band.SetUnitType("m")
    raster = None
    return path


def main():
    DIRECTORY.mkdir(parents=True, exist_ok=True)
    system = osr.SpatialReference()
    system.ImportFromEPSG(EPSG)
    channels = [("main channel", polyline(main_channel)), ("tributary", polyline(tributary))]

    # The water: each middle line widened to its channel, burned at 255.
    memory = ogr.GetDriverByName("Memory").CreateDataSource("water")
    water = memory.CreateLayer("water", system, ogr.wkbPolygon)
    for (_, line), half_width in zip(channels, (MAIN_HALF_WIDTH_M, TRIBUTARY_HALF_WIDTH_M)):
        feature = ogr.Feature(water.GetLayerDefn())
        feature.SetGeometry(line.Buffer(half_width, 8))
        water.CreateFeature(feature)
    mask_path = DIRECTORY / "river_mask.tif"
    mask = gdal.GetDriverByName("GTiff").Create(str(mask_path), COLUMNS, LINES, 1, gdal.GDT_Byte,
                                               ["COMPRESS=DEFLATE", "TILED=YES", "BLOCKXSIZE=128",
                                                "BLOCKYSIZE=128"])
    mask.SetGeoTransform((WEST, PIXEL_M, 0.0, NORTH, 0.0, -PIXEL_M))
    mask.SetProjection(system.ExportToWkt())
    gdal.RasterizeLayer(mask, [1], water, burn_values=[255])
    mask.GetRasterBand(1).SetDescription("river mask: 255 water, 0 land")
    mask = None

    centerline_path = DIRECTORY / "centerline.geojson"
    centerline_path.unlink(missing_ok=True)
    lines = ogr.GetDriverByName("GeoJSON").CreateDataSource(str(centerline_path))
    layer = lines.CreateLayer("centerline", system, ogr.wkbLineString, ["COORDINATE_PRECISION=2"])
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for name, line in channels:
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("name", name)
        feature.SetGeometry(line)
        layer.CreateFeature(feature)
    lines = None

    with open(DIRECTORY / "gauges.csv", "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["name", "x", "y", "altitude_m"])
        for name, channel, t, offset_m, level in GAUGES:
            x, y = off_line(channel, t, offset_m)
            writer.writerow([name, f"{x:.1f}", f"{y:.1f}", f"{level:.2f}"])

    dem_path = write_dem(system)
    print(f"wrote {mask_path}, {centerline_path}, {DIRECTORY / 'gauges.csv'} and {dem_path}")
    print(f"lower end x {LOWER_END[0]:.1f}, y {LOWER_END[1]:.1f} at {LOWER_LEVEL_M} m; "
          f"upper end x {UPPER_END[0]:.1f}, y {UPPER_END[1]:.1f} at {UPPER_LEVEL_M} m")
    top_x, top_y = tributary(1.0)
    column = math.floor((top_x - WEST) / PIXEL_M)
    print(f"the tributary's upper end: x {WEST + PIXEL_M * (column + 0.5):.1f}, y {top_y:.1f}")


if __name__ == "__main__":
    main()
