"""talvane:water_surface: the water surface of a river from its mask, its centerline and the water
levels at its ends and gauges."""

from qgis.core import (QgsProcessingException, QgsProcessingParameterBoolean, QgsProcessingParameterEnum,
                       QgsProcessingParameterNumber, QgsProcessingParameterString)

from .river_algorithm import DISTANCE_RAMP, PROFILE, REPORT, SURFACE, Output, RiverAlgorithm, advanced

WALKS = ["network", "chain"]
INTERPOLATIONS = ["distance", "steps"]
VALUE_TYPES = ["Float32", "Int32"]


class WaterSurfaceAlgorithm(RiverAlgorithm):
    OUTPUTS = (SURFACE, Output("CHAINAGE", "chainage", "Distance along the channel", DISTANCE_RAMP), PROFILE, REPORT)
    NAME = "water_surface"
    DISPLAY_NAME = "Water surface from mask and centerline"
    HELP = ("Walks the centerline from its lower end (START) through forks, staircases and gaps, values it from the "
            "water levels at its two ends and at the gauges, and fills the whole river mask from it. The water "
            "surface comes out in metres on the mask's grid, loaded with a colour ramp; the distance along the "
            "channel (CHAINAGE) and the long profile (PROFILE) beside it when asked. The ends are points picked on "
            "the map in any coordinate system; the gauges a point layer with a field of water levels in metres. "
            "Cancel stops the run and leaves no file written.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.add_river_parameters(centerline_needed=True, altitudes_needed=True)
        for parameter in (
                QgsProcessingParameterBoolean("LIKE_CONSOLE", "The console program's rules exactly (the options "
                                              "below are then its own)", False),
                QgsProcessingParameterString("RIVER_VALUES", "Values of the mask that are river (1,255 or 1-255; "
                                             "empty: every value but 0)", optional=True),
                QgsProcessingParameterString("CENTERLINE_VALUES", "Values of a centerline raster that are centerline "
                                             "(empty: every value but 0)", optional=True),
                QgsProcessingParameterEnum("WALK", "Walk", WALKS, defaultValue=0),
                QgsProcessingParameterNumber("SNAP", "Move an end or a gauge off the centerline onto it, at most this "
                                             "far (map units; metres on a longitude and latitude grid)",
                                             QgsProcessingParameterNumber.Double, 0, minValue=0),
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
            self.addParameter(advanced(parameter))
        self.add_outputs()

    def keywords(self, parameters, context, feedback):
        """talvane.fill_files's keywords for the parameters."""
        keywords = self.river_keywords(parameters, context, feedback)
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
                        ot=VALUE_TYPES[self.parameterAsEnum(parameters, "OT", context)], overwrite=True,
                        **self.output_keywords(parameters, context))
        return keywords
