/*
 * Turns a memory label into the text that the memory manager's out-of-memory report prints. The
 * label's number is used directly as an index into a constant table, and numbers outside the table
 * share one fixed answer. The lookup allocates nothing, takes no lock and changes no state, so it
 * can run from any thread and while an allocation failure is being reported. The table needs no
 * start-up code either, so it is ready for allocations made by static constructors.
 */
#include "Runtime/Core/Memory/MemoryLabel.h"

namespace
{
// Position alone ties a name to its label; the trailing numbers are comments that the compiler
// does not check. Inserting or removing an entry renames all later labels: without "Default" at 5,
// label 6 would print as "Log". More strings than kMemLabelCount fail to compile, but fewer leave
// null pointers at the end, so the enumeration and this table must grow together. The memory
// manager also names some labels by plain number (13 to 17 and 19), which ties it to the same
// order.
const char* const kMemoryLabelNames[kMemLabelCount] = {
    "TempLabels",              // 0
    "TempAlloc",               // 1
    "TempJobAlloc",            // 2
    "TempOverflow",            // 3
    "RegularLabels",           // 4
    "Default",                 // 5
    "Permanent",               // 6
    "Log",                     // 7
    "NewDelete",               // 8
    "MallocFree",              // 9
    "Thread",                  // 10
    "PVS",                     // 11
    "Manager",                 // 12
    "DynamicGeometry",         // 13
    "VertexData",              // 14
    "ImmediateGeometry",       // 15
    "Geometry",                // 16
    "BatchedGeometry",         // 17
    "Particles",               // 18
    "Texture",                 // 19
    "Shader",                  // 20
    "Material",                // 21
    "TextureCache",            // 22
    "GfxDevice",               // 23
    "GfxThread",               // 24
    "Animation",               // 25
    "Audio",                   // 26
    "AudioData",               // 27
    "AudioProcessing",         // 28
    "AudioTemp",               // 29
    "FMOD",                    // 30
    "FMODStream",              // 31
    "FMODSample",              // 32
    "FMODExtraDSP",            // 33
    "Font",                    // 34
    "Physics",                 // 35
    "Physics2D",               // 36
    "Serialization",           // 37
    "Input",                   // 38
    "IO",                      // 39
    "IO2",                     // 40
    "ThreadStack",             // 41
    "JobScheduler",            // 42
    "TextAsset",               // 43
    "GarbageCollector",        // 44
    "GLib",                    // 45
    "GLibImage",               // 46
    "Mono",                    // 47
    "MonoCode",                // 48
    "ScriptingNativeRuntime",  // 49
    "BaseObject",              // 50
    "Resource",                // 51
    "Renderer",                // 52
    "Transform",               // 53
    "File",                    // 54
    "Network",                 // 55
    "WebCam",                  // 56
    "Profiler",                // 57
    "MemoryProfiler",          // 58
    "MemoryProfilerString",    // 59
    "Culling",                 // 60
    "Skinning",                // 61
    "Terrain",                 // 62
    "TerrainPhysics",          // 63
    "Shadow",                  // 64
    "STL",                     // 65
    "String",                  // 66
    "StaticString",            // 67
    "DynamicArray",            // 68
    "UTF16String",             // 69
    "Utility",                 // 70
    "Curl",                    // 71
    "PoolAlloc",               // 72
    "AI",                      // 73
    "AssetServerCache",        // 74
    "TypeTree",                // 75
    "ScriptManager",           // 76
    "Substance",               // 77
    "Sprites",                 // 78
    "GI",                      // 79
    "Ornet",                   // 80
    "ClusterRenderer",         // 81
    "ClusterInput",            // 82
    "Director",                // 83
    "GPUMemory",               // 84
    "CloudService",            // 85
    "WebRequest",              // 86
    "VR",                      // 87
    "SceneManager",            // 88
    "Video",                   // 89
    "LazyScriptCache",         // 90
    "Speech",                  // 91
    "SceneLoad",               // 92
    "ManagedAttributeManager", // 93
    "NativeArray",             // 94
    "Test",                    // 95
    "EditorGui",               // 96
    "EditorUtility",           // 97
    "VersionControl",          // 98
    "UndoBuffer",              // 99
    "Undo",                    // 100
    "AssetDatabase",           // 101
    "AssetUsage",              // 102
    "StreamingManager",        // 103
    "PreviewImage",            // 104
    "AssetImporter",           // 105
    "RestService",             // 106
    "FBXImporter",             // 107
    "EditorGi",                // 108
    "Yaml",                    // 109
    "",                        // 110
    "CADImporter",             // 111
    "OrvexConnect",            // 112
    "WebViewCallback",         // 113
    "",                        // 114
    "PSP2GXMBuffers",          // 115
    "PSP2GXMVertexData",       // 116
    "PS4ShaderUcode",          // 117
    "WinRTTLS",                // 118
    "XboxOneGpuMemory",        // 119
    "WiiUMP4",                 // 120
    "CafeOSDynLoad",           // 121
    "InvalidAlloc",            // 122
    "SketchUp",                // 123
    "SpatialMapping",          // 124
    "GestureRecognition",      // 125
    "HolographicPersistence",  // 126
    "HolographicSharing",      // 127
    "HolographicAnchors",      // 128
    "AssetReference",          // 129
};
}

// Returns a string with static storage, which the caller must not free or change. Label 65, for
// example, gives "STL".
const char* GetMemoryLabelName(MemoryLabel label)
{
    // Both bounds are tested before the table is read, so a negative label cannot index in front
    // of it.
    if (label >= 0 && label < kMemLabelCount)
        return kMemoryLabelNames[label];
    // Labels of custom allocators lie outside the table and end here, as does any other number out
    // of range. The result therefore does not tell one custom allocator from another.
    return "Custom";
}
