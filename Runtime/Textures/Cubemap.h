#pragma once

// The cube map asset (persistent id 89, registered as "Cubemap"): a
// Texture2D whose data hold six square images, one per face in the device's
// face order 0..5, each with the same mip chain. Storage, pixel access and
// the stored form are the 2D texture's, followed by "m_SourceTextures" (six
// texture references, kept for the stored form only). A read refuses pixels
// of a cube map whose image count is not 6 or whose faces are not square,
// the 2D texture's own checks having run first.
//
// Creation refuses non-power-of-two sides the device cannot take ("NPOT
// Cubemaps are not supported") and non-square faces ("Cubemap faces must be
// square"). The upload sends all six faces in one device call (a crunched
// stream holds every face and is decrunched with six faces first), always
// with clamped wrapping; the extra data reference taken for the device is
// handed over, or released when decrunching fails. Streamed pixels go through
// the asynchronous upload as one cube command.
//
// SmoothEdges blends the seams between neighbouring faces on every mip level
// (FixupCubeEdges with the Hermite pull), in linear space for sRGB data.
//
// Threading: main thread; reads on the loading thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

enum CubeFixupKind : int32_t
{
    kCubeFixupNone = 0,
    kCubeFixupPullLinear = 1,
    kCubeFixupPullHermite = 2,
    kCubeFixupAverageLinear = 3,
    kCubeFixupAverageHermite = 4,
};

// Blends the seams of six `size` x `size` faces of `channels` floats per
// texel (rows from the top): the eight cube corners become the mean of their
// three texels, every edge texel between the corners the mean of itself and
// its neighbour's, and up to min(width, size / 2) - 1 texels inward are
// pulled towards that mean. One-texel faces all become the mean of the six.
void FixupCubeEdges(float* const faces[6], int32_t size, int32_t channels, CubeFixupKind kind, int32_t width);

class Cubemap : public Texture2D
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Cubemap(MemoryLabel label, ObjectCreationMode mode);
    ~Cubemap() override;

    ORVEX_DECLARE_CLASS(Cubemap, Texture2D)

    int32_t GetDimension() const override { return kTexDimCube; }
    // The faces are the device's elements.
    int32_t GetDeviceImageCount() const override { return 6; }
    // `imageCount` is ignored: a cube map always has six.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount = 1,
                     int32_t mipCount = -1, void* nativeTexture = nullptr) override;
    void UploadTexture(bool dontUseSubImage) override;
    void RebuildMipMap() override;
    void FillUploadCommand(AsyncUploadCommand& command, int32_t mipArgument) override;
    // Edge width in texels; 0, or a cube map without mips, changes nothing
    // (the data are still made unique).
    void SmoothEdges(int32_t width);

    const dynamic_array<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};
