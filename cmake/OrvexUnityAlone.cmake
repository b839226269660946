# Sources compiled alone, outside their target's unity units
# (cmake/OrvexTargets.cmake, cmake/OrvexUnityGroups.py), for what the
# script's scan of file-scope names cannot see: each sees a name that a
# neighbour's declarations or headers make ambiguous (the X11 headers), or
# declares a file-scope name a neighbour's code would pick up. Paths are
# relative to the project root. A file leaves the list once its file-scope
# names are its own.
set(ORVEX_UNITY_ALONE
  Kits/D3D12/KitSurfaces.cpp
  Kits/Win32/Win32Displays.cpp
  Kits/Win32/Win32Hid.cpp
  Kits/Win32/Win32System.cpp
  Kits/Win32/Win32User.cpp
  Kits/Win32/Win32WindowClasses.cpp
  Kits/Win32/Win32XWindows.cpp
  Runtime/Core/Log/CrashHandler.cpp
  Runtime/Core/Memory/ThreadsafeLinearAllocator.cpp
  Runtime/Core/Threads/CrossThreadStreamBuffer.cpp
  Runtime/Files/FileSystem/MemoryFileSystem.cpp
  Runtime/Mono/MonoScript.cpp
  Runtime/ObjectModel/Managers/DelayedCallManager.cpp
  Runtime/ObjectModel/TypeRegistry.cpp
  Runtime/PlayerLoop/CachingManager.cpp
  Runtime/PlayerLoop/ComponentRequirements.cpp
  Runtime/PlayerLoop/RuntimeUtilities.cpp
  Runtime/Serialization/Store/Loading/PreloadManager.cpp
)
