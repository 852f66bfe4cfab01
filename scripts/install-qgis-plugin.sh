#!/usr/bin/env bash
# Installs the QGIS plugin talvane_processing, and beside it the Python package talvane that it
# calls, into QGIS's plugins folder of the default profile (or PLUGINS_DIR), from a build tree
# made with the Python module (-DTALVANE_PYTHON=ON). Each folder is replaced whole.
# Usage: scripts/install-qgis-plugin.sh [BUILD_DIR (build/release)] [PLUGINS_DIR]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build/release}
plugins=${2:-${XDG_DATA_HOME:-$HOME/.local/share}/QGIS/QGIS3/profiles/default/python/plugins}
package=$build/python/talvane
if ! compgen -G "$package/_talvane*.so" >/dev/null; then
    echo "install-qgis-plugin: '$build' holds no Python module; build one with" >&2
    echo "  cmake --preset release -DTALVANE_PYTHON=ON && cmake --build --preset release -j 4" >&2
    exit 1
fi
mkdir -p "$plugins"
for folder in "$source_dir/qgis/talvane_processing" "$package"; do
    name=$(basename "$folder")
    staged=$(mktemp -d "$plugins/.$name.XXXXXX")
    cp -rL "$folder/." "$staged"
    find "$staged" -name __pycache__ -prune -exec rm -rf {} +
    rm -rf "${plugins:?}/$name"
    mv "$staged" "$plugins/$name"
    chmod 755 "$plugins/$name"
done
echo "talvane_processing and talvane installed in $plugins"
echo "In QGIS: Plugins > Manage and Install Plugins > Installed, tick talvane; the tool is under Processing > Toolbox > talvane."
