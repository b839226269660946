#pragma once

// The graphics infrastructure's factory, adapters and outputs, over the
// Windows kit's display source (Kits/Win32/Win32Displays.h): one adapter
// whose outputs are the source's attached monitors in source order, each
// listing its modes (every mode in the one 32-bit format asked for).
//
// Objects are reference counted: Release frees one at zero. Results are
// HRESULT values (0 success).
//
// Threading: main thread.

#include <cstdint>

#include "Kits/Win32/Win32User.h"

namespace dxgi
{
enum Result : int32_t
{
    kOk = 0,
    kMoreData = static_cast<int32_t>(0x887A0003u),
    kNotFound = static_cast<int32_t>(0x887A0002u),
    kInvalidCall = static_cast<int32_t>(0x887A0001u),
};

enum Format : uint32_t
{
    kFormatR8G8B8A8Unorm = 28,
};

struct Rational
{
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

struct ModeDesc
{
    uint32_t width = 0;
    uint32_t height = 0;
    Rational refreshRate;
    uint32_t format = 0;
};

struct OutputDesc
{
    char16_t deviceName[32] = {};
    win32::Rect desktopCoordinates;
    bool attachedToDesktop = false;
};

class Unknown
{
public:
    uint32_t AddRef() { return ++m_References; }
    uint32_t Release();

protected:
    virtual ~Unknown() {}

private:
    uint32_t m_References = 1;
};

class Output : public Unknown
{
public:
    explicit Output(size_t monitor) : m_Monitor(monitor) {}
    int32_t GetDesc(OutputDesc& out);
    // With null modes *count is the number of modes; else at most *count are
    // written (kMoreData when more exist).
    int32_t GetDisplayModeList(uint32_t format, uint32_t flags, uint32_t* count, ModeDesc* modes);

private:
    size_t m_Monitor;
};

class Adapter : public Unknown
{
public:
    int32_t EnumOutputs(uint32_t index, Output** out);
};

class Factory : public Unknown
{
public:
    int32_t EnumAdapters(uint32_t index, Adapter** out);
};

int32_t CreateDXGIFactory(Factory** out);
} // namespace dxgi
