// Texture copies between managed textures level by level, between render
// textures through StretchRect, with the checks Direct3D 9 needs: the same
// level size, format, memory pool and usage.

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"

namespace
{
// The type belongs to the whole texture, the description to one of its levels.
struct LevelInfo
{
    uint32_t type = 0;
    d3d9::SurfaceDesc desc;
};

// Anything else is turned away before the level calls below are made on it.
bool IsKnownType(uint32_t type)
{
    return type == d3d9::kRTypeTexture || type == d3d9::kRTypeVolumeTexture || type == d3d9::kRTypeCubeTexture;
}

// A level's description; a volume level compares by format, type, usage
// and pool only.
LevelInfo Describe(d3d9::Texture* texture, int32_t mip)
{
    LevelInfo info;
    info.type = texture->GetType();
    // A negative mip is described as level 0.
    texture->GetLevelDesc(static_cast<uint32_t>(std::max(mip, 0)), &info.desc);
    // Zeroing makes any two volume levels pass the size comparison, while a volume against a flat
    // texture of real size still fails it.
    if (info.type == d3d9::kRTypeVolumeTexture)
        info.desc.width = info.desc.height = 0;
    return info;
}

// Stops at the first mismatch, so one call reports one reason. Texture types are not compared
// here; a cube face and a 2D level with equal descriptions pass.
bool CheckLevels(const LevelInfo& from, const LevelInfo& to)
{
    const d3d9::SurfaceDesc& s = from.desc;
    const d3d9::SurfaceDesc& d = to.desc;
    if (s.width != d.width || s.height != d.height)
    {
        ORVEX_ERROR("Graphics.CopyTexture with different D3D9 texture/mip sizes (src %ix%i dst %ix%i)",
                    static_cast<int>(s.width), static_cast<int>(s.height), static_cast<int>(d.width),
                    static_cast<int>(d.height));
        return false;
    }
    if (s.format != d.format)
    {
        ORVEX_ERROR("Graphics.CopyTexture on D3D9 can only copy between same texture formats (srcfmt=%i dstfmt=%i)",
                    static_cast<int>(s.format), static_cast<int>(d.format));
        return false;
    }
    // Pools have to match because the pool picks the copy method: locked memory for managed
    // textures, StretchRect for default ones. After this check, testing one side would tell the
    // pool of both.
    if (s.pool != d.pool)
    {
        ORVEX_ERROR("Graphics.CopyTexture on D3D9 can only copy between same memory pools, e.g. can not copy "
                    "Texture2D into a RenderTexture (srcpool=%i dstpool=%i)",
                    static_cast<int>(s.pool), static_cast<int>(d.pool));
        return false;
    }
    if (s.usage != d.usage)
    {
        ORVEX_ERROR("Graphics.CopyTexture on D3D9 can only copy between same resource usage, e.g. can not copy "
                    "Texture2D into a RenderTexture (srcusage=%i dstusage=%i)",
                    static_cast<int>(s.usage), static_cast<int>(d.usage));
        return false;
    }
    return true;
}

// Rows of `lockFrom` into `lockTo` (lock indices of the two textures).
bool CopyLevel(d3d9::Texture* source, uint32_t lockFrom, d3d9::Texture* destination, uint32_t lockTo,
               const d3d9::SurfaceDesc& desc)
{
    d3d9::LockedRect from = {0, nullptr};
    d3d9::LockedRect to = {0, nullptr};
    // Both locks are tried before either result is judged, and each has its own flag, so when only
    // one succeeds that one is still unlocked below.
    const bool fromLocked = d3d9::Succeeded(source->LockRect(lockFrom, &from, nullptr, d3d9::kLockReadOnly));
    const bool toLocked = d3d9::Succeeded(destination->LockRect(lockTo, &to, nullptr, 0));
    const bool copied = fromLocked && toLocked && from.bits != nullptr && to.bits != nullptr;
    if (copied)
    {
        const bool blocks =
            desc.format == d3d9::kFmtDXT1 || desc.format == d3d9::kFmtDXT3 || desc.format == d3d9::kFmtDXT5;
        // A DXT row holds blocks four lines high, so the count is rounded up: height 10 gives 3
        // rows, and heights 1 and 2 still give 1.
        const uint32_t rows = blocks ? (desc.height + 3) / 4 : desc.height;
        // The two pitches may differ through padding. Copying the smaller one stays inside both
        // rows, and each side steps by its own pitch.
        const size_t bytes = static_cast<size_t>(std::min(from.pitch, to.pitch));
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(static_cast<uint8_t*>(to.bits) + static_cast<ptrdiff_t>(to.pitch) * row,
                        static_cast<const uint8_t*>(from.bits) + static_cast<ptrdiff_t>(from.pitch) * row, bytes);
    }
    else
        ORVEX_ERROR("Graphics.CopyTexture failed to copy texture mip level (mip height %i)",
                    static_cast<int>(desc.height));
    if (fromLocked)
        source->UnlockRect(lockFrom);
    if (toLocked)
        destination->UnlockRect(lockTo);
    return copied;
}

// The pools are equal by the time this is reached, so it reports pools that are neither managed
// nor default.
void UnsupportedCase(const LevelInfo& from, const LevelInfo& to)
{
    ORVEX_ERROR("Unsupported Graphics.CopyTexture case D3D9 (src type=%i pool=%i usage=%i dst type=%i pool=%i "
                "usage=%i)",
                static_cast<int>(from.type), static_cast<int>(from.desc.pool), static_cast<int>(from.desc.usage),
                static_cast<int>(to.type), static_cast<int>(to.desc.pool), static_cast<int>(to.desc.usage));
}
} // namespace

