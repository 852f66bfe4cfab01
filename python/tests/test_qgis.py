"""The QGIS Processing provider as a user installs it, headless: talvane:water_surface on the
sample river on its map against talvane-batch, its outputs loaded as styled layers, and cancel."""

import json
import os
import subprocess
import sys

import numpy
import pytest

from conftest import SOURCE_DIR


@pytest.fixture(scope="module")
def plugins(tmp_path_factory):
    """A plugins folder the installation script filled from the build that runs the tests."""
    build = os.environ.get("TALVANE_CMAKE_BUILD")
    if not build:
        pytest.skip("TALVANE_CMAKE_BUILD names no build tree (ctest sets it)")
    folder = tmp_path_factory.mktemp("qgis") / "plugins"
    subprocess.run([SOURCE_DIR / "scripts" / "install-qgis-plugin.sh", build, folder], check=True, capture_output=True)
    return folder


@pytest.fixture(scope="module")
def processing(plugins, tmp_path_factory):
    """QGIS without a window and with a profile of its own, with Processing and the installed plugin
    loaded as QGIS loads one."""
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    sys.path.insert(0, str(plugins))
    sys.path.append("/usr/share/qgis/python/plugins")
    from qgis.core import QgsApplication
    QgsApplication.setPrefixPath("/usr", True)
    application = QgsApplication([], False, str(tmp_path_factory.mktemp("profiles")))
    application.initQgis()
    import processing
    from processing.core.Processing import Processing
    Processing.initialize()
    import talvane_processing
    plugin = talvane_processing.classFactory(None)
    plugin.initProcessing()
    yield processing
    plugin.unload()


def batch_values(path):
    info = json.loads(subprocess.run(["gdalinfo", "-json", str(path)], check=True, capture_output=True,
                                     text=True).stdout)
    back = path.with_suffix(".back")
    subprocess.run(["gdal_translate", "-q", "-of", "ENVI", "-ot", "Float64", str(path), str(back)], check=True)
    return numpy.fromfile(back).reshape(info["size"][1], info["size"][0]), info["bands"][0]["type"]


SAMPLE = SOURCE_DIR / "samples" / "gis"
SAMPLE_ENDS = dict(start_xy=(640002.5, 4930502.5), start_altitude=149.17, end_xy=(641197.5, 4930502.5),
                   end_altitude=151.45)


def lon_lat(x, y):
    """A point of the sample's map, UTM zone 31 N, in longitude and latitude, as picked on a map in EPSG:4326."""
    from qgis.core import QgsCoordinateReferenceSystem, QgsCoordinateTransform, QgsPointXY, QgsProject
    to_degrees = QgsCoordinateTransform(QgsCoordinateReferenceSystem("EPSG:32631"),
                                        QgsCoordinateReferenceSystem("EPSG:4326"), QgsProject.instance())
    point = to_degrees.transform(QgsPointXY(x, y))
    return f"{point.x()!r},{point.y()!r} [EPSG:4326]"


