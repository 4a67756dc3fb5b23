#!/usr/bin/env bash
# Builds the door and starts a LOCAL session in this terminal, in a demo working directory
# outside the source tree (GRAMBLE_DEMO_DIR, or ~/.cache/gramble-demo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc 2>/dev/null || echo 2)" --target programs >/dev/null

demo=${GRAMBLE_DEMO_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/gramble-demo}
mkdir -p "$demo"
for f in "$root"/data/*; do
  [ -f "$f" ] && cp -f "$f" "$demo/"
done
cd "$demo"
cfg=""
[ -f GRAMBLE.CFG ] && cfg=GRAMBLE.CFG
exec "$root/build/game/gramble" $cfg LOCAL