// Both outputs are assigned even when the result is false, and may then be null. They are borrowed
// from the texture records without adding a reference, so callers must not release them.
bool GfxDeviceD3D9::FindCopyPair(TextureID source, TextureID destination, d3d9::Texture*& from, d3d9::Texture*& to)
{
    const D3D9TextureRecord* s = FindTexture(source);
    const D3D9TextureRecord* d = FindTexture(destination);
    from = s != nullptr ? s->texture : nullptr;
    to = d != nullptr ? d->texture : nullptr;
    if (from == nullptr)
    {
        ORVEX_ERROR("Graphics.CopyTexture could not find source D3D9 texture object. Maybe it is a RenderTexture "
                    "that is not created yet?");
        return false;
    }
    if (to == nullptr)
    {
        ORVEX_ERROR("Graphics.CopyTexture could not find destination D3D9 texture object. Maybe it is a "
                    "RenderTexture that is not created yet?");
        return false;
    }
    for (d3d9::Texture* texture : {from, to})
    {
        if (!IsKnownType(texture->GetType()))
        {
            ORVEX_ERROR("Graphics.CopyTexture called on unknown D3D resource type (d3dtype=%i)",
                        static_cast<int>(texture->GetType()));
            return false;
        }
    }
    return true;
}

// Level 0 stands for the whole texture in the checks, and its pool then selects the path: managed
// textures are copied through locks for every face and level, default pool render targets by the
// device at level 0.
void GfxDeviceD3D9::CopyTexture(TextureID source, TextureID destination)
{
    d3d9::Texture* from = nullptr;
    d3d9::Texture* to = nullptr;
    if (!FindCopyPair(source, destination, from, to))
        return;
    const LevelInfo s = Describe(from, 0);
    const LevelInfo d = Describe(to, 0);
    if (!CheckLevels(s, d))
        return;
    // CheckLevels does not look at types, and the face count below is taken from the source alone,
    // so a mismatch must end here.
    if (s.type != d.type)
    {
        ORVEX_ERROR("Graphics.CopyTexture can not copy between different texture types on D3D9 (srctype=%i "
                    "dsttype=%i)",
                    static_cast<int>(s.type), static_cast<int>(d.type));
        return;
    }
    if (s.desc.pool == d3d9::kPoolManaged && d.desc.pool == d3d9::kPoolManaged)
    {
        if (s.type == d3d9::kRTypeVolumeTexture)
        {
            ORVEX_ERROR("Graphics.CopyTexture not implemented for Texture3D on D3D9");
            return;
        }
        const uint32_t levels = from->GetLevelCount();
        // Equal top sizes do not imply equal chains: a 256 by 256 texture may have 9 levels or
        // just 1. The loop uses one count to index both textures.
        if (levels != to->GetLevelCount())
        {
            ORVEX_ERROR("Graphics.CopyTexture with different mip counts (src %i dst %i)", static_cast<int>(levels),
                        static_cast<int>(to->GetLevelCount()));
            return;
        }
        const uint32_t faces = s.type == d3d9::kRTypeCubeTexture ? 6 : 1;
        for (uint32_t level = 0; level < levels; ++level)
        {
            // Describing the source is enough: with level 0 equal on both sides, the smaller
            // levels have equal sizes too.
            const LevelInfo info = Describe(from, static_cast<int32_t>(level));
            // Lock indices run through all levels of a face before the next face: with 9 levels,
            // face 2 at level 3 is index 21.
            for (uint32_t face = 0; face < faces; ++face)
                CopyLevel(from, face * levels + level, to, face * levels + level, info.desc);
        }
        return;
    }
    if (s.desc.pool == d3d9::kPoolDefault && d.desc.pool == d3d9::kPoolDefault)
    {
        // Accepts only 2D colour targets on both sides. The type is tested once because the two
        // were found equal above; depth-stencil surfaces are kept out of this StretchRect path.
        const bool renderTargets = s.type == d3d9::kRTypeTexture && (s.desc.usage & d3d9::kUsageRenderTarget) != 0 &&
                                   (s.desc.usage & d3d9::kUsageDepthStencil) == 0 &&
                                   (d.desc.usage & d3d9::kUsageRenderTarget) != 0 &&
                                   (d.desc.usage & d3d9::kUsageDepthStencil) == 0;
        if (!renderTargets)
        {
            ORVEX_ERROR("Unsupported Graphics.CopyTexture default pool case D3D9 (src type=%i usage=%i dst type=%i "
                        "usage=%i)",
                        static_cast<int>(s.type), static_cast<int>(s.desc.usage), static_cast<int>(d.type),
                        static_cast<int>(d.desc.usage));
            return;
        }
        d3d9::Surface* fromSurface = nullptr;
        d3d9::Surface* toSurface = nullptr;
        // GetSurfaceLevel adds a reference to each surface, which is why both are released below
        // whether or not the copy succeeded.
        from->GetSurfaceLevel(0, &fromSurface);
        to->GetSurfaceLevel(0, &toSurface);
        d3d9::Device* device = GetD3D9Globals().device;
        // Null rectangles mean the whole surface, and no filter is needed because the sizes are
        // equal. A missing device becomes an error code, so it takes the same reporting and
        // release path as a failed copy.
        const d3d9::HResult result =
            device != nullptr ? device->StretchRect(fromSurface, nullptr, toSurface, nullptr, d3d9::kTexFilterNone)
                              : d3d9::kErrInvalidCall;
        if (!d3d9::Succeeded(result))
            ORVEX_ERROR("Graphics.CopyTexture failed to copy render texture surfaces on D3D9 (hr=0x%x)",
                        static_cast<uint32_t>(result));
        d3d9::ReleaseAndNull(fromSurface);
        d3d9::ReleaseAndNull(toSurface);
        return;
    }
    UnsupportedCase(s, d);
}

