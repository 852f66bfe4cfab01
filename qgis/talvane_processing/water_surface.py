"""talvane:water_surface: the water surface of a river from its mask, its centerline and the water
levels at its ends and gauges, run by the Python package talvane on the layers' files."""

from qgis.core import (QgsColorRampShader, QgsProcessing, QgsProcessingAlgorithm, QgsProcessingException,
                       QgsProcessingLayerPostProcessorInterface, QgsProcessingParameterBoolean,
                       QgsProcessingParameterDefinition, QgsProcessingParameterEnum,
                       QgsProcessingParameterFeatureSource, QgsProcessingParameterField,
                       QgsProcessingParameterFileDestination, QgsProcessingParameterMapLayer,
                       QgsProcessingParameterNumber, QgsProcessingParameterPoint,
                       QgsProcessingParameterRasterDestination, QgsProcessingParameterRasterLayer,
                       QgsProcessingParameterString, QgsRasterBandStats,
                       QgsRasterLayer, QgsSingleBandPseudoColorRenderer, QgsStyle)

WALKS = ["network", "chain"]
INTERPOLATIONS = ["distance", "steps"]
VALUE_TYPES = ["Float32", "Int32"]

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

    def __init__(self, ramp):
        super().__init__()
        self.ramp = ramp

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


# Kept for as long as QGIS may call them: a post-processor must outlive the algorithm's run.
SURFACE_STYLE = RampStyle("Blues")
CHAINAGE_STYLE = RampStyle("Viridis")


