"""What talvane's algorithms share: the river's parameters (mask, centerline, ends, gauges) as
talvane.fill_files's keywords, and the run, with QGIS's progress bar, its cancel button and the
outputs loaded with a colour ramp."""

from typing import NamedTuple, Optional

from qgis.core import (QgsColorRampShader, QgsCoordinateTransform, QgsProcessing, QgsProcessingAlgorithm,
                       QgsProcessingException, QgsProcessingLayerPostProcessorInterface,
                       QgsProcessingParameterDefinition, QgsProcessingParameterFeatureSource,
                       QgsProcessingParameterField, QgsProcessingParameterFileDestination,
                       QgsProcessingParameterMapLayer, QgsProcessingParameterNumber, QgsProcessingParameterPoint,
                       QgsProcessingParameterRasterDestination, QgsProcessingParameterRasterLayer,
                       QgsProcessingParameterVectorDestination,
                       QgsRasterBandStats, QgsRasterLayer, QgsSingleBandPseudoColorRenderer, QgsStyle)

# The share of the whole run each stage of talvane's takes, roughly, for the progress bar.
STAGE_SHARES = {"reading": 20, "walking": 10, "filling": 40, "writing": 25, "writing chainage": 5}

# Formats talvane reads a layer from as it is: one layer to a file. Others, and layers of a
# GeoPackage of several, are written to a GeoPackage of their own first.
SINGLE_LAYER_FORMATS = ["shp", "geojson"]


class Canceled(Exception):
    """The cancel button was pressed: the run stops, leaving nothing written."""


def talvane_package():
    try:
        import talvane
    except ImportError as missing:
        raise QgsProcessingException(
            "the Python package talvane is not installed beside the plugin (or anywhere QGIS's Python finds it): "
            f"install it as the README says ({missing})") from missing
    return talvane


class RampStyle(QgsProcessingLayerPostProcessorInterface):
    """A raster loaded with a continuous colour ramp from its lowest to its highest value."""

    # QGIS calls a post-processor after the algorithm's run, and deletes it once it has: one for
    # each layer of each run, held here until then.
    kept = []

    def __init__(self, ramp):
        super().__init__()
        self.ramp = ramp

    @classmethod
    def for_one_layer(cls, ramp):
        style = cls(ramp)
        cls.kept.append(style)
        return style

    def postProcessLayer(self, layer, context, feedback):  # noqa: N802 (QGIS's names)
        if not isinstance(layer, QgsRasterLayer):
            return
        stats = layer.dataProvider().bandStatistics(1, QgsRasterBandStats.Min | QgsRasterBandStats.Max)
        renderer = QgsSingleBandPseudoColorRenderer(layer.dataProvider(), 1)
        renderer.setClassificationMin(stats.minimumValue)
        renderer.setClassificationMax(stats.maximumValue)
        renderer.createShader(QgsStyle.defaultStyle().colorRamp(self.ramp), QgsColorRampShader.Interpolated,
                              QgsColorRampShader.Continuous, 5)
        layer.setRenderer(renderer)
        layer.triggerRepaint()


# The colour ramps of QGIS's default style for the rasters loaded: water levels and depths, and
# distances and heights.
WATER_RAMP = "Blues"
DISTANCE_RAMP = "Viridis"


def advanced(parameter):
    parameter.setFlags(parameter.flags() | QgsProcessingParameterDefinition.FlagAdvanced)
    return parameter


class Output(NamedTuple):
    """An output of an algorithm: a raster loaded with a colour ramp (ramp), line layers (lines),
    or a file (files)."""

    name: str  # the parameter's
    keyword: str  # talvane.fill_files's
    title: str  # the parameter's, and a raster layer's name
    ramp: Optional[str] = None
    files: str = ""  # a file's filter: "CSV files (*.csv)"
    needed: bool = False
    lines: bool = False


# The outputs of every algorithm of talvane's.
SURFACE = Output("OUTPUT", "output", "Water surface (m)", WATER_RAMP, needed=True)
PROFILE = Output("PROFILE", "profile", "Long profile", files="CSV files (*.csv)")
REPORT = Output("REPORT", "report", "Report", files="JSON files (*.json)")


