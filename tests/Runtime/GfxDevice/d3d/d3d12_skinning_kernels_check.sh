#!/usr/bin/env bash
# The Direct3D 12 device's twelve skinning kernels through an independent
# compiler: each container the writer makes compiles from DXBC to SPIR-V with
# vkd3d-compiler and the result passes spirv-val for Vulkan 1.0.
# Usage: d3d12_skinning_kernels_check.sh <dxbc-writer>
set -u
writer="$1"
dir="${ORVEX_TEST_TMP:-/tmp}/d3d12-skinning-kernels.$$"
rm -rf "$dir" && mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT
"$writer" "$dir" || { echo "the writer failed"; exit 1; }
failed=0
for kernel in $(seq 0 11); do
  if ! vkd3d-compiler -x dxbc-tpf -b spirv-binary -o "$dir/$kernel.spv" "$dir/d3d12-skinning-$kernel.dxbc"; then
    echo "kernel $kernel: vkd3d-compiler refused it"; failed=1; continue
  fi
  if ! spirv-val --target-env vulkan1.0 "$dir/$kernel.spv"; then
    echo "kernel $kernel: spirv-val refused it"; failed=1; continue
  fi
  echo "kernel $kernel: compiled and valid"
done
[ "$failed" -eq 0 ] && echo "kernels ok"
exit "$failed"
