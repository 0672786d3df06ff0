#!/usr/bin/env bash
# First use on a Debian 12 machine: installs what is missing, then builds
# the programs (kolmaren, and kolmaren-plot where gnuplot is there) in
# build/. Run from anywhere; the build directory lies in the project folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh
cmake -S . -B build
cmake --build build -j2 --target programs