class RiverAlgorithm(QgsProcessingAlgorithm):
    """An algorithm of talvane's: its id, name and help, its outputs, and keywords(), the
    keywords of talvane.fill_files for its parameters."""

    NAME = DISPLAY_NAME = HELP = ""
    OUTPUTS: tuple = ()

    def name(self):
        return self.NAME

    def displayName(self):  # noqa: N802 (QGIS's names)
        return self.DISPLAY_NAME

    def shortHelpString(self):  # noqa: N802
        return self.HELP

    def createInstance(self):  # noqa: N802
        return type(self)()

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        return self.fill_files(self.keywords(parameters, context, feedback), context, feedback)

    def add_river_parameters(self, centerline_needed, altitudes_needed):
        """MASK (and GRID), CENTERLINE, START, END and their altitudes, GAUGES and GAUGE_FIELD."""
        self.addParameter(QgsProcessingParameterMapLayer(
            "MASK", "River mask (raster of the river's pixels, or polygon layer)",
            types=[QgsProcessing.TypeRaster, QgsProcessing.TypeVectorPolygon]))
        self.addParameter(QgsProcessingParameterRasterLayer(
            "GRID", "Grid a polygon mask is burned onto (any raster: its size, pixels and coordinate system)",
            optional=True))
        self.addParameter(QgsProcessingParameterMapLayer(
            "CENTERLINE", "Centerline (raster of its pixels on the mask's grid, or line layer)"
            + ("" if centerline_needed else "; none: drawn from the mask"),
            types=[QgsProcessing.TypeRaster, QgsProcessing.TypeVectorLine], optional=not centerline_needed))
        altitude = "" if altitudes_needed else "; none: from the DEM"
        self.addParameter(QgsProcessingParameterPoint("START", "Lower end of the centerline"))
        self.addParameter(QgsProcessingParameterNumber("START_ALTITUDE", "Water level at the lower end (m)" + altitude,
                                                       QgsProcessingParameterNumber.Double,
                                                       optional=not altitudes_needed))
        self.addParameter(QgsProcessingParameterPoint("END", "Upper end of the centerline", optional=True))
        self.addParameter(QgsProcessingParameterNumber("END_ALTITUDE", "Water level at the upper end (m)" + altitude,
                                                       QgsProcessingParameterNumber.Double,
                                                       optional=not altitudes_needed))
        self.addParameter(QgsProcessingParameterFeatureSource("GAUGES", "Gauges (points)",
                                                              [QgsProcessing.TypeVectorPoint], optional=True))
        self.addParameter(QgsProcessingParameterField("GAUGE_FIELD", "Water level field of the gauges (m)",
                                                      "altitude_m", "GAUGES", QgsProcessingParameterField.Numeric,
                                                      optional=True))

    def raster_file(self, parameters, name, context, layer=None):
        """The file GDAL reads a raster layer from."""
        layer = layer or self.parameterAsRasterLayer(parameters, name, context)
        if layer is None:
            raise QgsProcessingException(self.invalidRasterError(parameters, name))
        if layer.providerType() != "gdal":
            raise QgsProcessingException(f"{name}: the layer '{layer.name()}' is not a raster file GDAL reads (its "
                                         f"provider is {layer.providerType()}); save it as a GeoTIFF first")
        return layer.source()

    def vector_file(self, parameters, name, context, feedback):
        """A file of the layer's features alone, written anew where the layer's own is not one."""
        return self.parameterAsCompatibleSourceLayerPath(parameters, name, context, SINGLE_LAYER_FORMATS, "gpkg",
                                                         feedback)

    def layer_file(self, parameters, name, context, feedback, layer):
        return (self.raster_file(parameters, name, context, layer) if isinstance(layer, QgsRasterLayer)
                else self.vector_file(parameters, name, context, feedback))

    def results_crs(self, parameters, context):
        """The coordinate system the results lie in: the mask's, or that of the grid it is burned onto."""
        grid = self.parameterAsRasterLayer(parameters, "GRID", context)
        return (grid if grid is not None else self.parameterAsLayer(parameters, "MASK", context)).crs()

    def points_xy(self, parameters, name, context):
        """The features of a point layer as (x, y) in the results' coordinate system."""
        source = self.parameterAsSource(parameters, name, context)
        if source is None:
            return []
        to_results = QgsCoordinateTransform(source.sourceCrs(), self.results_crs(parameters, context),
                                            context.transformContext())
        points = []
        for feature in source.getFeatures():
            point = to_results.transform(feature.geometry().asPoint())
            points.append((point.x(), point.y()))
        return points

    def river_keywords(self, parameters, context, feedback):
        """talvane.fill_files's keywords for the river's parameters."""
        keywords = dict(mask=self.layer_file(parameters, "MASK", context, feedback,
                                             self.parameterAsLayer(parameters, "MASK", context)))
        if self.parameterAsRasterLayer(parameters, "GRID", context) is not None:  # talvane refuses it for a raster
            keywords["grid"] = self.raster_file(parameters, "GRID", context)
        if parameters.get("CENTERLINE") is not None:
            keywords["centerline"] = self.layer_file(parameters, "CENTERLINE", context, feedback,
                                                     self.parameterAsLayer(parameters, "CENTERLINE", context))
        # The points in the results' coordinate system, whichever they were picked in.
        crs = self.results_crs(parameters, context)
        for name, keyword in (("START", "start_xy"), ("END", "end_xy")):
            if parameters.get(name) is not None:
                point = self.parameterAsPoint(parameters, name, context, crs)
                keywords[keyword] = (point.x(), point.y())
        for name, keyword in (("START_ALTITUDE", "start_altitude"), ("END_ALTITUDE", "end_altitude")):
            if parameters.get(name) is not None:
                keywords[keyword] = self.parameterAsDouble(parameters, name, context)
        if parameters.get("GAUGES") is not None:
            keywords["gauges"] = self.vector_file(parameters, "GAUGES", context, feedback)
            keywords["gauge_field"] = self.parameterAsString(parameters, "GAUGE_FIELD", context) or "altitude_m"
        return keywords

    def add_outputs(self):
        for output in self.OUTPUTS:
            if output.ramp is not None:
                self.addParameter(QgsProcessingParameterRasterDestination(
                    output.name, output.title, optional=not output.needed, createByDefault=output.needed))
            elif output.lines:
                self.addParameter(QgsProcessingParameterVectorDestination(
                    output.name, output.title, QgsProcessing.TypeVectorLine, optional=True, createByDefault=False))
            else:
                self.addParameter(QgsProcessingParameterFileDestination(
                    output.name, output.title, output.files, optional=True, createByDefault=False))

    def output_keywords(self, parameters, context):
        """The outputs' paths as talvane.fill_files's keywords, None for those not asked for."""
        return {output.keyword: (self.parameterAsOutputLayer if output.ramp is not None or output.lines else
                                 self.parameterAsFileOutput)(parameters, output.name, context) or None
                for output in self.OUTPUTS}

    def fill_files(self, keywords, context, feedback):
        """talvane.fill_files on the keywords: progress on QGIS's bar, cancel stopping it with nothing
        written, talvane's errors the algorithm's, the rasters that are loaded named and styled."""
        talvane = talvane_package()
        done = {"before": 0, "stage": None}

        def progress(stage, fraction):
            if feedback.isCanceled():
                raise Canceled()
            if stage != done["stage"]:
                if done["stage"] is not None:
                    done["before"] += STAGE_SHARES.get(done["stage"], 0)
                done["stage"] = stage
                feedback.setProgressText(stage)
            feedback.setProgress(min(100.0, done["before"] + STAGE_SHARES.get(stage, 0) * fraction))

        try:
            report = talvane.fill_files(progress=progress, **keywords)
        except Canceled:
            context.setLayersToLoadOnCompletion({})
            return {}
        except (talvane.TalvaneError, TypeError, MemoryError) as error:
            raise QgsProcessingException(str(error)) from error
        for warning in report["warnings"]:
            feedback.pushWarning(warning)
        results = {}
        for output in self.OUTPUTS:
            path = keywords.get(output.keyword)
            if not path:
                continue
            results[output.name] = path
            if output.ramp is not None and context.willLoadLayerOnCompletion(path):
                details = context.layerToLoadOnCompletionDetails(path)
                details.name = output.title
                details.setPostProcessor(RampStyle.for_one_layer(output.ramp))
        return results
