#pragma once

// GPU programs: the base of every API's program object, the program types
// that serialized shaders store with each compiled blob, which device builds
// which type (CreateGpuProgramOfType, the base of the device's
// CreateGpuProgram) and which types the shader loader skips on the current
// device (IsGpuProgramTypeSkipped).
//
// Back ends that build API program objects install a factory per program
// class (SetGpuProgramFactory); until then the built-in factory makes a
// GenericGpuProgram that only records its class, so the type rules can be
// told apart from the objects.
//
// Threading: CreateGpuProgramOfType runs on the thread that owns the real
// device; IsGpuProgramTypeSkipped runs on loading threads (it reads the
// unchecked device accessor and the capabilities, which are written only at
// device creation). Factories are installed at start-up.
//
// Program types, the per-renderer creation rule and the loader's skip rule
// are one table in GpuProgram.cpp.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class GfxDevice;
class GpuProgramParamLayout;
class ShaderPropertySource;
struct GraphicsCaps;

// The `output` of CreateGpuProgram as the shader layer fills it: in, the
// variant's parameter layout (a copy the device may keep or edit) and its
// eight input bindings; out, what a back end found in the program itself: a
// layout that replaces the variant's (the device allocates it with kMemShader,
// the caller owns it), the vertex channel mask (-1 none) and the property ids
// the program reads. Back ends that know nothing to add leave the outputs.
struct GpuProgramCreationRecord
{
    GpuProgramParamLayout* layout = nullptr;
    int32_t inputBindings[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    GpuProgramParamLayout* replacementLayout = nullptr;
    int32_t channelMask = -1;
    // Device-owned; read before the next creation on that device.
    const int32_t* propertyNames = nullptr;
    int32_t propertyNameCount = 0;
};

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual bool IsSupported() const { return m_Error == 0; }
    // Appends the values the program reads, laid out by `layout`, from
    // `values` to `buffer`: the packed form of
    // GpuProgramParamLayout::PrepareValues. Programs that keep values in a
    // layout of their own override it.
    virtual void WriteParameterValues(const GpuProgramParamLayout& layout, const ShaderPropertySource& values,
                                      dynamic_array<uint8_t>& buffer) const;

    int32_t m_Id = -1;
    uint16_t m_Error = 0;
    int32_t m_Reserved = 1;
    // Texture units of the API programs.
    int32_t m_TextureUnits[8];
    // The program input each mesh channel feeds (-1 none), set by the shader
    // layer after creation.
    int32_t m_InputBindings[8];
};

// Who builds a program of one type.
enum GpuProgramClass : int32_t
{
    kGpuProgramUnknownType = -2, // not a type of this player's format
    kGpuProgramNone = -1,        // a known type this renderer does not build
    kGpuProgramOpenGL = 0,
    kGpuProgramD3D9Vertex,
    kGpuProgramD3D9Pixel,
    kGpuProgramD3D11Vertex9x,
    kGpuProgramD3D11Pixel9x,
    kGpuProgramD3D11Vertex,
    kGpuProgramD3D11Pixel,
    kGpuProgramD3D11Geometry,
    kGpuProgramD3D11Hull,
    kGpuProgramD3D11Domain,
    kGpuProgramD3D12,
    kGpuProgramVulkan,
    kGpuProgramClassCount
};

// The console-type renderer that builds the Direct3D 11 types at every class.
constexpr int32_t kGfxRendererD3D11Console = 14;
constexpr int32_t kGpuProgramTypeMax = 25;
// The stored program type of Vulkan programs (SPIR-V).
constexpr int32_t kGpuProgramTypeVulkan = 25;

// The class that `renderer` with `caps` builds for `type`.
GpuProgramClass GetGpuProgramClass(int32_t renderer, const GraphicsCaps& caps, int32_t type);

// The built-in factory's object.
class GenericGpuProgram : public GpuProgram
{
public:
    GenericGpuProgram(GpuProgramClass programClass, size_t sourceSize) : m_Class(programClass), m_SourceSize(sourceSize)
    {
    }
    GpuProgramClass GetClass() const { return m_Class; }
    size_t GetSourceSize() const { return m_SourceSize; }

private:
    GpuProgramClass m_Class;
    size_t m_SourceSize;
};

// `type` is the serialized program type the class was chosen for.
typedef GpuProgram* (*GpuProgramFactory)(GpuProgramClass programClass, int32_t type, const void* source,
                                         size_t sourceSize, void* output);
// Null restores the built-in factory.
void SetGpuProgramFactory(GpuProgramClass programClass, GpuProgramFactory factory);

// The program `renderer` builds from the blob, or null: an unknown type logs
// the creation error (mode 512); a type the renderer cannot use gives null
// quietly.
GpuProgram* CreateGpuProgramOfType(int32_t renderer, int32_t type, const void* source, size_t sourceSize, void* output);
// Deletes a program the built-in factory made (under the device label).
void DeleteGenericGpuProgram(GpuProgram* program);

// Renderers 8, 11 and 17: OpenGL ES 2, OpenGL ES 3 and OpenGL core.
bool IsOpenGLRenderer(int32_t renderer);

// Whether the current device cannot use programs of the type; nothing is
// skipped on the null device or without a device.
bool IsGpuProgramTypeSkipped(int32_t type);

// The refusal of the devices that may run on a worker thread.
void RefuseSetShadersMainThread();
