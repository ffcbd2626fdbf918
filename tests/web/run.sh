#!/usr/bin/env bash
# The browser tests: builds the page with its test hook, installs the driver from
# package-lock.json, and plays the game in headless Chromium. Needs the desktop build
# for the comparison (default build-test/shop; SHOP_DESKTOP_BIN to choose).
# Each test starts and stops its own server and browser; the whole run is bounded.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web.sh --build-only --test-hook
cd tests/web
npm ci --no-audit --no-fund --loglevel=error
export SHOP_DESKTOP_BIN="${SHOP_DESKTOP_BIN:-$PWD/../../build-test/shop}"
timeout -k 10 900 node --test --test-concurrency=1 --test-timeout=300000 ./*.test.mjs
