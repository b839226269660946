#pragma once

// What the two Direct3D devices do alike: how a texture's data goes up (as
// blocks, as it is, or decompressed on the CPU first) and the device's
// dynamic geometry buffer.
//
// Threading: called on the thread that owns the device.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Textures/TextureFormat.h"

class DynamicGeometryBuffer;
class GfxDevice;

// `isBlock`: the data goes up as compressed blocks. `usageMode` 1..7 keeps
// only 2, and that only when the device asks for such textures decoded at
// upload (GraphicsCaps::supportsUsageModeDecodeOnUpload); the others of 1..7
// become 0 and any other value stays. `decompress`: a compressed format the
// device cannot sample, or one with a usage mode left, is decompressed on the
// CPU (and then not uploaded as blocks).
void DecideTextureUpload(TextureFormat format, int32_t& usageMode, bool& isBlock, bool& decompress);

// The format CPU-decompressed data goes up in: half-float RGBA for BC6H when
// the device samples it, else RGBA32.
TextureFormat DecompressedUploadFormat(TextureFormat format);

// Vertex and index bytes of each buffer of a Direct3D device's dynamic
// geometry pools.
constexpr uint32_t kD3DDynamicVertexBufferBytes = 0x400000;
constexpr uint32_t kD3DDynamicIndexBufferBytes = 0x10000;

// A Direct3D device's dynamic geometry buffer: chunks packed into pooled
// buffers of the sizes above, quads drawn as triangles. The buffer creates,
// writes and deletes its buffers through `device`, so the device deletes it
// (with `label`) in its own destructor while it can still delete them.
DynamicGeometryBuffer* CreateD3DDynamicGeometryBuffer(GfxDevice& device, MemoryLabel label);