// Copies one level, with each side naming its own mip; the levels must match each other, not the
// textures as a whole. A 256 texture's mip 1 can go to mip 0 of a 128 texture.
void GfxDeviceD3D9::CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                                       int32_t dstElement, int32_t dstMip)
{
    d3d9::Texture* from = nullptr;
    d3d9::Texture* to = nullptr;
    if (!FindCopyPair(source, destination, from, to))
        return;
    const LevelInfo s = Describe(from, srcMip);
    const LevelInfo d = Describe(to, dstMip);
    if (!CheckLevels(s, d))
        return;
    if (s.desc.pool == d3d9::kPoolManaged && d.desc.pool == d3d9::kPoolManaged)
    {
        // The element means a cube face and is clamped, so 7 selects face 5; for other types it is
        // ignored and the face is 0.
        const uint32_t fromFace =
            s.type == d3d9::kRTypeCubeTexture ? static_cast<uint32_t>(std::clamp(srcElement, 0, 5)) : 0;
        const uint32_t toFace =
            d.type == d3d9::kRTypeCubeTexture ? static_cast<uint32_t>(std::clamp(dstElement, 0, 5)) : 0;
        // Each index uses its own texture's level count, since the chains may differ: face 1, mip
        // 2 is index 11 in a cube with 9 levels but 5 in one with 3.
        CopyLevel(from, fromFace * from->GetLevelCount() + static_cast<uint32_t>(srcMip), to,
                  toFace * to->GetLevelCount() + static_cast<uint32_t>(dstMip), s.desc);
        return;
    }
    if (s.desc.pool == d3d9::kPoolDefault && d.desc.pool == d3d9::kPoolDefault)
        return;
    UnsupportedCase(s, d);
}

// The elements, offsets and sizes are unnamed because nothing reads them; only the two mips matter
// to the checks.
void GfxDeviceD3D9::CopyTextureRegion(TextureID source, int32_t, int32_t srcMip, int32_t, int32_t, int32_t, int32_t,
                                      TextureID destination, int32_t, int32_t dstMip, int32_t, int32_t)
{
    // Only the checks: Direct3D 9 copies no region.
    d3d9::Texture* from = nullptr;
    d3d9::Texture* to = nullptr;
    // The result is dropped on purpose: the logged error is all this call produces.
    if (FindCopyPair(source, destination, from, to))
        CheckLevels(Describe(from, srcMip), Describe(to, dstMip));
}
