#!/usr/bin/env bash
# Makes the Debian package and the tarball from a build of the programs alone (no tests), in
# build-package/: gramble_<version>-1_<arch>.deb and gramble-<version>-Linux.tar.gz.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package
tools/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAMBLE_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target programs package_files
(cd "$build" && cpack -G "DEB;TGZ")
ls -1 "$build"/gramble*.deb "$build"/gramble*.tar.gz