def test_the_gis_sample_as_talvane_batch_fills_it_loaded_in_metres(processing, batch_outputs, tmp_path):
    """The 255 mask, the centerline's line features, the named gauges as a delimited-text point layer, one snapped
    onto the centerline; the ends picked in longitude and latitude."""
    from qgis.core import QgsProject, QgsSingleBandPseudoColorRenderer, QgsVectorLayer
    e = SAMPLE_ENDS
    batch = batch_outputs("--mask", str(SAMPLE / "river_mask.tif"), "--centerline", str(SAMPLE / "centerline.geojson"),
                          "--start-xy", "%r,%r" % e["start_xy"], "--start-altitude", repr(e["start_altitude"]),
                          "--end-xy", "%r,%r" % e["end_xy"], "--end-altitude", repr(e["end_altitude"]),
                          "--gauges", str(SAMPLE / "gauges.csv"), "--snap", "20", "--profile", "profile.csv")
    gauges = QgsVectorLayer(f"file://{SAMPLE / 'gauges.csv'}?type=csv&xField=x&yField=y&crs=EPSG:32631", "gauges",
                            "delimitedtext")
    assert gauges.isValid() and gauges.featureCount() == 2
    results = processing.runAndLoadResults("talvane:water_surface", {
        "MASK": str(SAMPLE / "river_mask.tif"), "CENTERLINE": str(SAMPLE / "centerline.geojson"),
        "START": lon_lat(*e["start_xy"]), "START_ALTITUDE": e["start_altitude"],
        "END": lon_lat(*e["end_xy"]), "END_ALTITUDE": e["end_altitude"],
        "GAUGES": gauges, "GAUGE_FIELD": "altitude_m", "SNAP": 20,
        "OUTPUT": str(tmp_path / "surface.tif"), "PROFILE": str(tmp_path / "profile.csv")})

    assert results["OUTPUT"] == str(tmp_path / "surface.tif")
    values, kind = batch_values(tmp_path / "surface.tif")
    expected, _ = batch_values(batch / "result.tif")
    assert kind == "Float32" and numpy.array_equal(values, expected, equal_nan=True)
    assert (tmp_path / "profile.csv").read_text() == (batch / "profile.csv").read_text()

    layer, = QgsProject.instance().mapLayersByName("Water surface (m)")
    assert layer.source() == str(tmp_path / "surface.tif")
    renderer = layer.renderer()
    assert isinstance(renderer, QgsSingleBandPseudoColorRenderer)
    low, high = numpy.nanmin(values), numpy.nanmax(values)
    assert (renderer.classificationMin(), renderer.classificationMax()) == pytest.approx((149.17, 151.45))
    assert (renderer.classificationMin(), renderer.classificationMax()) == (low, high)
    ramp = renderer.shader().rasterShaderFunction().colorRampItemList()
    assert (ramp[0].value, ramp[-1].value) == (low, high) and ramp[0].color != ramp[-1].color
    QgsProject.instance().removeAllMapLayers()


def test_from_the_dem_of_the_gis_sample_as_talvane_batch_with_its_relief_loaded(processing, batch_outputs,
                                                                                  tmp_path):
    """The centerline drawn from the mask, from the ends and a tributary given as a point layer; the levels
    from the DEM alone."""
    from qgis.core import QgsFeature, QgsGeometry, QgsPointXY, QgsProject, QgsVectorLayer
    e = SAMPLE_ENDS
    tributary = (640652.5, 4930997.5)
    batch = batch_outputs("--mask", str(SAMPLE / "river_mask.tif"), "--dem", str(SAMPLE / "dem.tif"),
                          "--start-xy", "%r,%r" % e["start_xy"], "--end-xy", "%r,%r" % e["end_xy"],
                          "--tributary-xy", "%r,%r" % tributary, "--rem", "rem.tif", "--depth", "depth.tif",
                          "--profile", "profile.csv")
    tributaries = QgsVectorLayer("Point?crs=EPSG:32631", "tributaries", "memory")
    feature = QgsFeature()
    feature.setGeometry(QgsGeometry.fromPointXY(QgsPointXY(*tributary)))
    tributaries.dataProvider().addFeatures([feature])
    results = processing.runAndLoadResults("talvane:water_surface_dem", {
        "MASK": str(SAMPLE / "river_mask.tif"), "DEM": str(SAMPLE / "dem.tif"),
        "START": lon_lat(*e["start_xy"]), "END": lon_lat(*e["end_xy"]), "TRIBUTARY": tributaries,
        "OUTPUT": str(tmp_path / "surface.tif"), "REM": str(tmp_path / "rem.tif"), "DEPTH": str(tmp_path / "depth.tif"),
        "CENTERLINE_OUT": str(tmp_path / "centerline.gpkg"), "PROFILE": str(tmp_path / "profile.csv")})

    for name, batch_name in (("surface.tif", "result.tif"), ("rem.tif", "rem.tif"), ("depth.tif", "depth.tif")):
        assert numpy.array_equal(batch_values(tmp_path / name)[0], batch_values(batch / batch_name)[0],
                                 equal_nan=True), name
    assert (tmp_path / "profile.csv").read_text() == (batch / "profile.csv").read_text()
    assert results["CENTERLINE_OUT"] == str(tmp_path / "centerline.gpkg")
    loaded = {layer.name(): layer for layer in QgsProject.instance().mapLayers().values()}
    assert {"Water surface (m)", "Height above the river (m)", "Water depth (m)"} <= set(loaded)
    assert loaded["Centerline drawn"].featureCount() >= 2  # the route and the tributary's
    QgsProject.instance().removeAllMapLayers()


