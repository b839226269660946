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
# although it sits inside Serialization/, a relative include, a graphics API
# header in a device back end's .cpp, a back end and its kit sharing the
# back end's standalone interface header, the folders of the rendering library including each other, a kit over a
# lower kit, Platform over every kit, the extension kit over the header that
# stands alone, includes through dependencies of dependencies, a hook record
# of the files library declared, defined and named in a comment there and
# filled from the serialization library above it, with its member list, a
# struct named like one that the tool exempts, a forward declaration of a
# record and a *Steps struct inside a .cpp, the physics kit's sources over
# the rigid-body library's headers, the Direct3D 12 kit's sources over vkd3d's. Its
# CMakeLists use the forms the real ones do: DEPENDS over several lines with
# comments, target_link_libraries, a plain add_library.
clean=$dir/clean
plant "$clean" Runtime/Core/Threads/Internal/Node.h '#pragma once'
plant "$clean" Runtime/Core/Threads/Stack.cpp '#include "Runtime/Core/Threads/Internal/Node.h"'
plant "$clean" Runtime/Core/Threads/Jobs/Queue.cpp '#include "Runtime/Core/Threads/Internal/Node.h"'
plant "$clean" Runtime/Core/Base.h '#pragma once' '#include <cstdint>'
plant "$clean" Runtime/Core/CMakeLists.txt '# orvex_core: the base' \
  'orvex_add_library(core)' 'target_link_libraries(orvex_core PUBLIC ${CMAKE_DL_LIBS})'
plant "$clean" Runtime/Files/File.h '#include "Runtime/Core/Base.h"' 'struct FileHooks' '{' '    int (*open)();' '};' \
  'void SetFileHooks(const FileHooks* hooks);' 'void InstallFileHooks();' \
  'ORVEX_HOOK_PROVIDERS(FileHooks, "the serialization")' 'ORVEX_HOOK_MEMBERS(FileHooks, open)'
plant "$clean" Runtime/Files/File.cpp '#include "Runtime/Files/File.h"' \
  'void SetFileHooks(const FileHooks* hooks) {}' '// Filled by SetFileHooks(&hooks) from above.'
plant "$clean" Runtime/Serialization/Stream.cpp '#include "Runtime/Files/File.h"' \
  'void Fill() { static const FileHooks hooks{}; SetFileHooks(&hooks); InstallFileHooks(); }'
plant "$clean" Runtime/Files/CMakeLists.txt 'orvex_add_library(files DEPENDS orvex_core)'
plant "$clean" Runtime/Serialization/Stream.h '#include "Runtime/Core/Base.h"'
plant "$clean" Runtime/Serialization/CMakeLists.txt 'orvex_add_library(serialization DEPENDS orvex_core orvex_files)'
plant "$clean" Runtime/ObjectModel/Object.h '#include "Runtime/Serialization/Stream.h"'
plant "$clean" Runtime/ObjectModel/CMakeLists.txt 'orvex_add_library(objectmodel DEPENDS orvex_serialization)'
plant "$clean" Runtime/Serialization/Store/Copy.cpp '#include "Runtime/ObjectModel/Object.h"' '#include "../Stream.h"'
plant "$clean" Runtime/Serialization/Store/CMakeLists.txt 'orvex_add_library(store)' \
  'target_link_libraries(orvex_store' '  PUBLIC orvex_objectmodel)'
plant "$clean" Runtime/Mono/MonoFunctionTable.h '#pragma once' '#include <cstddef>'
plant "$clean" Runtime/Mono/CMakeLists.txt 'orvex_add_library(mono DEPENDS orvex_objectmodel)'
plant "$clean" Kits/PhysX/src/World.cpp '#include <btBulletDynamicsCommon.h>' '#include <LinearMath/btScalar.h>' \
  '#include "Kits/PhysX/include/PxScene.h"'
