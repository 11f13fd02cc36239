# Sourced by ./test and ./run: installs the Debian packages that are missing, saying which.
QB_PACKAGES=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libcurl4-openssl-dev
  khard python3-vobject time
  # CardDAV: the servers the tests start (Radicale, Xandikos, SabreDAV's example on PHP's own
  # server with SQLite), the certificate of the HTTPS server, and vdirsyncer reading back.
  python3-radicale xandikos php-sabre-dav php-cli php-sqlite3 openssl vdirsyncer
  # The desktop application: Qt 6 Widgets and SVG, the platform plugins (xcb, offscreen), GL
  # headers that Qt's CMake files ask for, and a font.
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev fonts-dejavu-core
  # Server passwords that the window remembers, kept in the desktop's secret service; the tests
  # start a keyring of their own in a D-Bus session of their own.
  libsecret-1-dev gnome-keyring dbus-daemon
  # The screenshot script: a virtual X display and a grab of it.
  xvfb xauth xdotool imagemagick
  # scripts/check-install.sh: the validators of what is installed and the Debian package tools.
  desktop-file-utils appstream libxml2-utils shared-mime-info libglib2.0-bin man-db dpkg-dev
  fakeroot lintian
  # Phone numbers compared in international form when an import looks for duplicates.
  libphonenumber-dev
  # The GNOME address book: libebook to build against, Evolution Data Server and its Python
  # bindings for the tests, which start it in a D-Bus session of their own.
  libebook1.2-dev evolution-data-server gir1.2-ebook-1.2 python3-gi
  # Workbooks (.xlsx, .ods) read as import files, and the tests that write them.
  libzip-dev python3-openpyxl python3-odf
)

# Only the comparison benchmarks (bench/compare_load.sh) need these, so ./test does not install
# them: pandas' C reader for the Debian python3.
QB_BENCH_PACKAGES=(python3-pandas)

qb_install_missing_packages() {
  qb_install_packages "${QB_PACKAGES[@]}"
}

qb_install_bench_packages() {
  qb_install_packages "${QB_BENCH_PACKAGES[@]}"
}

# Installs those of the packages given that are missing, saying which.
qb_install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

qb_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

# Builds only the programs, not the tests and benchmarks: the command-line import and, once the
# build defines it, the desktop application. The build folder is configured as for qb_build, so
# ./test later builds everything else in the same folder.
qb_build_programs() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  local targets=(quillbrook-import)
  if ninja -C "$dir" -t query quillbrook >/dev/null 2>&1; then
    targets+=(quillbrook)
  fi
  cmake --build "$dir" --target "${targets[@]}"
}
