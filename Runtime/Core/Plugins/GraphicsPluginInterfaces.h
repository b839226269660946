#pragma once

// The engine's graphics interfaces for native plug-ins: plain function tables
// registered in the plug-in interface registry under fixed GUIDs by start-up
// entries of order 0.

#include <cstdint>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Plugins/PluginGUID.h"

constexpr PluginGUID kGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};
constexpr PluginGUID kD3D9InterfaceGUID = {0xE90746A523D53C4Cull, 0xAC825B19B6F82AC3ull};
constexpr PluginGUID kD3D12InterfaceGUID = {0xEC39D2F18446C745ull, 0xB1A2626641D6B11Full};
constexpr PluginGUID kD3D12v2InterfaceGUID = {0x57C3FAFE59E5E843ull, 0xBF4F5998474BB600ull};
constexpr PluginGUID kD3D12v3InterfaceGUID = {0x498FFCC13EC94006ull, 0xB18F8B0FF67778C8ull};
constexpr PluginGUID kEventQueueInterfaceGUID = {0x9959C347F5AE374Dull, 0x9BADE6FC8EF49E7Full};

typedef void (*GraphicsDeviceEventCallback)(int32_t eventType);

struct PluginGraphicsInterface
{
    int32_t (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(GraphicsDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(GraphicsDeviceEventCallback callback);
};

struct PluginD3D9Interface
{
    void* (*GetDevice9Object)();
    void* (*GetDevice)();
};

struct PluginD3D12Interface
{
    void* (*GetDevice)();
    void* (*GetFrameFence)();
    uint64_t (*GetNextFrameFenceValue)();
    uint64_t (*ExecuteCommandList)(void* commandList, int32_t stateCount, D3D12ResourceState* states);
};

struct PluginD3D12Interface2
{
    void* (*GetDevice)();
    void* (*GetFrameFence)();
    uint64_t (*GetNextFrameFenceValue)();
    uint64_t (*ExecuteCommandList)(void* commandList, int32_t stateCount, D3D12ResourceState* states);
    void (*SetPhysicalVideoMemoryControlValues)(const uint64_t* values);
};

struct PluginD3D12Interface3
{
    void* (*GetDevice)();
    void* (*GetFrameFence)();
    uint64_t (*GetNextFrameFenceValue)();
    uint64_t (*ExecuteCommandList)(void* commandList, int32_t stateCount, D3D12ResourceState* states);
    void (*SetPhysicalVideoMemoryControlValues)(const uint64_t* values);
    void* (*GetCommandQueue)();
};

void RegisterGraphicsPluginInterface();
void RegisterD3D9PluginInterface();
void RegisterD3D12PluginInterfaces();