class WaterSurfaceAlgorithm(QgsProcessingAlgorithm):
    def name(self):
        return "water_surface"

    def displayName(self):  # noqa: N802 (QGIS's names)
        return "Water surface from mask and centerline"

    def shortHelpString(self):  # noqa: N802
        return ("Walks the centerline from its lower end (START) through forks, staircases and gaps, values it "
                "from the water levels at its two ends and at the gauges, and fills the whole river mask from it. "
                "The water surface comes out in metres on the mask's grid, loaded with a colour ramp; the "
                "distance along the channel (CHAINAGE) and the long profile (PROFILE) beside it when asked. "
                "The ends are points picked on the map in any coordinate system; the gauges a point layer with "
                "a field of water levels in metres. Cancel stops the run and leaves no file written.")

    def createInstance(self):  # noqa: N802
        return WaterSurfaceAlgorithm()

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterMapLayer(
            "MASK", "River mask (raster of the river's pixels, or polygon layer)",
            types=[QgsProcessing.TypeRaster, QgsProcessing.TypeVectorPolygon]))
        self.addParameter(QgsProcessingParameterRasterLayer(
            "GRID", "Grid a polygon mask is burned onto (any raster: its size, pixels and coordinate system)",
            optional=True))
        self.addParameter(QgsProcessingParameterMapLayer(
            "CENTERLINE", "Centerline (raster of its pixels on the mask's grid, or line layer)",
            types=[QgsProcessing.TypeRaster, QgsProcessing.TypeVectorLine]))
        self.addParameter(QgsProcessingParameterPoint("START", "Lower end of the centerline"))
        self.addParameter(QgsProcessingParameterNumber("START_ALTITUDE", "Water level at the lower end (m)",
                                                       QgsProcessingParameterNumber.Double))
        self.addParameter(QgsProcessingParameterPoint("END", "Upper end of the centerline", optional=True))
        self.addParameter(QgsProcessingParameterNumber("END_ALTITUDE", "Water level at the upper end (m)",
                                                       QgsProcessingParameterNumber.Double))
        self.addParameter(QgsProcessingParameterFeatureSource("GAUGES", "Gauges (points)",
                                                              [QgsProcessing.TypeVectorPoint], optional=True))
        self.addParameter(QgsProcessingParameterField("GAUGE_FIELD", "Water level field of the gauges (m)",
                                                      "altitude_m", "GAUGES", QgsProcessingParameterField.Numeric,
                                                      optional=True))
        for parameter in (
                QgsProcessingParameterBoolean("LIKE_CONSOLE", "The console program's rules exactly (the options "
                                              "below are then its own)", False),
                QgsProcessingParameterString("RIVER_VALUES", "Values of the mask that are river (1,255 or 1-255; "
                                             "empty: every value but 0)", optional=True),
                QgsProcessingParameterString("CENTERLINE_VALUES", "Values of a centerline raster that are centerline "
                                             "(empty: every value but 0)", optional=True),
                QgsProcessingParameterEnum("WALK", "Walk", WALKS, defaultValue=0),
                QgsProcessingParameterNumber("SNAP", "Move an end or a gauge off the centerline onto it, at most this "
                                             "far (map units)", QgsProcessingParameterNumber.Double, 0, minValue=0),
                QgsProcessingParameterBoolean("STRICT", "Every warning an error", False),
                QgsProcessingParameterNumber("MAX_GAP", "Join centerline pixels at most this far apart (pixels)",
                                             QgsProcessingParameterNumber.Double, 0, minValue=0),
                QgsProcessingParameterEnum("INTERPOLATE", "Levels between gauges", INTERPOLATIONS, defaultValue=0),
                QgsProcessingParameterBoolean("ALLOW_DECREASE", "Accept gauges whose water falls going upstream",
                                              False),
                QgsProcessingParameterBoolean("FILL_EDGES", "Fill the river on the raster's outermost pixels too",
                                              True),
                QgsProcessingParameterEnum("OT", "Values of the rasters written (Float32: metres; Int32: centimetres "
                                           "scaled to metres)", VALUE_TYPES, defaultValue=0)):
            parameter.setFlags(parameter.flags() | QgsProcessingParameterDefinition.FlagAdvanced)
            self.addParameter(parameter)
        self.addParameter(QgsProcessingParameterRasterDestination("OUTPUT", "Water surface (m)"))
        self.addParameter(QgsProcessingParameterRasterDestination(
            "CHAINAGE", "Distance along the channel", optional=True, createByDefault=False))
        self.addParameter(QgsProcessingParameterFileDestination(
            "PROFILE", "Long profile", "CSV files (*.csv)", optional=True, createByDefault=False))
        self.addParameter(QgsProcessingParameterFileDestination(
            "REPORT", "Report", "JSON files (*.json)", optional=True, createByDefault=False))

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

    def keywords(self, parameters, context, feedback):
        """talvane.fill_files's keywords for the parameters."""
        mask = self.parameterAsLayer(parameters, "MASK", context)
        grid = self.parameterAsRasterLayer(parameters, "GRID", context)
        keywords = dict(mask=self.raster_file(parameters, "MASK", context, mask) if isinstance(mask, QgsRasterLayer)
                        else self.vector_file(parameters, "MASK", context, feedback))
        if grid is not None:  # for polygons: talvane refuses it for a raster mask
            keywords["grid"] = self.raster_file(parameters, "GRID", context, grid)
        # The results lie on the mask's grid, or on the one its polygons are burned onto.
        crs = (grid if grid is not None else mask).crs()
        centerline = self.parameterAsLayer(parameters, "CENTERLINE", context)
        centerline_path = (self.raster_file(parameters, "CENTERLINE", context, centerline)
                           if isinstance(centerline, QgsRasterLayer)
                           else self.vector_file(parameters, "CENTERLINE", context, feedback))
        # The points in the results' coordinate system, whichever they were picked in.
        start = self.parameterAsPoint(parameters, "START", context, crs)
        keywords.update(centerline=centerline_path, start_xy=(start.x(), start.y()),
                        start_altitude=self.parameterAsDouble(parameters, "START_ALTITUDE", context),
                        end_altitude=self.parameterAsDouble(parameters, "END_ALTITUDE", context),
                        output=self.parameterAsOutputLayer(parameters, "OUTPUT", context), overwrite=True)
        if parameters.get("END") is not None:
            end = self.parameterAsPoint(parameters, "END", context, crs)
            keywords["end_xy"] = (end.x(), end.y())
        if parameters.get("GAUGES") is not None:
            keywords["gauges"] = self.vector_file(parameters, "GAUGES", context, feedback)
            keywords["gauge_field"] = self.parameterAsString(parameters, "GAUGE_FIELD", context) or "altitude_m"
        walk = WALKS[self.parameterAsEnum(parameters, "WALK", context)]
        if self.parameterAsBoolean(parameters, "LIKE_CONSOLE", context):
            keywords["like_console"] = True
        elif walk == "network" and "end_xy" not in keywords:
            raise QgsProcessingException("END: the network walk runs from START to END; give END, or walk the "
                                         "chain (WALK) from START alone")
        else:
            keywords.update(walk=walk,
                            interpolate=INTERPOLATIONS[self.parameterAsEnum(parameters, "INTERPOLATE", context)],
                            no_fill_edges=not self.parameterAsBoolean(parameters, "FILL_EDGES", context))
        for name, keyword in (("RIVER_VALUES", "river_values"), ("CENTERLINE_VALUES", "centerline_values")):
            if self.parameterAsString(parameters, name, context):
                keywords[keyword] = self.parameterAsString(parameters, name, context)
        # Distances of 0, their default, are left out: the console program's rules refuse them given.
        for name, keyword in (("SNAP", "snap"), ("MAX_GAP", "max_gap")):
            if self.parameterAsDouble(parameters, name, context) > 0:
                keywords[keyword] = self.parameterAsDouble(parameters, name, context)
        keywords.update(strict=self.parameterAsBoolean(parameters, "STRICT", context),
                        allow_decrease=self.parameterAsBoolean(parameters, "ALLOW_DECREASE", context),
                        ot=VALUE_TYPES[self.parameterAsEnum(parameters, "OT", context)])
        for name, keyword in (("CHAINAGE", "chainage"), ("PROFILE", "profile"), ("REPORT", "report")):
            path = (self.parameterAsOutputLayer if name == "CHAINAGE" else self.parameterAsFileOutput)(
                parameters, name, context)
            keywords[keyword] = path or None
        return keywords

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        talvane = talvane_package()
        keywords = self.keywords(parameters, context, feedback)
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
        results = {"OUTPUT": keywords["output"]}
        for keyword, title, style in (("output", "Water surface (m)", SURFACE_STYLE),
                                      ("chainage", "Distance along the channel", CHAINAGE_STYLE)):
            path = keywords[keyword]
            if path and context.willLoadLayerOnCompletion(path):
                details = context.layerToLoadOnCompletionDetails(path)
                details.name = title
                details.setPostProcessor(style)
        for name, keyword in (("CHAINAGE", "chainage"), ("PROFILE", "profile"), ("REPORT", "report")):
            if keywords[keyword]:
                results[name] = keywords[keyword]
        return results
