#!/usr/bin/env bash
# Drives tools/check-layering over small planted trees: a clean tree passes,
# and each planted fault fails with its file and line named. Then the real
# tree must pass.
#   check_layering_test.sh <check-layering> <repository root>
set -euo pipefail
check=$1
repo=$2
base=${ORVEX_TEST_TMP:-/tmp}
mkdir -p "$base"
dir=$(mktemp -d "$base/check-layering.XXXXXX")
trap 'rm -rf "$dir"' EXIT

plant() { # plant <tree> <path> <lines...>
  local tree=$1 path=$2; shift 2
  mkdir -p "$(dirname "$tree/$path")"
  printf '%s\n' "$@" > "$tree/$path"
}

# A clean tree exercising what is allowed: downward includes, a folder's own
# Internal/ header from its sub-folders, the store above the object model
# although it sits inside Serialization/, a relative include, and a graphics
# API header in a device back end's .cpp.
clean=$dir/clean
plant "$clean" Runtime/Core/Threads/Internal/Node.h '#pragma once'
plant "$clean" Runtime/Core/Threads/Stack.cpp '#include "Runtime/Core/Threads/Internal/Node.h"'
plant "$clean" Runtime/Core/Threads/Jobs/Queue.cpp '#include "Runtime/Core/Threads/Internal/Node.h"'
plant "$clean" Runtime/Core/Base.h '#pragma once' '#include <cstdint>'
plant "$clean" Runtime/Serialization/Stream.h '#include "Runtime/Core/Base.h"'
plant "$clean" Runtime/ObjectModel/Object.h '#include "Runtime/Serialization/Stream.h"'
plant "$clean" Runtime/Serialization/Store/Copy.cpp '#include "Runtime/ObjectModel/Object.h"' '#include "../Stream.h"'
plant "$clean" Runtime/GfxDevice/Vk/Device.cpp '#include <vulkan/vulkan.h>' '#include "Runtime/Core/Base.h"'
plant "$clean" Platform/Windows/Window.cpp '#include <X11/Xlib.h>' '#include "Runtime/PlayerLoop/Loop.h"'
plant "$clean" Runtime/PlayerLoop/Loop.h '#include "Runtime/GfxDevice/Device.h"' '#include "Runtime/Mono/Bridge.h"'

out=$("$check" "$clean" 2>&1) || { echo "clean tree refused:"; echo "$out"; exit 1; }

# Each case: file to plant, its lines, and the line check-layering must print.
cases=(
  "Runtime/Core/X.cpp|// upward|#include \"Runtime/ObjectModel/Object.h\"|Runtime/Core/X.cpp:2: include of Runtime/ObjectModel/Object.h runs up from orvex_core to orvex_objectmodel"
  "Runtime/Serialization/T.cpp|#include \"Runtime/Serialization/Store/Copy.h\"|Runtime/Serialization/T.cpp:1: include of Runtime/Serialization/Store/Copy.h runs up from orvex_serialization to orvex_store"
  "Runtime/Core/Y.h|#pragma once|#include \"../ObjectModel/Object.h\"|Runtime/Core/Y.h:2: include of ../ObjectModel/Object.h runs up from orvex_core to orvex_objectmodel"
  "Runtime/Mono/Z.cpp|#include \"Runtime/GfxDevice/Device.h\"|Runtime/Mono/Z.cpp:1: include of Runtime/GfxDevice/Device.h runs up from orvex_mono to orvex_gfxdevice"
  "Runtime/Core/Memory/M.cpp|#include <cstdint>|#include \"Runtime/Core/Threads/Internal/Node.h\"|Runtime/Core/Memory/M.cpp:2: include of Runtime/Core/Threads/Internal/Node.h reaches into Runtime/Core/Threads/Internal from outside that folder"
  "Runtime/ObjectModel/O.cpp|#include \"Runtime/Core/Threads/Internal/Node.h\"|Runtime/ObjectModel/O.cpp:1: include of Runtime/Core/Threads/Internal/Node.h reaches into Runtime/Core/Threads/Internal from outside that folder"
  "Runtime/GfxDevice/Vk/Device.h|#pragma once|#include <vulkan/vulkan.h>|Runtime/GfxDevice/Vk/Device.h:2: include of <vulkan/vulkan.h> in a header"
  "Platform/Windows/Window.h|#include <X11/Xlib.h>|Platform/Windows/Window.h:1: include of <X11/Xlib.h> in a header"
  "Runtime/Renderers/Draw.cpp|#include <GL/gl.h>|Runtime/Renderers/Draw.cpp:1: include of <GL/gl.h> in a file outside Platform/, Kits/ and device back ends"
  "Runtime/GfxDevice/Device.cpp|#include <EGL/egl.h>|Runtime/GfxDevice/Device.cpp:1: include of <EGL/egl.h> in a file outside Platform/, Kits/ and device back ends"
  "Runtime/Audio/Mixer.cpp|#include \"Runtime/Core/Base.h\"|Runtime/Audio/Mixer.cpp:1: no library of tools/check-layering owns this folder; add it to the table"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r -a f <<<"$c"
  path=${f[0]}
  expected=${f[-1]}
  lines=("${f[@]:1:${#f[@]}-2}")
  tree=$dir/case
  rm -rf "$tree"
  cp -r "$clean" "$tree"
  plant "$tree" "$path" "${lines[@]}"
  if out=$("$check" "$tree" 2>&1); then
    echo "FAIL $path: accepted"; failed=1
  elif [ "$out" != "$expected" ]; then
    echo "FAIL $path: expected"; echo "  $expected"; echo "got"; echo "$out" | sed 's/^/  /'; failed=1
  fi
done

# Faults are reported all at once, one line each.
rm -rf "$dir/case"
cp -r "$clean" "$dir/case"
plant "$dir/case" Runtime/Core/A.cpp '#include "Runtime/Mono/Bridge.h"' '#include "Runtime/Shaders/S.h"'
count=$("$check" "$dir/case" | wc -l) || true
[ "$count" = 2 ] || { echo "FAIL two faults gave $count lines"; failed=1; }

out=$("$check" "$repo" 2>&1) || { echo "FAIL the repository violates its layering:"; echo "$out"; failed=1; }
[ $failed = 0 ] && echo "check-layering passed"
exit $failed