plant "$clean" Kits/PhysX/include/PxScene.h '#pragma once' '#include <cstdint>'
plant "$clean" Kits/PhysX/CMakeLists.txt 'orvex_add_library(physx)'
plant "$clean" Kits/D3D12/KitDevice.cpp '#include "Kits/D3D12/Kit.h"' '#include <vkd3d.h>' '#include <vkd3d_d3d12.h>'
plant "$clean" Kits/D3D12/Kit.h '#pragma once' '#include <cstdint>'
plant "$clean" Kits/D3D12/CMakeLists.txt 'orvex_add_library(d3d12)'
plant "$clean" Runtime/GfxDevice/Vk/Device.cpp '#include <vulkan/vulkan.h>' '#include "Runtime/Core/Base.h"'
plant "$clean" Runtime/GfxDevice/vulkan/expression/Expression.cpp '#include <cmath>' '#include "Runtime/Core/Base.h"'
plant "$clean" Runtime/GfxDevice/vulkan/expression/CMakeLists.txt 'orvex_add_library(gfxexpression DEPENDS orvex_core)'
plant "$clean" Runtime/GfxDevice/CMakeLists.txt '# the device links the core only' \
  'orvex_add_library(gfxdevice DEPENDS orvex_core # not orvex_objectmodel nor orvex_mono' '  )'
plant "$clean" Kits/Win32/Window.h '#pragma once' '#include "Runtime/Core/Base.h"'
plant "$clean" Kits/Win32/CMakeLists.txt 'orvex_add_library(win32 DEPENDS orvex_core)'
plant "$clean" Kits/DXGI/DxgiFactory.h '#pragma once' '#include "Kits/Win32/Window.h"' '#include "Runtime/Core/Base.h"'
plant "$clean" Kits/DXGI/CMakeLists.txt 'orvex_add_library(dxgi DEPENDS orvex_win32)'
plant "$clean" Runtime/GfxDevice/d3d/D3DDevice.cpp '#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"' \
  '#include "Runtime/Core/Base.h"'
plant "$clean" Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h '#pragma once' '#include <cstdint>'
plant "$clean" Runtime/GfxDevice/d3d/CMakeLists.txt 'orvex_add_library(gfxdevice_d3d DEPENDS orvex_gfxdevice)'
plant "$clean" Kits/D3D11/Kit.cpp '#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"' \
  '#include "Kits/DXGI/DxgiFactory.h"'
plant "$clean" Kits/D3D11/CMakeLists.txt 'orvex_add_library(d3d11 DEPENDS orvex_dxgi)'
plant "$clean" Runtime/Meshes/CMakeLists.txt 'orvex_add_library(meshes DEPENDS orvex_gfxdevice)'
plant "$clean" Runtime/Meshes/MeshHooks.h '#pragma once' 'struct MeshHooks' '{' '    void (*setMesh)() = nullptr;' '};' \
  'const MeshHooks& GetMeshHooks();' 'ORVEX_HOOK_PROVIDERS(MeshHooks, "the renderers")' 'ORVEX_HOOK_MEMBERS(MeshHooks, setMesh)'
plant "$clean" Runtime/Meshes/Outline.cpp 'struct TraceSteps' '{' '};' 'struct MeshHooks;'
plant "$clean" Runtime/Core/GlobalCallbacks.h '#pragma once' 'struct GlobalCallbacks' '{' '};'
plant "$clean" Runtime/Renderers/Renderer.cpp '#include "Runtime/Cameras/Camera.h"' '#include "Runtime/GfxDevice/Device.h"'
plant "$clean" Runtime/Cameras/Camera.h '#pragma once' '#include "Runtime/Renderers/Renderer.h"' '#include "Runtime/Lighting/Light.h"'
plant "$clean" Runtime/RenderLoops/Forward.cpp '#include "Runtime/Cameras/Camera.h"' '#include "../Lighting/Light.h"'
plant "$clean" Runtime/Lighting/Light.h '#pragma once' '#include "Runtime/RenderLoops/Forward.h"'
plant "$clean" Runtime/Renderers/CMakeLists.txt 'orvex_add_library(rendering DEPENDS orvex_gfxdevice)'
plant "$clean" Runtime/Cameras/CMakeLists.txt 'target_sources(orvex_rendering PRIVATE Camera.cpp)'
plant "$clean" Runtime/PlayerLoop/Loop.h '#include "Runtime/GfxDevice/Device.h"' '#include "Runtime/Mono/Bridge.h"'
plant "$clean" Runtime/PlayerLoop/CMakeLists.txt 'orvex_add_library(playerloop DEPENDS orvex_gfxdevice  # the device' \
  '  # orvex_textures: not linked' '  orvex_mono' '  LIBS Threads::Threads)'
