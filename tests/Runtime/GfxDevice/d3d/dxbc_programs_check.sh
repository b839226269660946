#!/usr/bin/env bash
# The writer's skinning, blit, draw-test, geometry, tessellation and built-in shader programs through an independent compiler: each
# container compiles from DXBC to SPIR-V with vkd3d-compiler and the result
# passes spirv-val; a container with one flipped byte is refused for its
# checksum.
# Usage: dxbc_programs_check.sh <dxbc-writer>
set -u
writer="$1"
dir="${ORVEX_TEST_TMP:-/tmp}/dxbc-programs.$$"
rm -rf "$dir" && mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT
"$writer" "$dir" || { echo "the writer failed"; exit 1; }
failed=0
for program in $(seq 0 11); do
  dxbc="$dir/skinning-$program.dxbc"
  if ! vkd3d-compiler -x dxbc-tpf -b spirv-binary -o "$dir/$program.spv" "$dxbc"; then
    echo "program $program: vkd3d-compiler refused it"; failed=1; continue
  fi
  if ! spirv-val "$dir/$program.spv"; then
    echo "program $program: spirv-val refused it"; failed=1; continue
  fi
  echo "program $program: compiled and valid"
done
for program in blit-vertex blit-pixel blit-array-pixel vertexid-triangle constant-color raw-store triangle-geometry pass-hull \
  pass-domain structured-store append-store texture-store raw-words texture-load \
  builtin-vertex textured-vertex textured-st-vertex textured-color-vertex error-pixel glyph-pixel \
  textured-st-color-vertex tinted-pixel tinted-color-pixel lit-vertex lit-base-pixel lit-directional-pixel \
  lit-point-pixel lit-base-fog-pixel lit-point-fog-pixel; do
  if ! vkd3d-compiler -x dxbc-tpf -b spirv-binary -o "$dir/$program.spv" "$dir/$program.dxbc"; then
    echo "$program: vkd3d-compiler refused it"; failed=1; continue
  fi
  if ! spirv-val "$dir/$program.spv"; then
    echo "$program: spirv-val refused it"; failed=1; continue
  fi
  echo "$program: compiled and valid"
done
python3 - "$dir/skinning-4.dxbc" "$dir/flipped.dxbc" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[len(data) // 2] ^= 0x01
open(sys.argv[2], 'wb').write(data)
PY
message=$(vkd3d-compiler -x dxbc-tpf -b spirv-binary -o "$dir/flipped.spv" "$dir/flipped.dxbc" 2>&1)
if [[ "$message" != *"Invalid DXBC checksum."* ]]; then
  echo "a flipped byte was not refused for its checksum: $message"; failed=1
fi
[ "$failed" -eq 0 ] && echo "programs ok"
exit "$failed"
