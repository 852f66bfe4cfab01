"""talvane: the altitude of a river's water surface over the whole river area.

From a river mask, its centerline and the altitudes of the centerline's two ends (and gauges
between them), the centerline is walked from its lower end, each of its pixels given an altitude,
and the rest of the river filled from the pixels already known around each one.

    import rioxarray, talvane
    mask = rioxarray.open_rasterio("mask.tif")
    result = talvane.fill(mask, "centerline.gpkg", start_xy=(x0, y0), start_altitude=101.25,
                          end_xy=(x1, y1), end_altitude=103.6)
    result.surface.plot()          # metres on the mask's coordinates; result.surface.rio.to_raster(...)

numpy arrays go in as well (``result.metres``, ``result.centimetres``). Rasters in GIS formats
without a second library: talvane.read and talvane.write. talvane-batch itself on files:
talvane.fill_files. Many rivers at once on a Dask cluster: talvane.dask.fill_many.
"""

from ._errors import FileError, InputError, TalvaneError, TalvaneWarning
from ._fill import NO_VALUE, FillResult, centerline, fill
from ._files import fill_files, read, read_dem, write
from ._talvane import __version__

# Shown and pickled under the package's own name.
for _public in (FileError, FillResult, InputError, TalvaneError, TalvaneWarning, centerline, fill, fill_files, read,
                read_dem, write):
    _public.__module__ = __name__
del _public

__all__ = ["NO_VALUE", "FileError", "FillResult", "InputError", "TalvaneError", "TalvaneWarning", "__version__",
           "centerline", "fill", "fill_files", "read", "read_dem", "write"]
