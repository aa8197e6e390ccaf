#!/usr/bin/env bash
# Sets this machine up and runs the whole test suite on the real Firebird server.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DALU_BUILD_DIR:-$ROOT/build}"

"$ROOT/scripts/setup.sh"
echo "== tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)" "$@"
