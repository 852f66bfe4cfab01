"""The talvane Processing provider, as QGIS loads a plugin."""


def classFactory(iface):  # noqa: N802 (the name QGIS calls)
    from .plugin import TalvanePlugin
    return TalvanePlugin(iface)
