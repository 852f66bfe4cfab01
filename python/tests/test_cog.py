"""talvane-batch --cog read back through GDAL: the layout GDAL's own check takes for a Cloud-Optimized
GeoTIFF, the values of the plain GeoTIFF result, overviews that are the means of the valued pixels
under them, and tiles left out wherever the plain result leaves them out."""

import subprocess

import numpy
import pytest

gdal = pytest.importorskip("osgeo.gdal")
validation = pytest.importorskip("osgeo_utils.samples.validate_cloud_optimized_geotiff")

NODATA = {"Float32": numpy.nan, "Int32": -99999}


def read(path):
    """The band's values; the dataset held while they are read."""
    dataset = gdal.Open(str(path))
    return dataset.GetRasterBand(1).ReadAsArray()


def written(batch_program, river, directory, data_type, *options):
    path = directory / ("cog.tif" if "--cog" in options else "plain.tif")
    subprocess.run([batch_program, *river.batch_arguments(), "--ot", data_type, "--output", str(path), "--quiet",
                    *options], check=True, capture_output=True)
    return path


def valued(values, data_type):
    return ~numpy.isnan(values) if data_type == "Float32" else values != NODATA[data_type]


def halved(values, data_type):
    """The level above values of even sides: each pixel the mean of the valued ones of its 2 x 2."""
    lines, columns = values.shape[0] // 2, values.shape[1] // 2
    blocks = values[:2 * lines, :2 * columns].astype(numpy.float64).reshape(lines, 2, columns, 2)
    counted = valued(blocks, data_type)
    sums = numpy.where(counted, blocks, 0.0).sum(axis=(1, 3))
    counts = counted.sum(axis=(1, 3))
    with numpy.errstate(invalid="ignore", divide="ignore"):
        means = sums / counts
    if data_type == "Int32":
        return numpy.where(counts > 0, numpy.sign(means) * numpy.floor(numpy.abs(means) + 0.5), NODATA[data_type])
    return numpy.where(counts > 0, means.astype(numpy.float32), numpy.nan)


def missing_tiles(band):
    across, down = band.GetBlockSize()
    return {(x, y) for y in range((band.YSize + down - 1) // down) for x in range((band.XSize + across - 1) // across)
            if band.GetMetadataItem(f"BLOCK_OFFSET_{x}_{y}", "TIFF") is None}


def empty_tiles(values, side, data_type):
    lines, columns = values.shape
    return {(x, y) for y in range((lines + side - 1) // side) for x in range((columns + side - 1) // side)
            if not valued(values[y * side:(y + 1) * side, x * side:(x + 1) * side], data_type).any()}


@pytest.mark.parametrize("data_type", ["Float32", "Int32"])
def test_a_cloud_optimized_result_is_the_plain_one_with_sparse_averaged_overviews(make_river, batch_program, tmp_path,
                                                                                    data_type):
    river = make_river(3072, 3)
    plain = written(batch_program, river, tmp_path, data_type)
    cog = written(batch_program, river, tmp_path, data_type, "--cog")
    _, errors, _ = validation.validate(str(cog), full_check=True)
    assert errors == []
    dataset = gdal.Open(str(cog))
    band = dataset.GetRasterBand(1)
    full = band.ReadAsArray()
    numpy.testing.assert_array_equal(full, read(plain))
    assert band.GetBlockSize() == [256, 256]
    assert [(band.GetOverview(k).XSize, band.GetOverview(k).YSize) for k in range(band.GetOverviewCount())] == \
        [(1536, 1536), (768, 768), (384, 384), (192, 192)]
    below, left_out = full, []
    for level in [band] + [band.GetOverview(k) for k in range(band.GetOverviewCount())]:
        values = level.ReadAsArray()
        if level is not band:
            numpy.testing.assert_array_equal(values, halved(below, data_type))
        assert missing_tiles(level) == empty_tiles(values, 256, data_type)
        left_out.append(len(missing_tiles(level)))
        below = values
    assert left_out[0] > 0 and left_out[1] > 0, "the river leaves tiles empty at full resolution and above"


def test_options_of_the_layout_and_those_only_gdals_driver_follows(make_river, batch_program, tmp_path):
    river = make_river(3072, 3)
    plain = read(written(batch_program, river, tmp_path, "Float32"))
    for options, block, overviews, compression in [
            (["BLOCKSIZE=512", "COMPRESS=ZSTD", "LEVEL=3", "OVERVIEW_COUNT=1", "BIGTIFF=YES"], 512, [1536], "ZSTD"),
            (["OVERVIEWS=NONE", "SPARSE_OK=FALSE"], 256, [], "DEFLATE"),
            (["RESAMPLING=NEAREST"], 256, [1536, 768, 384, 192], "DEFLATE")]:  # copied by GDAL's driver
        cog = written(batch_program, river, tmp_path, "Float32", "--cog", "--overwrite",
                      *[word for option in options for word in ("--co", option)])
        _, errors, _ = validation.validate(str(cog), full_check=True)
        assert errors == [], options
        dataset = gdal.Open(str(cog))
        band = dataset.GetRasterBand(1)
        numpy.testing.assert_array_equal(band.ReadAsArray(), plain)
        assert band.GetBlockSize() == [block, block], options
        assert [band.GetOverview(k).XSize for k in range(band.GetOverviewCount())] == overviews, options
        assert dataset.GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE") == compression, options
        assert cog.read_bytes()[:4] == (b"II+\0" if "BIGTIFF=YES" in options else b"II*\0"), options
        if "SPARSE_OK=FALSE" in options:
            assert missing_tiles(band) == set()
