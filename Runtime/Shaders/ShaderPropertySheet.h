#pragma once

// ShaderPropertySheet: the one container of shader values (material
// properties, property blocks, global values, per-draw values). Properties are
// grouped by type (floats, vectors, matrices, textures, buffers, in that
// order): six type bounds b0..b5 give each type's index range, and three flat
// arrays hold the names, the 32-bit descriptors and the value bytes, so a
// sheet is cheap to copy, hash, flatten and search linearly.
//
// Descriptor: bits 0-19 the byte offset of the first element in the value
// storage, bits 20-29 the element count (1..1023), bit 30 the colour flag,
// bit 31 the texture companion flag. New properties take their storage at the
// end of the value storage (never reclaimed before Clear); an addition that
// would pass the 1 MiB the 20-bit offset addresses is refused with an error.
//
// Colours: values flagged as colours are stored converted from gamma to linear
// while the active colour space is linear (x, y, z of vectors; w stays), and
// converted back by GetFloatByIndex and GetVectorByIndex.
//
// Textures: each texture value (ShaderTextureValue, 32 bytes) keeps the
// indices, counted from the start of the vectors, of its three companion
// vectors name_ST, name_TexelSize and name_HDR; a vector added later goes
// after all existing vectors, so the indices stay valid. name_ST snaps scale
// pairs within 0.000001 of 1 to 1 and offset pairs within 0.000001 of 0 to 0.
//
// Flat form (graphics command stream): the six bounds, the names, the
// descriptors, the value bytes, the full hash and the layout hash: value bytes
// + 8 x count + 32. ReadFlatInPlace points the arrays into the blob without
// owning it. ComputeHash chains XXH32 (seed 0x8F37154B) over names,
// descriptors and values; setters do not keep it current.
//
// Per-draw sheets may append values and record them in the pending list;
// MergePendingProperties inserts them into the typed ranges at once.
//
// Threading: one thread writes a sheet; the reference count is atomic and
// owners copy a shared sheet (count above 1) before writing.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

enum ShaderPropertyFlags : uint32_t
{
    // The value is a colour (converted in linear colour space).
    kShaderPropertyFlagColor = 1,
    // The caller knows the property is absent: it is added without a search.
    kShaderPropertyFlagAbsent = 2,
};

enum : uint32_t
{
    kShaderPropertyOffsetMask = 0xFFFFF,
    kShaderPropertyCountShift = 20,
    kShaderPropertyCountMask = 0x3FF,
    kShaderPropertyColorBit = 1u << 30,
    kShaderPropertyCompanionBit = 1u << 31,
    kShaderPropertyMaxValueBytes = 1u << 20,
    kShaderPropertySheetHashSeed = 0x8F37154Bu,
};

// A texture as the binding setters take it when no texture object is at hand.
struct ShaderTextureInfo
{
    TextureID textureId = 0;
    int32_t dimension = 0;
    int32_t vrUsage = 0;
    Vector4f texelSize;
    Vector4f hdrDecode;
};

// What a shader's property declaration says of a texture property.
struct ShaderTextureDefault
{
    int32_t dimension = 1;
    int32_t defaultName = -1; // "white", "black", "bump" ...
};

// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; "unknown"
// outside 0..6.
const char* TextureDimensionName(int32_t dimension);

// Stores words 0, 1 and 3; logs the dimension error (and binds all the same)
// when the texture's dimension is not the one the property expects.
void SetTexturePropertyWithDimensionCheck(ShaderTextureValue& value, TextureID textureId, int32_t dimension,
                                          int32_t vrUsage, int32_t propertyName);

class ShaderPropertySheet : public ShaderPropertySource
{
public:
    struct PendingProperty
    {
        int32_t type; // float, vector or matrix
        int32_t name;
        uint32_t descriptor;
    };

