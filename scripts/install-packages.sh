#!/usr/bin/env bash
# Installs the Debian packages kolmaren needs that this machine lacks:
# compiler and CMake, GoogleTest for the tests, gnuplot for kolmaren-plot,
# kissfft and libsndfile for kolmaren-record, HDF5 and matio for its HDF5
# and MATLAB records,
# toml++ and Boost.Math for missions, pybind11, Python's headers, numpy,
# pytest and scipy for the Python module, its tests and its benchmark,
# plus any package named on the command line. Nothing is asked when all are
# there; otherwise apt-get runs once for the list (with sudo when not root).
#   scripts/install-packages.sh [PACKAGE ...]
set -euo pipefail

# gnuplot-nox brings the svg and pngcairo terminals without an X server;
# recommended packages (ImageMagick, Ghostscript, ...) are not needed.
# toml++ reads mission files; Boost.Math gives the tolerance factors of
# missions measured several times. GNU parallel runs the README's batches of
# runs, and their tests.
packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev gnuplot-nox libkissfft-dev libsndfile1-dev
          libhdf5-dev libmatio-dev libtomlplusplus-dev libboost-math-dev parallel
          pybind11-dev python3-dev python3-numpy python3-pytest python3-scipy "$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if (( ${#missing[@]} == 0 )); then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-packages.sh: run as root, or install sudo, to install: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "install-packages.sh: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
