"""The Processing provider talvane and its algorithms."""

from qgis.core import QgsProcessingProvider

from .water_surface import WaterSurfaceAlgorithm
from .water_surface_dem import WaterSurfaceDemAlgorithm


class TalvaneProvider(QgsProcessingProvider):
    def id(self):
        return "talvane"

    def name(self):
        return "talvane"

    def longName(self):  # noqa: N802 (QGIS's names)
        return "talvane: river water surfaces"

    def versionInfo(self):  # noqa: N802
        try:
            import talvane
        except ImportError:
            return ""
        return talvane.__version__

    def loadAlgorithms(self):  # noqa: N802
        self.addAlgorithm(WaterSurfaceAlgorithm())
        self.addAlgorithm(WaterSurfaceDemAlgorithm())
