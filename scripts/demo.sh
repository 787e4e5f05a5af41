#!/usr/bin/env bash
# Sets everything up and runs the main job on the bundled data.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
./build/cli/tintwell formats