    explicit ShaderPropertySheet(MemoryLabel label = kMemShader);
    ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other);
    ShaderPropertySheet(const ShaderPropertySheet&) = delete;
    ShaderPropertySheet& operator=(const ShaderPropertySheet&) = delete;
    ~ShaderPropertySheet() override;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the sheet with its label.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemoryLabel GetLabel() const { return m_Label; }

    // Storage.
    void Reserve(uint32_t count);
    void ReserveValues(uint32_t bytes);
    void Clear(bool keepMemory = false);
    void CopyFrom(const ShaderPropertySheet& other);

    // Layout.
    int32_t GetPropertyCount() const { return m_Bounds[kShaderPropertyKindCount]; }
    int32_t GetTypeBegin(ShaderPropertyKind type) const { return m_Bounds[type]; }
    int32_t GetTypeEnd(ShaderPropertyKind type) const { return m_Bounds[type + 1]; }
    int32_t GetNameByIndex(int32_t index) const { return m_Names[static_cast<uint32_t>(index)]; }
    uint32_t GetDescriptor(int32_t index) const { return m_Descriptors[static_cast<uint32_t>(index)]; }
    const uint8_t* GetValueData() const { return m_Values.data(); }
    uint8_t* GetValueData() { return m_Values.data(); }
    uint32_t GetValueSize() const { return m_Values.size(); }

    // Lookup (linear, inside one type's range).
    int32_t FindIndex(int32_t name, ShaderPropertyKind type) const;
    // The first element and the count, or null and 0.
    const void* FindValue(int32_t name, ShaderPropertyKind type, int32_t& count) const;
    float GetFloatByIndex(int32_t index) const;
    Vector4f GetVectorByIndex(int32_t index) const;
    // Word 0 of the texture value; 0 when absent.
    TextureID GetTextureId(int32_t name) const;

    // Adding and setting (`flags`: ShaderPropertyFlags). AddNewProperty
    // answers the new index, or -1 when the value storage would pass 1 MiB.
    int32_t AddNewProperty(int32_t name, ShaderPropertyKind type, int32_t count);
    void SetFloat(int32_t name, float value, uint32_t flags = 0);
    void SetVector(int32_t name, const Vector4f& value, uint32_t flags = 0);
    void SetVectorComponent(int32_t name, int32_t component, float value, const Vector4f& defaultValue,
                            uint32_t flags = 0);
    // The value offset; -1 when refused.
    int32_t SetMatrix(int32_t name, const Matrix4x4f& value, uint32_t flags = 0);
    void SetBuffer(int32_t name, ComputeBufferID buffer, uint32_t flags = 0);
    // `data` null fills zeros; the index, or -1 for count 0 (or refused).
    int32_t SetArrayProperty(int32_t name, ShaderPropertyKind type, const void* data, int32_t count);
    void EnsureArrayProperty(int32_t name, ShaderPropertyKind type, int32_t count);
    void CopyVectorProperty(const ShaderPropertySheet& other, int32_t index);

    // Textures.
    // The new texture value's byte offset, with its three companions made;
    // -1 when refused.
    int32_t AddTextureProperty(int32_t name, const ShaderTextureDefault* declared = nullptr);
    // Null or identifier 0 clears the binding.
    void SetTextureFromInfo(int32_t name, const ShaderTextureInfo* info);
    void SetTextureIdAndSize(int32_t name, TextureID textureId, int32_t width, int32_t height, float texelWidth,
                             float texelHeight);
    // Words 0, 1 and 3 with the dimension check; a missing property is
    // added bare (no companions).
    void SetTextureId(int32_t name, TextureID textureId, int32_t dimension, int32_t vrUsage = 0);
    void SetTextureValue(int32_t name, const ShaderTextureValue& value);
    void SetTextureScaleOffset(int32_t name, float scaleX, float scaleY, float offsetX, float offsetY);
    // Component 0..3 of (scale x, scale y, offset x, offset y).
    void SetTextureScaleOffsetComponent(int32_t name, int32_t component, float value);
    void CopyTextureProperty(const ShaderPropertySheet& other, int32_t name);

    // Pending values: storage at the end of the values, recorded for
    // MergePendingProperties; the value offset, or -1 when refused.
    int32_t AddPendingProperty(int32_t name, ShaderPropertyKind type, int32_t count);
    uint32_t GetPendingCount() const { return m_Pending.size(); }
    void MergePendingProperties();

    // This sheet receives the interpolation of two sheets' floats and vectors.
    void Lerp(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t);

    uint32_t ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    uint32_t GetFlatSize() const;
    void WriteFlat(void* destination) const;
    // False (sheet left empty) for a blob whose sizes or bounds do not agree
    // or that is not 4-byte aligned.
    bool ReadFlatInPlace(const void* blob, uint32_t size);

    // The sheet's values must be refreshed when recorded lists replay (the
    // global sheet).
    void SetValuesMayChangeAfterRecording(bool may) { m_MayChange = may; }

    bool FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const override;
    bool ValuesMayChangeAfterRecording() const override { return m_MayChange; }
    int32_t GetPropertyCount(ShaderPropertyKind kind) const override;
    int32_t GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const override;

    static uint32_t ElementSize(ShaderPropertyKind type);

private:
    uint8_t* ValueAt(int32_t index) { return m_Values.data() + (m_Descriptors[uint32_t(index)] & kShaderPropertyOffsetMask); }
    const uint8_t* ValueAt(int32_t index) const
    {
        return m_Values.data() + (m_Descriptors[uint32_t(index)] & kShaderPropertyOffsetMask);
    }
    // Grows the value storage by `bytes`; the old size, or -1 past 1 MiB.
    int32_t AppendValueBytes(int32_t name, uint32_t bytes);
    // Finds (unless flags say absent) or adds a single value; -1 when refused.
    int32_t FindOrAdd(int32_t name, ShaderPropertyKind type, uint32_t flags);
    int32_t FindOrAddTexture(int32_t name, bool withCompanions);
    // Word 5, 6 or 7 of the texture value at `offset`: creates the companion
    // when missing and writes the vector.
    void SetCompanion(int32_t textureName, int32_t textureOffset, int32_t slot, const Vector4f& value);
    void SetScaleOffsetSnapped(int32_t name, int32_t textureOffset, float sx, float sy, float ox, float oy);
    void BindTextureInfo(int32_t name, int32_t textureOffset, const ShaderTextureInfo* info);
    ShaderTextureValue ReadTexture(int32_t offset) const;
    void WriteTexture(int32_t offset, const ShaderTextureValue& value);

    int32_t m_Bounds[kShaderPropertyKindCount + 1] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t, 16> m_Values;
    dynamic_array<PendingProperty> m_Pending;
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
    std::atomic<int32_t> m_RefCount{1};
    MemoryLabel m_Label;
    bool m_MayChange = false;
};
