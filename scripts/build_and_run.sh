#!/usr/bin/env bash
# Installs what is missing, builds Quarnel and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_BUILD_GUI=ON -DQUARNEL_BUILD_TESTS=OFF \
  -DQUARNEL_BUILD_BENCH=OFF -DQUARNEL_SANITIZE=OFF -DQUARNEL_WERROR=OFF
cmake --build build --target quarnel quarnel-calc
exec ./build/app/quarnel