def test_the_console_program_s_rules_as_talvane_batch_s(processing, gis_river, batch_outputs, tmp_path):
    batch = batch_outputs(*gis_river.batch_arguments(), "--like-console", "--ot", "Float32")
    e = gis_river.ends
    processing.run("talvane:water_surface", {
        "MASK": str(gis_river.mask_path), "CENTERLINE": str(gis_river.centerline_path),
        "START": "%r,%r [EPSG:32631]" % e["start_xy"], "START_ALTITUDE": e["start_altitude"],
        "END": "%r,%r [EPSG:32631]" % e["end_xy"], "END_ALTITUDE": e["end_altitude"], "LIKE_CONSOLE": True,
        "OUTPUT": str(tmp_path / "surface.tif")})
    assert numpy.array_equal(batch_values(tmp_path / "surface.tif")[0], batch_values(batch / "result.tif")[0],
                             equal_nan=True)


def test_a_mask_of_polygons_is_burned_onto_the_grid_given(processing, gis_river, batch_outputs, tmp_path):
    batch = batch_outputs(*gis_river.batch_arguments(gis_river.lines_path, gis_river.polygons_path),
                          "--grid", str(gis_river.mask_path))
    e = gis_river.ends
    processing.run("talvane:water_surface", {
        "MASK": str(gis_river.polygons_path), "GRID": str(gis_river.mask_path),
        "CENTERLINE": str(gis_river.lines_path), "START": "%r,%r [EPSG:32631]" % e["start_xy"],
        "START_ALTITUDE": e["start_altitude"], "END": "%r,%r [EPSG:32631]" % e["end_xy"],
        "END_ALTITUDE": e["end_altitude"], "OUTPUT": str(tmp_path / "surface.tif")})
    assert numpy.array_equal(batch_values(tmp_path / "surface.tif")[0], batch_values(batch / "result.tif")[0],
                             equal_nan=True)


def test_cancel_stops_the_run_and_leaves_nothing(processing, gis_river, tmp_path):
    from qgis.core import QgsProcessingFeedback
    feedback = QgsProcessingFeedback()
    feedback.progressChanged.connect(lambda percent: feedback.cancel())
    out = tmp_path / "out"
    out.mkdir()
    e = gis_river.ends
    results = processing.run("talvane:water_surface", {
        "MASK": str(gis_river.mask_path), "CENTERLINE": str(gis_river.centerline_path),
        "START": "%r,%r [EPSG:32631]" % e["start_xy"], "START_ALTITUDE": e["start_altitude"],
        "END": "%r,%r [EPSG:32631]" % e["end_xy"], "END_ALTITUDE": e["end_altitude"],
        "OUTPUT": str(out / "surface.tif"), "CHAINAGE": str(out / "chainage.tif"),
        "REPORT": str(out / "report.json")}, feedback=feedback)
    assert feedback.isCanceled() and "OUTPUT" not in results
    assert list(out.iterdir()) == []


def test_a_value_talvane_refuses_is_a_processing_error_in_its_words(processing, gis_river, tmp_path):
    from qgis.core import QgsProcessingException
    e = gis_river.ends
    with pytest.raises(QgsProcessingException, match=r"end_altitude: 100\.0 m is below start_altitude=101\.25 m"):
        processing.run("talvane:water_surface", {
            "MASK": str(gis_river.mask_path), "CENTERLINE": str(gis_river.centerline_path),
            "START": "%r,%r [EPSG:32631]" % e["start_xy"], "START_ALTITUDE": e["start_altitude"],
            "END": "%r,%r [EPSG:32631]" % e["end_xy"], "END_ALTITUDE": 100.0, "OUTPUT": str(tmp_path / "surface.tif")})
    with pytest.raises(QgsProcessingException, match="END: the network walk runs from START to END"):
        processing.run("talvane:water_surface", {
            "MASK": str(gis_river.mask_path), "CENTERLINE": str(gis_river.centerline_path),
            "START": "%r,%r [EPSG:32631]" % e["start_xy"], "START_ALTITUDE": e["start_altitude"],
            "END_ALTITUDE": e["end_altitude"], "OUTPUT": str(tmp_path / "surface.tif")})
    assert list(tmp_path.iterdir()) == []
