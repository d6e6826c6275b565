#!/usr/bin/env bash
# Installs what is missing, builds the Release Velvane.vst3 and copies it into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELVANE_BUILD_TESTS=OFF "$@"
cmake --build build/release --target Velvane_VST3 -j "$jobs"

bundle=build/release/Velvane_artefacts/Release/VST3/Velvane.vst3

if cmake -L -N build/release 2>/dev/null | grep -q '^VELVANE_COPY_PLUGIN:BOOL=ON$'; then
    echo "Installed: $HOME/.vst3/Velvane.vst3 (built at $bundle)"
else
    echo "Built: $bundle (not copied: VELVANE_COPY_PLUGIN is OFF)"
fi
