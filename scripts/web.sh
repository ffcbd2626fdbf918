#!/usr/bin/env bash
# The browser build: installs what it needs, builds the game to WebAssembly into
# build-web/ (a folder of static files, index.html at its top) and serves it.
#   scripts/web.sh                  build, then serve on http://127.0.0.1:8080/
#   scripts/web.sh --host 0.0.0.0   serve to phones on the same network too
#                                   (open http://THIS-MACHINE'S-ADDRESS:8080/ on the phone)
#   scripts/web.sh --port N         another port
#   scripts/web.sh --build-only     build only
#   scripts/web.sh --test-hook      build with the page's test hook (tests/web uses it)
#   scripts/web.sh --cloud-uri URI --time-url URL
#                                   the backup and time servers the page asks; they must
#                                   answer this page's origin (shop-server --cors-origin)
set -euo pipefail
cd "$(dirname "$0")/.."
host=127.0.0.1 port=8080 serve=1 hook=OFF cloud="" timeurl=""
while [ $# -gt 0 ]; do
  case "$1" in
    --host) host="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --build-only) serve=0; shift ;;
    --test-hook) hook=ON; shift ;;
    --cloud-uri) cloud="$2"; shift 2 ;;
    --time-url) timeurl="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
# Debian's emscripten: its own Python and the system's Node modules.
export EMSDK_PYTHON=/usr/bin/python3 NODE_PATH=/usr/share/nodejs
emcmake cmake -S platform/web -B build-web-obj -DCMAKE_BUILD_TYPE=Release -DSHOP_WEB_DEBUG_HOOK="$hook" \
  -DSHOP_WEB_CLOUD_URI="$cloud" -DSHOP_WEB_TIME_URL="$timeurl" >/dev/null
cmake --build build-web-obj -j"$(nproc)"
echo "built: build-web/ ($(du -sh build-web | cut -f1))"
[ "$serve" = 1 ] || exit 0
exec node platform/web/serve.mjs build-web --host "$host" --port "$port"