plant "$clean" Kits/MonoExt/MonoExt.cpp '#include <mutex>' '#include "Runtime/Mono/MonoFunctionTable.h"'
plant "$clean" Kits/MonoExt/CMakeLists.txt 'add_library(orvex_monoext SHARED MonoExt.cpp)'
plant "$clean" Platform/Windows/Window.cpp '#include <X11/Xlib.h>' '#include "Runtime/PlayerLoop/Loop.h"' \
  '#include "Kits/DXGI/DxgiFactory.h"' '#include "Kits/Win32/Window.h"' '#include "Runtime/Serialization/Stream.h"'
plant "$clean" Platform/Windows/CMakeLists.txt 'orvex_add_library(platform DEPENDS orvex_playerloop orvex_dxgi)'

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
  "Runtime/GfxDevice/vulkan/expression/Vk.cpp|#include <vulkan/vulkan.h>|Runtime/GfxDevice/vulkan/expression/Vk.cpp:1: include of <vulkan/vulkan.h> in a file outside Platform/, Kits/ and device back ends"
  "Platform/Windows/Window.h|#include <X11/Xlib.h>|Platform/Windows/Window.h:1: include of <X11/Xlib.h> in a header"
  "Kits/PhysX/include/PxWorld.h|#pragma once|#include <btBulletDynamicsCommon.h>|Kits/PhysX/include/PxWorld.h:2: include of btBulletDynamicsCommon.h outside Kits/PhysX/src"
  "Runtime/Core/Phys.cpp|#include \"BulletCollision/CollisionShapes/btBoxShape.h\"|Runtime/Core/Phys.cpp:1: include of BulletCollision/CollisionShapes/btBoxShape.h outside Kits/PhysX/src"
  "Kits/D3D12/KitObjects.h|#pragma once|#include <vkd3d.h>|Kits/D3D12/KitObjects.h:2: include of vkd3d.h outside the .cpp files of Kits/D3D12"
  "Runtime/GfxDevice/d3d/D3D12Device.cpp|#include <vkd3d_d3d12.h>|Runtime/GfxDevice/d3d/D3D12Device.cpp:1: include of vkd3d_d3d12.h outside the .cpp files of Kits/D3D12"
  "Runtime/Renderers/Draw.cpp|#include <GL/gl.h>|Runtime/Renderers/Draw.cpp:1: include of <GL/gl.h> in a file outside Platform/, Kits/ and device back ends"
  "Runtime/GfxDevice/Device.cpp|#include <EGL/egl.h>|Runtime/GfxDevice/Device.cpp:1: include of <EGL/egl.h> in a file outside Platform/, Kits/ and device back ends"
  "Runtime/Meshes/Skin.h|#pragma once|struct SkinHooks|{|};|Runtime/Meshes/Skin.h:2: hook record SkinHooks has no ORVEX_HOOK_MEMBERS(SkinHooks, ...) in its header"
  "Platform/Windows/Window.h|struct WindowServices : Base|{|};|ORVEX_HOOK_MEMBERS(WindowHooks, show)|Platform/Windows/Window.h:1: hook record WindowServices has no ORVEX_HOOK_MEMBERS(WindowServices, ...) in its header"
  "Runtime/Unlisted/Trees.cpp|#include \"Runtime/Core/Base.h\"|Runtime/Unlisted/Trees.cpp:1: no library of tools/check-layering owns this folder; add it to the table"
  "Runtime/GfxDevice/G.cpp|#include <cstdint>|#include \"Runtime/Core/Base.h\"|#include \"Runtime/ObjectModel/Object.h\"|Runtime/GfxDevice/G.cpp:3: include of Runtime/ObjectModel/Object.h: orvex_objectmodel is not among the dependencies of orvex_gfxdevice"
  "Runtime/GfxDevice/M.cpp|#include \"Runtime/Mono/Bridge.h\"|Runtime/GfxDevice/M.cpp:1: include of Runtime/Mono/Bridge.h: orvex_mono is not among the dependencies of orvex_gfxdevice"
  "Kits/DXGI/F.cpp|#include \"Runtime/Files/File.h\"|Kits/DXGI/F.cpp:1: include of Runtime/Files/File.h: orvex_files is not among the dependencies of orvex_dxgi"
  "Runtime/Meshes/R.cpp|#include \"Runtime/Cameras/Camera.h\"|Runtime/Meshes/R.cpp:1: include of Runtime/Cameras/Camera.h runs up from orvex_meshes to orvex_rendering"
  "Runtime/GfxDevice/d3d/R.h|#include \"Runtime/Lighting/Light.h\"|Runtime/GfxDevice/d3d/R.h:1: include of Runtime/Lighting/Light.h runs up from orvex_gfxdevice_d3d to orvex_rendering"
  "Kits/Win32/S.cpp|#include \"Runtime/Serialization/Stream.h\"|Kits/Win32/S.cpp:1: include of Runtime/Serialization/Stream.h runs up from orvex_win32 to orvex_serialization"
  "Kits/Win32/D.cpp|#include \"Kits/DXGI/DxgiFactory.h\"|Kits/Win32/D.cpp:1: include of Kits/DXGI/DxgiFactory.h runs up from orvex_win32 to orvex_dxgi"
  "Runtime/Meshes/M.cpp|#include \"Kits/DXGI/DxgiFactory.h\"|Runtime/Meshes/M.cpp:1: include of Kits/DXGI/DxgiFactory.h: orvex_meshes stands on no kit"
  "Runtime/Serialization/W.h|#include \"Kits/Win32/Window.h\"|Runtime/Serialization/W.h:1: include of Kits/Win32/Window.h: orvex_serialization stands on no kit"
  "Runtime/GfxDevice/d3d/W.cpp|#include \"Kits/DXGI/DxgiFactory.h\"|Runtime/GfxDevice/d3d/W.cpp:1: include of Kits/DXGI/DxgiFactory.h: orvex_gfxdevice_d3d stands on no kit"
  "Kits/D3D11/B.cpp|#include \"Runtime/GfxDevice/d3d/D3DDevice.h\"|Kits/D3D11/B.cpp:1: include of Runtime/GfxDevice/d3d/D3DDevice.h runs up from orvex_d3d11 to orvex_gfxdevice_d3d"
  "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h|#pragma once|#include \"Runtime/Core/Base.h\"|Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h:2: include of Runtime/Core/Base.h: Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h stands alone and includes nothing of another library"
  "Kits/MonoExt/S.cpp|#include \"Runtime/Serialization/Stream.h\"|Kits/MonoExt/S.cpp:1: include of Runtime/Serialization/Stream.h: a kit includes only kits, orvex_core and orvex_files"
  "Runtime/Mono/MonoFunctionTable.h|#pragma once|#include \"Runtime/Core/Base.h\"|Runtime/Mono/MonoFunctionTable.h:2: include of Runtime/Core/Base.h: Runtime/Mono/MonoFunctionTable.h stands alone and includes nothing of another library"
  "Runtime/Textures/Image.cpp|#include \"Runtime/Core/Base.h\"|Runtime/Textures: orvex_textures has sources but no orvex_add_library in any CMakeLists.txt"
  "Runtime/Lighting/CMakeLists.txt|# lights|orvex_add_library(lighting DEPENDS orvex_core)|Runtime/Lighting/CMakeLists.txt:2: orvex_add_library makes orvex_lighting, but the table gives Runtime/Lighting to orvex_rendering"
  "Runtime/Files/Fill.cpp|#include \"Runtime/Files/File.h\"|void Fill() { SetFileHooks(nullptr); }|Runtime/Files/Fill.cpp:2: SetFileHooks fills FileHooks of orvex_files from orvex_files: a hook runs up, or it is a call"
  "Runtime/Core/Fill.cpp|void Fill()|{|    InstallFileHooks();|}|Runtime/Core/Fill.cpp:3: InstallFileHooks fills FileHooks of orvex_files from orvex_core: a hook runs up, or it is a call"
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
