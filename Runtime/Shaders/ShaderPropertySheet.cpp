/*
 * Stores shader properties as parallel name and descriptor arrays grouped by kind, with their
 * bytes packed into one value buffer. m_Bounds marks where each kind begins and ends, and a
 * descriptor packs a value's byte offset, element count and flag bits. Setters find or add an
 * entry, then copy bytes to its offset; adding shifts the entries of later kinds but leaves value
 * offsets as they were. Textures refer to companion vectors by position within the vector range.
 * Pending numbers need a merge before lookups see them, and hashes need computing before a flat
 * write if they are to match the contents.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// The flat header is the bounds array itself: one start per kind plus a final end, so five kinds
// take 6 * 4 = 24 bytes.
constexpr uint32_t kFlatHeaderBytes = (kShaderPropertyKindCount + 1) * 4;
// Two 32-bit hashes close the flat form: the full hash, then the layout hash.
constexpr uint32_t kFlatTrailerBytes = 8;

// A slot serves both as an index into the suffix table and as a distance from scaleOffsetIndex
// inside a texture value, so its order must match the suffixes and the three consecutive index
// members.
enum CompanionSlot : int32_t
{
    kCompanionScaleOffset = 0,
    kCompanionTexelSize = 1,
    kCompanionHdr = 2,
};
const char* const kCompanionSuffix[3] = {"_ST", "_TexelSize", "_HDR"};

const Vector4f kDefaultScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
const Vector4f kDefaultTexelSize(1.0f, 1.0f, 1.0f, 1.0f);
const Vector4f kDefaultHdr(1.0f, 1.0f, 0.0f, 0.0f);

// Asked afresh on each call. Color values are converted on the way in and back on the way out, so
// they read back as set only while the active color space stays the same.
bool IsLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

// Converts x, y and z; w, the alpha of a color, passes through unchanged.
Vector4f VectorGammaToLinear(const Vector4f& v)
{
    return Vector4f(GammaToLinearSpace(v.x), GammaToLinearSpace(v.y), GammaToLinearSpace(v.z), v.w);
}

Vector4f VectorLinearToGamma(const Vector4f& v)
{
    return Vector4f(LinearToGammaSpace(v.x), LinearToGammaSpace(v.y), LinearToGammaSpace(v.z), v.w);
}

// The mask drops descriptor bits above the count, so flag bits do not disturb the result.
uint32_t CountOf(uint32_t descriptor)
{
    return (descriptor >> kShaderPropertyCountShift) & kShaderPropertyCountMask;
}

// Both of a pair within 0.000001 of the target snap to it.
void SnapPair(float& a, float& b, double target)
{
    const float da = static_cast<float>(static_cast<double>(a) - target);
    const float db = static_cast<float>(static_cast<double>(b) - target);
    // One close value is not enough: with target 1, the pair 1.0000005 and 1.0 becomes exactly 1
    // and 1, while 1.0000005 and 2.0 are both left as they are.
    if (std::fabs(da) < 0.000001f && std::fabs(db) < 0.000001f)
    {
        a = static_cast<float>(target);
        b = static_cast<float>(target);
    }
}

// Plain elements only; never writes into storage the array does not own.
template<class Array>
void CopyArray(Array& to, const Array& from)
{
    to.clear();
    if (!to.owns_data())
        to.clear_dealloc();
    // The elements are left unset because the copy below fills them all. An empty source skips the
    // copy, since its data pointer may be null.
    to.resize_uninitialized(from.size());
    if (from.size() != 0)
        std::memcpy(to.data(), from.data(), size_t(from.size()) * sizeof(*from.data()));
}

// Wraps an index that is already known, so no name is registered here. It serves the log messages
// and also supplies the base text for companion names.
const char* NameText(int32_t name)
{
    FastPropertyName property;
    property.index = name;
    return property.GetName();
}
} // namespace

const char* TextureDimensionName(int32_t dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    // Valid indices run from 0 to 6; a negative value or 7 and above yields "unknown" instead of
    // reading past the table.
    return dimension >= 0 && dimension < 7 ? kNames[dimension] : "unknown";
}

// Stores the texture even when the dimensions disagree; a mismatch is reported but does not block
// the assignment. The caller passes a copy of the value and must write it back to the sheet
// itself.
void SetTexturePropertyWithDimensionCheck(ShaderTextureValue& value, TextureID textureId, int32_t dimension,
                                          int32_t vrUsage, int32_t propertyName)
{
    value.textureId = textureId;
    value.dimension = dimension;
    // Unbinding with id 0 and dimension 0 raises no error, and an expected dimension of 1 accepts
    // anything. With 2 expected, a texture of dimension 4 is reported as a cubemap assigned to a
    // 2D property.
    if ((textureId != 0 || dimension != 0) && value.expectedDimension != 1 && value.expectedDimension != dimension)
        ORVEX_ERROR("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                    TextureDimensionName(dimension), TextureDimensionName(value.expectedDimension),
                    NameText(propertyName));
    value.vrUsage = vrUsage;
}

// --- Construction and storage ---------------------------------------------------

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label)
    : m_Names(label), m_Descriptors(label), m_Values(label), m_Pending(label), m_Label(label)
{
}

// The delegated constructor gives the arrays this sheet's own label before the contents are
// copied, so the other sheet's label is not taken over.
ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other)
    : ShaderPropertySheet(label)
{
    CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet() = default;

// Gives up one reference; the caller must not use the sheet afterwards unless it holds another.
void ShaderPropertySheet::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes done by other threads before their own release
    // visible ahead of the deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first because the member is destroyed along with the object.
        MemoryLabel label = m_Label;
        ORVEX_DELETE(this, label);
    }
}

// Gives the bytes of one element, or 0 for a kind out of range. A matrix takes 64 bytes, which is
// 16 floats.
uint32_t ShaderPropertySheet::ElementSize(ShaderPropertyKind type)
{
    static const uint32_t kSizes[kShaderPropertyKindCount] = {4, 16, 64, sizeof(ShaderTextureValue),
                                                              sizeof(ComputeBufferID)};
    return type >= 0 && type < kShaderPropertyKindCount ? kSizes[type] : 0;
}

// Sizes the two per-property arrays; value bytes are reserved separately by ReserveValues, since
// their number depends on kinds and array lengths.
void ShaderPropertySheet::Reserve(uint32_t count)
{
    m_Names.reserve(count);
    m_Descriptors.reserve(count);
}

void ShaderPropertySheet::ReserveValues(uint32_t bytes)
{
    m_Values.reserve(bytes);
}

// Empties the sheet, pending entries included. With keepMemory the owned buffers stay allocated,
// so refilling the sheet can avoid new allocations.
void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::fill(std::begin(m_Bounds), std::end(m_Bounds), 0);
    // Storage read in place is never kept: it belongs to the blob.
    auto empty = [keepMemory](auto& array)
    {
        if (keepMemory && array.owns_data())
            array.clear();
        else
            array.clear_dealloc();
    };
    empty(m_Names);
    empty(m_Descriptors);
    empty(m_Values);
    empty(m_Pending);
    // Zero is also what ComputeHash gives for a sheet with no properties, so a cleared sheet
    // already agrees with it.
    m_Hash = 0;
    m_LayoutHash = 0;
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    // Needed because CopyArray clears its target before reading the source; copying a sheet onto
    // itself would lose the contents.
    if (&other == this)
        return;
    std::copy(std::begin(other.m_Bounds), std::end(other.m_Bounds), std::begin(m_Bounds));
    CopyArray(m_Names, other.m_Names);
    CopyArray(m_Descriptors, other.m_Descriptors);
    CopyArray(m_Values, other.m_Values);
    // Pending descriptors hold offsets into the value buffer. That buffer was copied byte for
    // byte, so they stay valid and the copy can be merged later.
    CopyArray(m_Pending, other.m_Pending);
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
}

// --- Lookup -----------------------------------------------------------------------

int32_t ShaderPropertySheet::FindIndex(int32_t name, ShaderPropertyKind type) const
{
    // Guards the bounds reads below, which use type and type + 1 as indices.
    if (type < 0 || type >= kShaderPropertyKindCount)
        return -1;
    // A linear scan limited to the range of one kind, so the same name may exist under two kinds
    // without clashing. If a name occurs twice within a kind, the earlier entry wins.
    for (int32_t i = m_Bounds[type]; i < m_Bounds[type + 1]; ++i)
        if (m_Names[uint32_t(i)] == name)
            return i;
    return -1;
}

// Returns a pointer into the sheet, not a copy. Adding a property may reallocate the value buffer,
// so the pointer must not be kept across an add.
const void* ShaderPropertySheet::FindValue(int32_t name, ShaderPropertyKind type, int32_t& count) const
{
    const int32_t index = FindIndex(name, type);
    if (index < 0)
    {
        count = 0;
        return nullptr;
    }
    count = static_cast<int32_t>(CountOf(m_Descriptors[uint32_t(index)]));
    return ValueAt(index);
}

// Undoes the conversion made by SetFloat. The index is not checked and must be a current one, such
// as a fresh result of FindIndex.
float ShaderPropertySheet::GetFloatByIndex(int32_t index) const
{
    float value;
    // Values are packed back to back without padding for alignment, so they are copied out rather
    // than read through a typed pointer.
    std::memcpy(&value, ValueAt(index), sizeof(value));
    if ((m_Descriptors[uint32_t(index)] & kShaderPropertyColorBit) != 0 && IsLinear())
        value = LinearToGammaSpace(value);
    return value;
}

Vector4f ShaderPropertySheet::GetVectorByIndex(int32_t index) const
{
    Vector4f value;
    std::memcpy(&value, ValueAt(index), sizeof(value));
    if ((m_Descriptors[uint32_t(index)] & kShaderPropertyColorBit) != 0 && IsLinear())
        value = VectorLinearToGamma(value);
    return value;
}

// An absent property and an unbound texture both give 0, so the result cannot tell them apart.
TextureID ShaderPropertySheet::GetTextureId(int32_t name) const
{
    const int32_t index = FindIndex(name, kShaderPropertyTexture);
    if (index < 0)
        return 0;
    TextureID id;
    // Reads just the leading bytes of the stored texture value, which requires textureId to remain
    // its first member.
    std::memcpy(&id, ValueAt(index), sizeof(id));
    return id;
}

// --- Adding and setting -------------------------------------------------------------

int32_t ShaderPropertySheet::AppendValueBytes(int32_t name, uint32_t bytes)
{
    // New bytes go at the end of the buffer, so offsets handed out earlier stay valid even if the
    // buffer itself moves.
    const uint32_t offset = m_Values.size();
    // The sum is taken in 64 bits so it cannot wrap round and slip under the limit.
    if (uint64_t(offset) + bytes > kShaderPropertyMaxValueBytes)
    {
        ORVEX_ERROR("Property (%s) not added: the property sheet's values would exceed %u bytes.", NameText(name),
                    unsigned(kShaderPropertyMaxValueBytes));
        return -1;
    }
    // The new bytes hold no defined value until the caller writes them.
    m_Values.resize_uninitialized(offset + bytes);
    return static_cast<int32_t>(offset);
}

// Adds an entry at the end of its kind's range and returns its index, or -1 on failure. It does
// not look for an existing entry of that name, and it leaves the value bytes unset for the caller
// to fill.
int32_t ShaderPropertySheet::AddNewProperty(int32_t name, ShaderPropertyKind type, int32_t count)
{
    ORVEX_ASSERT(type >= 0 && type < kShaderPropertyKindCount, "property type out of range");
    ORVEX_ASSERT(count >= 1 && count <= kMaxShaderPropertyArraySize, "element count out of range");
    if (type < 0 || type >= kShaderPropertyKindCount || count < 1 || count > kMaxShaderPropertyArraySize)
        return -1;
    // Value space is claimed before the bounds or arrays change, so a failure here leaves the
    // sheet as it was.
    const int32_t offset = AppendValueBytes(name, uint32_t(count) * ElementSize(type));
    if (offset < 0)
        return -1;
    // The old end of the kind is the insert position, and that end and all later bounds move up by
    // one. With bounds 0 2 5 5 6 6, a new vector goes in at 5 and the bounds become 0 2 6 6 7 7.
    const int32_t at = m_Bounds[type + 1];
    for (int32_t t = type + 1; t <= kShaderPropertyKindCount; ++t)
        ++m_Bounds[t];
    const uint32_t needed = m_Names.size() + 1;
    if (m_Names.capacity() < needed)
    {
        // Doubling keeps repeated single adds from reallocating each time; max covers a capacity
        // of 0, where doubling would give nothing.
        m_Names.reserve(std::max(m_Names.capacity() * 2, needed));
        m_Descriptors.reserve(std::max(m_Descriptors.capacity() * 2, needed));
    }
    m_Names.insert(m_Names.begin() + at, name);
    m_Descriptors.insert(m_Descriptors.begin() + at,
                         uint32_t(offset) | (uint32_t(count) << kShaderPropertyCountShift));
    return at;
}

// The absent flag is the caller's promise that the name is not there yet, which saves the scan. If
// the promise is false, a second entry is added and later lookups still find the first.
int32_t ShaderPropertySheet::FindOrAdd(int32_t name, ShaderPropertyKind type, uint32_t flags)
{
    int32_t index = (flags & kShaderPropertyFlagAbsent) != 0 ? -1 : FindIndex(name, type);
    if (index < 0)
        index = AddNewProperty(name, type, 1);
    // The color bit is set here but not cleared, so once a property is a color, later sets without
    // the flag still convert its value.
    if (index >= 0 && (flags & kShaderPropertyFlagColor) != 0)
        m_Descriptors[uint32_t(index)] |= kShaderPropertyColorBit;
    return index;
}

void ShaderPropertySheet::SetFloat(int32_t name, float value, uint32_t flags)
{
    const int32_t index = FindOrAdd(name, kShaderPropertyFloat, flags);
    if (index < 0)
        return;
    // Tests the descriptor rather than the flags, so a property marked as a color by an earlier
    // call is converted too.
    if ((m_Descriptors[uint32_t(index)] & kShaderPropertyColorBit) != 0 && IsLinear())
        value = GammaToLinearSpace(value);
    std::memcpy(ValueAt(index), &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(int32_t name, const Vector4f& value, uint32_t flags)
{
    const int32_t index = FindOrAdd(name, kShaderPropertyVector, flags);
    if (index < 0)
        return;
    Vector4f stored = value;
    if ((m_Descriptors[uint32_t(index)] & kShaderPropertyColorBit) != 0 && IsLinear())
        stored = VectorGammaToLinear(value);
    std::memcpy(ValueAt(index), &stored, sizeof(stored));
}

// Changes one component and keeps the other three. When the vector is missing, they come from
// defaultValue.
void ShaderPropertySheet::SetVectorComponent(int32_t name, int32_t component, float value,
                                             const Vector4f& defaultValue, uint32_t flags)
{
    ORVEX_ASSERT(component >= 0 && component < 4, "vector component out of range");
    if (component < 0 || component >= 4)
        return;
    int32_t index = (flags & kShaderPropertyFlagAbsent) != 0 ? -1 : FindIndex(name, kShaderPropertyVector);
    Vector4f current;
    if (index < 0)
    {
        index = AddNewProperty(name, kShaderPropertyVector, 1);
        if (index < 0)
            return;
        current = defaultValue;
        // The default arrives in gamma space like a color passed to SetVector, so it is converted
        // before being mixed with stored components. An existing vector is used in its stored
        // form.
        if ((flags & kShaderPropertyFlagColor) != 0 && IsLinear())
            current = VectorGammaToLinear(current);
    }
    else
    {
        std::memcpy(&current, ValueAt(index), sizeof(current));
    }
    if ((flags & kShaderPropertyFlagColor) != 0)
        m_Descriptors[uint32_t(index)] |= kShaderPropertyColorBit;
    // Component 3 is alpha and is stored unconverted, matching VectorGammaToLinear. The write
    // below indexes from x and relies on the four floats being consecutive.
    if ((m_Descriptors[uint32_t(index)] & kShaderPropertyColorBit) != 0 && IsLinear() && component < 3)
        value = GammaToLinearSpace(value);
    (&current.x)[component] = value;
    std::memcpy(ValueAt(index), &current, sizeof(current));
}

// Returns the byte offset of the matrix in the value buffer, not its index, or -1 on failure. The
// offset survives later adds, whereas the index moves when a float or vector is added.
int32_t ShaderPropertySheet::SetMatrix(int32_t name, const Matrix4x4f& value, uint32_t flags)
{
    const int32_t index = FindOrAdd(name, kShaderPropertyMatrix, flags);
    if (index < 0)
        return -1;
    std::memcpy(ValueAt(index), value.m_Data, 64);
    return static_cast<int32_t>(m_Descriptors[uint32_t(index)] & kShaderPropertyOffsetMask);
}

void ShaderPropertySheet::SetBuffer(int32_t name, ComputeBufferID buffer, uint32_t flags)
{
    const int32_t index = FindOrAdd(name, kShaderPropertyBuffer, flags);
    if (index >= 0)
        std::memcpy(ValueAt(index), &buffer, sizeof(buffer));
}

// Writes up to count elements and returns the entry index, or -1 if nothing was stored. Null data
// writes zeros. Elements are copied as given, without color conversion.
int32_t ShaderPropertySheet::SetArrayProperty(int32_t name, ShaderPropertyKind type, const void* data, int32_t count)
{
    if (count <= 0)
        return -1;
    if (count > kMaxShaderPropertyArraySize)
    {
        ORVEX_WARNING("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", NameText(name), count,
                      kMaxShaderPropertyArraySize);
        count = kMaxShaderPropertyArraySize;
    }
    int32_t index = FindIndex(name, type);
    if (index < 0)
        index = AddNewProperty(name, type, count);
    if (index < 0)
        return -1;
    // The first set fixes the length. After an array of 4, setting 10 writes 4 and warns, while
    // setting 2 overwrites the first two, keeps the other two and leaves the count at 4.
    const int32_t stored = static_cast<int32_t>(CountOf(m_Descriptors[uint32_t(index)]));
    if (stored < count)
    {
        ORVEX_WARNING("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", NameText(name),
                      count, stored);
        count = stored;
    }
    const size_t bytes = size_t(count) * ElementSize(type);
    if (data != nullptr)
        std::memcpy(ValueAt(index), data, bytes);
    else
        std::memset(ValueAt(index), 0, bytes);
    return index;
}

// Makes sure the property exists without disturbing it: an entry already present keeps its values
// and its length, even if that differs from count.
void ShaderPropertySheet::EnsureArrayProperty(int32_t name, ShaderPropertyKind type, int32_t count)
{
    if (count <= 0 || FindIndex(name, type) >= 0)
        return;
    if (count > kMaxShaderPropertyArraySize)
    {
        ORVEX_WARNING("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", NameText(name), count,
                      kMaxShaderPropertyArraySize);
        count = kMaxShaderPropertyArraySize;
    }
    const int32_t index = AddNewProperty(name, type, count);
    // A new entry's bytes are unset, so they are zeroed before anything can read them.
    if (index >= 0)
        std::memset(ValueAt(index), 0, size_t(count) * ElementSize(type));
}

// Copies the first element of a vector, in its stored form, together with its color and companion
// bits.
void ShaderPropertySheet::CopyVectorProperty(const ShaderPropertySheet& other, int32_t index)
{
    const int32_t name = other.m_Names[uint32_t(index)];
    Vector4f value;
    std::memcpy(&value, other.ValueAt(index), sizeof(value));
    // Passing no color flag means a newly added vector takes the stored bytes unchanged; the color
    // bit is copied over only afterwards.
    SetVector(name, value, 0);
    // SetVector returns nothing, so the entry is looked up again; it is missing if the value
    // buffer was full.
    const int32_t mine = FindIndex(name, kShaderPropertyVector);
    if (mine < 0)
        return;
    constexpr uint32_t kFlags = kShaderPropertyColorBit | kShaderPropertyCompanionBit;
    uint32_t& descriptor = m_Descriptors[uint32_t(mine)];
    descriptor = (descriptor & ~kFlags) | (other.m_Descriptors[uint32_t(index)] & kFlags);
}

// --- Textures -------------------------------------------------------------------------

ShaderTextureValue ShaderPropertySheet::ReadTexture(int32_t offset) const
{
    // Works on a copy because the value buffer may move while companions are added. Callers change
    // the copy and write it back.
    ShaderTextureValue value;
    std::memcpy(&value, m_Values.data() + offset, sizeof(value));
    return value;
}

void ShaderPropertySheet::WriteTexture(int32_t offset, const ShaderTextureValue& value)
{
    std::memcpy(m_Values.data() + offset, &value, sizeof(value));
}

// Writes one companion vector, creating and linking it on first use. The texture is named by byte
// offset because adding a vector shifts the texture's index but not its offset.
void ShaderPropertySheet::SetCompanion(int32_t textureName, int32_t textureOffset, int32_t slot,
                                       const Vector4f& value)
{
    ShaderTextureValue texture = ReadTexture(textureOffset);
    int32_t* word = &texture.scaleOffsetIndex + slot;
    // The link is relative to the start of the vector range, so adding floats does not break it.
    // With three floats, a vector at entry 5 is stored as 2; after a fourth float it sits at entry
    // 6, and 4 + 2 still finds it.
    int32_t index = *word >= 0 ? m_Bounds[kShaderPropertyVector] + *word : -1;
    if (index < 0)
    {
        // Without the name table a companion name would wait in the pending
        // list, which keeps the text and the property by address: this
        // temporary text and local name would be gone when it is read.
        if (!HasShaderPropertyNameMap())
            return;
        CoreString text(NameText(textureName), kMemTempAlloc);
        text += kCompanionSuffix[slot];
        FastPropertyName companion;
        companion.Init(text.c_str());
        // A vector of this name may already have been set directly; it is then adopted rather than
        // duplicated.
        index = FindIndex(companion.index, kShaderPropertyVector);
        if (index < 0)
            index = AddNewProperty(companion.index, kShaderPropertyVector, 1);
        if (index < 0)
            return;
        // Adding a vector moves the end of the vector range but not its start, so the subtraction
        // that follows gives the right relative position.
        m_Descriptors[uint32_t(index)] |= kShaderPropertyCompanionBit;
        *word = index - m_Bounds[kShaderPropertyVector];
        WriteTexture(textureOffset, texture);
    }
    std::memcpy(ValueAt(index), &value, sizeof(value));
}

// Adds a texture with its three companions at their defaults and returns its byte offset, or -1.
// It does not check whether the name is already there.
int32_t ShaderPropertySheet::AddTextureProperty(int32_t name, const ShaderTextureDefault* declared)
{
    const int32_t index = AddNewProperty(name, kShaderPropertyTexture, 1);
    if (index < 0)
        return -1;
    // Taken before the companions are added, since each new vector shifts texture entries and
    // makes index stale.
    const int32_t offset = static_cast<int32_t>(m_Descriptors[uint32_t(index)] & kShaderPropertyOffsetMask);
    ShaderTextureValue value;
    if (declared != nullptr)
    {
        value.expectedDimension = declared->dimension;
        value.defaultName = declared->defaultName;
    }
    // Must come before the SetCompanion calls, which read this value back for its links; until now
    // those bytes are unset.
    WriteTexture(offset, value);
    SetCompanion(name, offset, kCompanionScaleOffset, kDefaultScaleOffset);
    SetCompanion(name, offset, kCompanionTexelSize, kDefaultTexelSize);
    SetCompanion(name, offset, kCompanionHdr, kDefaultHdr);
    return offset;
}

// Returns a byte offset, or -1. withCompanions matters just for a texture that has to be added; an
// existing one is returned as it is, and SetCompanion fills in missing links later.
int32_t ShaderPropertySheet::FindOrAddTexture(int32_t name, bool withCompanions)
{
    const int32_t index = FindIndex(name, kShaderPropertyTexture);
    if (index >= 0)
        return static_cast<int32_t>(m_Descriptors[uint32_t(index)] & kShaderPropertyOffsetMask);
    if (withCompanions)
        return AddTextureProperty(name);
    const int32_t added = AddNewProperty(name, kShaderPropertyTexture, 1);
    if (added < 0)
        return -1;
    const int32_t offset = static_cast<int32_t>(m_Descriptors[uint32_t(added)] & kShaderPropertyOffsetMask);
    WriteTexture(offset, ShaderTextureValue());
    return offset;
}

// A null info or a zero id unbinds the texture and puts texel size and HDR values back to their
// defaults. Scale and offset are left alone.
void ShaderPropertySheet::BindTextureInfo(int32_t name, int32_t textureOffset, const ShaderTextureInfo* info)
{
    ShaderTextureValue texture = ReadTexture(textureOffset);
    const bool bound = info != nullptr && info->textureId != 0;
    if (bound)
        SetTexturePropertyWithDimensionCheck(texture, info->textureId, info->dimension, info->vrUsage, name);
    else
        SetTexturePropertyWithDimensionCheck(texture, 0, 0, 0, name);
    // Written back before the companions are set: SetCompanion may store a new link in the same
    // value, and writing this copy later would wipe it out.
    WriteTexture(textureOffset, texture);
    SetCompanion(name, textureOffset, kCompanionTexelSize, bound ? info->texelSize : kDefaultTexelSize);
    SetCompanion(name, textureOffset, kCompanionHdr, bound ? info->hdrDecode : kDefaultHdr);
}

void ShaderPropertySheet::SetTextureFromInfo(int32_t name, const ShaderTextureInfo* info)
{
    const int32_t offset = FindOrAddTexture(name, true);
    if (offset >= 0)
        BindTextureInfo(name, offset, info);
}

void ShaderPropertySheet::SetTextureIdAndSize(int32_t name, TextureID textureId, int32_t width, int32_t height,
                                              float texelWidth, float texelHeight)
{
    ShaderTextureInfo info;
    info.textureId = textureId;
    // Dimension 2 is "2D" in the table used by TextureDimensionName.
    info.dimension = 2;
    info.texelSize = Vector4f(texelWidth, texelHeight, float(width), float(height));
    info.hdrDecode = kDefaultHdr;
    SetTextureFromInfo(name, &info);
}

// Changes the binding alone. No companions are created, and texel size or HDR values already
// present keep their old contents.
void ShaderPropertySheet::SetTextureId(int32_t name, TextureID textureId, int32_t dimension, int32_t vrUsage)
{
    const int32_t offset = FindOrAddTexture(name, false);
    if (offset < 0)
        return;
    ShaderTextureValue texture = ReadTexture(offset);
    SetTexturePropertyWithDimensionCheck(texture, textureId, dimension, vrUsage, name);
    WriteTexture(offset, texture);
}

// Replaces the whole stored value without a dimension check, links included, so the links passed
// in must be relative to this sheet's vector range.
void ShaderPropertySheet::SetTextureValue(int32_t name, const ShaderTextureValue& value)
{
    const int32_t offset = FindOrAddTexture(name, false);
    if (offset >= 0)
        WriteTexture(offset, value);
}

void ShaderPropertySheet::SetScaleOffsetSnapped(int32_t name, int32_t textureOffset, float sx, float sy, float ox,
                                                float oy)
{
    // Scale snaps to 1 and offset to 0, each as a pair. A scale of 1.0000005 by 1 with zero offset
    // is stored as exactly (1, 1, 0, 0), the same bytes as the default, so rounding noise does not
    // alter the hash.
    SnapPair(sx, sy, 1.0);
    SnapPair(ox, oy, 0.0);
    SetCompanion(name, textureOffset, kCompanionScaleOffset, Vector4f(sx, sy, ox, oy));
}

void ShaderPropertySheet::SetTextureScaleOffset(int32_t name, float scaleX, float scaleY, float offsetX,
                                                float offsetY)
{
    const int32_t offset = FindOrAddTexture(name, true);
    if (offset >= 0)
        SetScaleOffsetSnapped(name, offset, scaleX, scaleY, offsetX, offsetY);
}

// Components 0 and 1 are the scale, 2 and 3 the offset. The whole vector is read, changed in one
// place and stored again, so snapping applies to the untouched components as well.
void ShaderPropertySheet::SetTextureScaleOffsetComponent(int32_t name, int32_t component, float value)
{
    ORVEX_ASSERT(component >= 0 && component < 4, "scale/offset component out of range");
    if (component < 0 || component >= 4)
        return;
    const int32_t offset = FindOrAddTexture(name, true);
    if (offset < 0)
        return;
    Vector4f current = kDefaultScaleOffset;
    const ShaderTextureValue texture = ReadTexture(offset);
    // A texture added without companions has no link yet, so the defaults stand in for the missing
    // components.
    if (texture.scaleOffsetIndex >= 0)
        std::memcpy(&current, ValueAt(m_Bounds[kShaderPropertyVector] + texture.scaleOffsetIndex),
                    sizeof(current));
    (&current.x)[component] = value;
    SetScaleOffsetSnapped(name, offset, current.x, current.y, current.z, current.w);
}

// Copies a texture and the companions it links to. Nothing happens if the other sheet lacks the
// name.
void ShaderPropertySheet::CopyTextureProperty(const ShaderPropertySheet& other, int32_t name)
{
    const int32_t source = other.FindIndex(name, kShaderPropertyTexture);
    if (source < 0)
        return;
    ShaderTextureValue copied = other.ReadTexture(
        static_cast<int32_t>(other.m_Descriptors[uint32_t(source)] & kShaderPropertyOffsetMask));
    const int32_t offset = FindOrAddTexture(name, false);
    if (offset < 0)
        return;
    int32_t companions[3] = {copied.scaleOffsetIndex, copied.texelSizeIndex, copied.hdrIndex};
    // The links count from the other sheet's vector range and would point at unrelated vectors
    // here. They are cleared before the write and rebuilt slot by slot.
    copied.scaleOffsetIndex = copied.texelSizeIndex = copied.hdrIndex = -1;
    WriteTexture(offset, copied);
    for (int32_t slot = 0; slot < 3; ++slot)
    {
        if (companions[slot] < 0)
            continue;
        const int32_t otherIndex = other.m_Bounds[kShaderPropertyVector] + companions[slot];
        CopyVectorProperty(other, otherIndex);
        // The vector may sit at a different position in this sheet, so it is found by name. If it
        // could not be added, the slot stays at -1.
        const int32_t mine = FindIndex(other.m_Names[uint32_t(otherIndex)], kShaderPropertyVector);
        if (mine < 0)
            continue;
        ShaderTextureValue texture = ReadTexture(offset);
        (&texture.scaleOffsetIndex)[slot] = mine - m_Bounds[kShaderPropertyVector];
        WriteTexture(offset, texture);
    }
}

// --- Pending values ---------------------------------------------------------------------

int32_t ShaderPropertySheet::AddPendingProperty(int32_t name, ShaderPropertyKind type, int32_t count)
{
    ORVEX_ASSERT(type >= kShaderPropertyFloat && type <= kShaderPropertyMatrix, "pending values are numbers");
    ORVEX_ASSERT(count >= 1 && count <= kMaxShaderPropertyArraySize, "element count out of range");
    if (type < kShaderPropertyFloat || type > kShaderPropertyMatrix || count < 1 ||
        count > kMaxShaderPropertyArraySize)
        return -1;
    const int32_t offset = AppendValueBytes(name, uint32_t(count) * ElementSize(type));
    if (offset < 0)
        return -1;
    m_Pending.push_back(PendingProperty{type, name, uint32_t(offset) | (uint32_t(count) << kShaderPropertyCountShift)});
    return offset;
}

// Inserts the pending entries in one pass, opening a gap after each numeric range. Names are not
// checked for duplicates; an existing entry comes first and still wins a lookup. Value bytes do
// not move.
void ShaderPropertySheet::MergePendingProperties()
{
    int32_t added[3] = {0, 0, 0};
    for (const PendingProperty& pending : m_Pending)
        ++added[pending.type];
    const int32_t total = added[0] + added[1] + added[2];
    if (total == 0)
    {
        m_Pending.clear();
        return;
    }
    const uint32_t oldCount = m_Names.size();
    m_Names.resize_uninitialized(oldCount + uint32_t(total));
    m_Descriptors.resize_uninitialized(oldCount + uint32_t(total));
    // Shift of each type's range: the pending entries of all earlier types.
    int32_t shift[kShaderPropertyKindCount];
    // With bounds 0 2 3 3 4 4 and one float and two vectors pending, the shifts are 0 1 3 3 3: the
    // old vector moves from 2 to 3 and the texture from 3 to 6.
    shift[kShaderPropertyFloat] = 0;
    shift[kShaderPropertyVector] = added[0];
    shift[kShaderPropertyMatrix] = added[0] + added[1];
    shift[kShaderPropertyTexture] = total;
    shift[kShaderPropertyBuffer] = total;
    // Goes from the last kind to the first so that each range moves into space already vacated;
    // the other direction would overwrite entries not yet moved.
    for (int32_t t = kShaderPropertyKindCount - 1; t >= 0; --t)
    {
        if (shift[t] == 0)
            continue;
        const int32_t begin = m_Bounds[t];
        const int32_t count = m_Bounds[t + 1] - begin;
        std::memmove(m_Names.data() + begin + shift[t], m_Names.data() + begin, size_t(count) * 4);
        std::memmove(m_Descriptors.data() + begin + shift[t], m_Descriptors.data() + begin, size_t(count) * 4);
    }
    // The gap of each type follows its moved range.
    int32_t next[3];
    // In the same example the gaps start at 2 for floats and 4 for vectors. New vectors follow the
    // old ones, which keeps the textures' relative links valid.
    for (int32_t t = 0; t < 3; ++t)
        next[t] = m_Bounds[t + 1] + shift[t];
    for (const PendingProperty& pending : m_Pending)
    {
        const int32_t at = next[pending.type]++;
        m_Names[uint32_t(at)] = pending.name;
        m_Descriptors[uint32_t(at)] = pending.descriptor;
    }
    // Updated last because the moves and gap positions above are worked out from the old bounds.
    // The example ends with 0 3 6 6 7 7.
    m_Bounds[1] += added[0];
    m_Bounds[2] += added[0] + added[1];
    m_Bounds[3] += total;
    m_Bounds[4] += total;
    m_Bounds[5] += total;
    m_Pending.clear();
}

// --- Whole sheets ------------------------------------------------------------------------

void ShaderPropertySheet::Lerp(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t)
{
    const double s = 1.0 - static_cast<double>(t);
    const bool linear = IsLinear();
    for (int32_t i = from.m_Bounds[kShaderPropertyFloat]; i < from.m_Bounds[kShaderPropertyFloat + 1]; ++i)
    {
        const int32_t name = from.m_Names[uint32_t(i)];
        const uint32_t color = from.m_Descriptors[uint32_t(i)] & kShaderPropertyColorBit;
        float a;
        std::memcpy(&a, from.ValueAt(i), sizeof(a));
        int32_t count = 0;
        const void* other = to.FindValue(name, kShaderPropertyFloat, count);
        float b = 0.0f;
        if (other != nullptr)
            std::memcpy(&b, other, sizeof(b));
        // With a = 2, b = 6 and t = 0.25 this gives 1.5 + 1.5 = 3. A float missing from to counts
        // as 0, which would give 1.5.
        float v = static_cast<float>(b * static_cast<double>(t) + a * s);
        // The blend is done on stored, linear values. SetFloat converts colors to linear again, so
        // the result is first taken back to gamma to cancel that out.
        if (color != 0 && linear)
            v = LinearToGammaSpace(v);
        SetFloat(name, v, color != 0 ? uint32_t(kShaderPropertyFlagColor) : 0u);
    }
    for (int32_t i = from.m_Bounds[kShaderPropertyVector]; i < from.m_Bounds[kShaderPropertyVector + 1]; ++i)
    {
        const int32_t name = from.m_Names[uint32_t(i)];
        const uint32_t color = from.m_Descriptors[uint32_t(i)] & kShaderPropertyColorBit;
        Vector4f a;
        std::memcpy(&a, from.ValueAt(i), sizeof(a));
        int32_t count = 0;
        const void* other = to.FindValue(name, kShaderPropertyVector, count);
        Vector4f b;
        if (other != nullptr)
            std::memcpy(&b, other, sizeof(b));
        Vector4f v(static_cast<float>(b.x * static_cast<double>(t) + a.x * s),
                   static_cast<float>(b.y * static_cast<double>(t) + a.y * s),
                   static_cast<float>(b.z * static_cast<double>(t) + a.z * s),
                   static_cast<float>(b.w * static_cast<double>(t) + a.w * s));
        // As for floats, this offsets the conversion that SetVector is about to make.
        if (color != 0 && linear)
            v = VectorLinearToGamma(v);
        SetVector(name, v, color != 0 ? uint32_t(kShaderPropertyFlagColor) : 0u);
    }
}

// The setters here do not refresh the hashes, so call this after the last change. Entry order and
// offsets are hashed too, so the same properties added in another order normally give a different
// result.
uint32_t ShaderPropertySheet::ComputeHash()
{
    const uint32_t count = m_Names.size();
    if (count == 0)
    {
        m_Hash = 0;
        m_LayoutHash = 0;
        return 0;
    }
    // Each hash seeds the next. The layout hash covers names and descriptors, so changing a value
    // in place alters m_Hash but not m_LayoutHash.
    const uint32_t names = XXH32(m_Names.data(), size_t(count) * 4, kShaderPropertySheetHashSeed);
    m_LayoutHash = XXH32(m_Descriptors.data(), size_t(count) * 4, names);
    m_Hash = XXH32(m_Values.data(), m_Values.size(), m_LayoutHash);
    return m_Hash;
}

uint32_t ShaderPropertySheet::GetFlatSize() const
{
    // Each property costs 8 bytes, a name and a descriptor. Three properties with 36 value bytes
    // take 24 + 24 + 36 + 8 = 92.
    return kFlatHeaderBytes + m_Names.size() * 8 + m_Values.size() + kFlatTrailerBytes;
}

// The destination must hold GetFlatSize bytes. Pending names are not written, so merge first; the
// hashes go out as last stored, so compute them first as well.
void ShaderPropertySheet::WriteFlat(void* destination) const
{
    uint8_t* at = static_cast<uint8_t*>(destination);
    std::memcpy(at, m_Bounds, kFlatHeaderBytes);
    at += kFlatHeaderBytes;
    std::memcpy(at, m_Names.data(), size_t(m_Names.size()) * 4);
    at += size_t(m_Names.size()) * 4;
    std::memcpy(at, m_Descriptors.data(), size_t(m_Descriptors.size()) * 4);
    at += size_t(m_Descriptors.size()) * 4;
    // No length is written for the values; the reader derives it from the total size and therefore
    // needs that size to be exact.
    std::memcpy(at, m_Values.data(), m_Values.size());
    at += m_Values.size();
    std::memcpy(at, &m_Hash, 4);
    std::memcpy(at + 4, &m_LayoutHash, 4);
}

// Points the arrays at the blob instead of copying, so the blob must outlive that use. On failure
// it returns false and leaves the sheet empty, because the members are filled in only after the
// checks pass.
bool ShaderPropertySheet::ReadFlatInPlace(const void* blob, uint32_t size)
{
    Clear(false);
    const uint8_t* bytes = static_cast<const uint8_t*>(blob);
    // The names and descriptors are used in place as 32-bit words, hence the four-byte alignment.
    if (bytes == nullptr || size < kFlatHeaderBytes + kFlatTrailerBytes ||
        (reinterpret_cast<uintptr_t>(bytes) & 3) != 0)
        return false;
    int32_t bounds[kShaderPropertyKindCount + 1];
    std::memcpy(bounds, bytes, kFlatHeaderBytes);
    // A start of 0 together with bounds that do not decrease also rules out a negative count.
    if (bounds[0] != 0)
        return false;
    for (int32_t t = 0; t < kShaderPropertyKindCount; ++t)
        if (bounds[t + 1] < bounds[t])
            return false;
    const uint64_t count = uint64_t(bounds[kShaderPropertyKindCount]);
    // Computed in 64 bits so a huge count cannot wrap to a small size and pass the comparison.
    const uint64_t fixed = uint64_t(kFlatHeaderBytes) + count * 8 + kFlatTrailerBytes;
    if (fixed > size)
        return false;
    // Whatever is left after the header, the entries and the trailer is value data.
    const uint32_t valueBytes = size - static_cast<uint32_t>(fixed);
    const uint8_t* names = bytes + kFlatHeaderBytes;
    const uint8_t* descriptors = names + count * 4;
    const uint8_t* values = descriptors + count * 4;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t descriptor;
        std::memcpy(&descriptor, descriptors + size_t(i) * 4, 4);
        int32_t type = 0;
        // Steps over empty kinds and stops in time because i is below the last bound. With bounds
        // 0 2 2 5 5 5, entry 2 passes floats and the empty vector range and is taken as a matrix.
        while (int32_t(i) >= bounds[type + 1])
            ++type;
        // A value must end within the value bytes; the sum is widened so that a large offset and
        // count cannot wrap.
        const uint64_t end = uint64_t(descriptor & kShaderPropertyOffsetMask) +
                             uint64_t(CountOf(descriptor)) * ElementSize(ShaderPropertyKind(type));
        if (end > valueBytes)
            return false;
    }
    std::copy(std::begin(bounds), std::end(bounds), std::begin(m_Bounds));
    int32_t* nameWords = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(names));
    uint32_t* descriptorWords = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(descriptors));
    uint8_t* valueStart = const_cast<uint8_t*>(values);
    m_Names.assign_external(nameWords, nameWords + count);
    m_Descriptors.assign_external(descriptorWords, descriptorWords + count);
    m_Values.assign_external(valueStart, valueStart + valueBytes);
    // The hashes are taken as written in the trailer, not recomputed from the contents.
    std::memcpy(&m_Hash, values + valueBytes, 4);
    std::memcpy(&m_LayoutHash, values + valueBytes + 4, 4);
    return true;
}

// --- The device's property source ---------------------------------------------------------

bool ShaderPropertySheet::FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const
{
    const int32_t index = FindIndex(name, kind);
    if (index < 0)
        return false;
    out.data = ValueAt(index);
    out.count = static_cast<int32_t>(CountOf(m_Descriptors[uint32_t(index)]));
    return true;
}

int32_t ShaderPropertySheet::GetPropertyCount(ShaderPropertyKind kind) const
{
    if (kind < 0 || kind >= kShaderPropertyKindCount)
        return 0;
    return m_Bounds[kind + 1] - m_Bounds[kind];
}

// The index counts within the kind, not across the sheet: if the kind starts at entry 3, index 1
// is entry 4. Out of range gives -1 with an array length of 0.
int32_t ShaderPropertySheet::GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const
{
    arrayLength = 0;
    if (index < 0 || index >= GetPropertyCount(kind))
        return -1;
    const int32_t at = m_Bounds[kind] + index;
    arrayLength = static_cast<int32_t>(CountOf(m_Descriptors[uint32_t(at)]));
    return m_Names[uint32_t(at)];
}
