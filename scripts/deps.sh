# Sourced by the other scripts: makes sure the Debian packages the build needs are present.
# As root it installs what is missing; otherwise it names the packages to install and stops.
talvane_need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing ${missing[*]}" >&2
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}
TALVANE_BUILD_PACKAGES=(cmake g++ make pkg-config libgtest-dev libcli11-dev nlohmann-json3-dev libgdal-dev libcairo2-dev
    zlib1g-dev fonts-dejavu-core gdal-bin python3)
# The Python module, its tests and its installation by pip; xarray and rioxarray for DataArrays, pandas for the
# profile; GDAL's bindings for scripts/make_gis_sample.py.
TALVANE_PYTHON_PACKAGES=(pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed
    python3-setuptools python3-pip python3-venv python3-matplotlib python3-xarray python3-rioxarray python3-pandas
    python3-gdal)
# The QGIS plugin's tests: QGIS and its Python bindings, Processing among them.
TALVANE_QGIS_PACKAGES=(qgis python3-qgis)
