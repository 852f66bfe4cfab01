"""talvane:water_surface_dem: the water surface of a river from its mask and a DEM, which gives the
centerline's levels, and every DEM pixel's height above the river; the centerline drawn from the
mask unless one is given."""

from qgis.core import (QgsProcessing, QgsProcessingParameterBoolean, QgsProcessingParameterEnum,
                       QgsProcessingParameterFeatureSource, QgsProcessingParameterNumber,
                       QgsProcessingParameterRasterLayer, QgsProcessingParameterString)

from .river_algorithm import DISTANCE_RAMP, PROFILE, REPORT, SURFACE, WATER_RAMP, Output, RiverAlgorithm, advanced

REM_SURFACES = ["fill", "idw"]
Double = QgsProcessingParameterNumber.Double

# The DEM's options, none given unless asked, so that talvane's defaults hold: (parameter, keyword,
# title, type).
DEM_NUMBERS = (
    ("DEM_BAND", "dem_band", "Band of the DEM (default 1)", QgsProcessingParameterNumber.Integer),
    ("DEM_QUANTILE", "dem_quantile", "Share of a cross-section's DEM values below its sample of the water level "
                                     "(default 0.25)", Double),
    ("DEM_SMOOTH", "dem_smooth", "Window of the moving median along the channel, map units, metres on a "
                                 "longitude and latitude grid (default 31 pixel sizes)", Double),
    ("DEM_BUMP", "dem_bump", "Report every stretch whose samples the fit lowers by more, metres (default 0.5)",
     Double),
    ("REM_DISTANCE", "rem_distance", "Heights above the river only within this distance of it, map units, metres on a "
                                     "longitude and latitude grid (default everywhere)", Double),
    ("REM_K", "rem_k", "Centerline levels in each inverse-distance mean (default 8)",
     QgsProcessingParameterNumber.Integer),
    ("SNAP", "snap", "Move an end or a gauge off the centerline onto it, at most this far (map units; metres on a "
                     "longitude and latitude grid)", Double),
    ("MAX_GAP", "max_gap", "Join centerline pixels at most this far apart (pixels)", Double),
)


class WaterSurfaceDemAlgorithm(RiverAlgorithm):
    OUTPUTS = (SURFACE, Output("REM", "rem", "Height above the river (m)", DISTANCE_RAMP),
               Output("DEPTH", "depth", "Water depth (m)", WATER_RAMP),
               Output("CENTERLINE_OUT", "centerline_out", "Centerline drawn", lines=True), PROFILE, REPORT)
    NAME = "water_surface_dem"
    DISPLAY_NAME = "Water surface and REM from a DEM"
    HELP = ("Takes the centerline's water levels from the DEM (the altitudes at the ends and at gauges held where "
            "they are given), fills the river mask from them, and carries the water surface beyond the river to "
            "give every DEM pixel's height above the river (REM) and the water's depth (DEPTH). Without "
            "CENTERLINE, the centerline is drawn from the mask, from START to END and from each TRIBUTARY point. "
            "Cancel stops the run and leaves no file written.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterRasterLayer("DEM", "DEM (m)"))
        self.add_river_parameters(centerline_needed=False, altitudes_needed=False)
        self.addParameter(QgsProcessingParameterFeatureSource(
            "TRIBUTARY", "Upper ends of tributaries, for a centerline drawn from the mask (points)",
            [QgsProcessing.TypeVectorPoint], optional=True))
        self.addParameter(advanced(QgsProcessingParameterString(
            "RIVER_VALUES", "Values of the mask that are river (1,255 or 1-255; empty: every value but 0)",
            optional=True)))
        for name, _, title, kind in DEM_NUMBERS:
            self.addParameter(advanced(QgsProcessingParameterNumber(name, title, kind, optional=True, minValue=0)))
        self.addParameter(advanced(QgsProcessingParameterEnum(
            "REM_SURFACE", "Water surface beyond the river: fill, the layer-by-layer mean over the DEM's pixels; "
                           "idw, the inverse-distance mean of the nearest centerline levels (default fill)",
            REM_SURFACES, optional=True)))
        self.addParameter(advanced(QgsProcessingParameterBoolean("STRICT", "Every warning an error", False)))
        self.add_outputs()

    def keywords(self, parameters, context, feedback):
        """talvane.fill_files's keywords for the parameters."""
        keywords = self.river_keywords(parameters, context, feedback)
        keywords["dem"] = self.raster_file(parameters, "DEM", context)
        tributaries = self.points_xy(parameters, "TRIBUTARY", context)
        if tributaries:
            keywords["tributary_xy"] = tributaries
        if self.parameterAsString(parameters, "RIVER_VALUES", context):
            keywords["river_values"] = self.parameterAsString(parameters, "RIVER_VALUES", context)
        for name, keyword, _, kind in DEM_NUMBERS:
            if parameters.get(name) is not None:
                keywords[keyword] = (self.parameterAsInt if kind == QgsProcessingParameterNumber.Integer
                                     else self.parameterAsDouble)(parameters, name, context)
        if parameters.get("REM_SURFACE") is not None:
            keywords["rem_surface"] = REM_SURFACES[self.parameterAsEnum(parameters, "REM_SURFACE", context)]
        keywords.update(strict=self.parameterAsBoolean(parameters, "STRICT", context), overwrite=True,
                        **self.output_keywords(parameters, context))
        return keywords
