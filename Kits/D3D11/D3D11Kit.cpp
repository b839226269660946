/*
 * Implements Direct3D 11 on plain memory: CreateDevice hands out a device and a context whose
 * calls check their arguments, keep the bytes of buffers and textures, and write themselves as
 * text into one shared StateRecord. What the device accepts comes from a shared DeviceProfile,
 * best set before the modules are registered and devices made. The context holds what is bound,
 * and each draw stores a snapshot of it by debug name. Nothing is rasterised; bytes change through
 * clears, copies, maps and updates, and Present can show buffer 0 in an X window.
 */
#include "Kits/D3D11/D3D11Kit.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "Kits/D3D11/KitXPresent.h"
#include "Kits/Win32/Win32System.h"
#include "Kits/Win32/Win32WindowSystem.h"

namespace d3d11kit
{
namespace
{
// The profile is read at the time of each call, so a change also reaches devices that already
// exist; only the feature level is fixed when a device is made. Nothing here takes a lock, so
// callers on several threads have to take turns.
DeviceProfile& Profile()
{
    // Made on first use and never freed, so an object released during the program's static
    // destruction can still read it. Calls and Record are kept the same way.
    static DeviceProfile* profile = new DeviceProfile();
    return *profile;
}

// One entry for each CreateDevice call, failed ones included, in call order.
std::vector<CreateDeviceCall>& Calls()
{
    static std::vector<CreateDeviceCall>* calls = new std::vector<CreateDeviceCall>();
    return *calls;
}

// Counted on their own and not written into contextCalls; ClearCreateDeviceCalls resets them,
// ClearStateRecord does not.
int32_t g_ClearStates = 0;
int32_t g_Flushes = 0;
// The last GPU thread priority a DXGI device was given (0 before any).
int32_t g_GPUThreadPriority = 0;

// Shared by all devices and contexts, so the calls of two contexts end up interleaved in one list.
StateRecord& Record()
{
    static StateRecord* record = new StateRecord();
    return *record;
}

// A state object: only its kind and debug name matter.
template<class Interface>
class KitState : public dxgi::Object<Interface>
{
public:
    explicit KitState(const char* kind) : dxgi::Object<Interface>(kind) {}

protected:
    // Offers no interface beyond what the base class handles itself.
    void* Find(const d3d11::InterfaceId&) override { return nullptr; }
};

// Null is recorded as "null" and an object without a debug name as an empty string, so the two
// stay apart in the record.
std::string NameOf(d3d11::Unknown* object)
{
    return object == nullptr ? std::string("null") : GetDebugName(object);
}

// The description is not kept in the object; the Create calls push it into the record before they
// come here.
template<class Interface>
d3d11::HResult MakeState(const char* kind, Interface** out)
{
    if (out == nullptr)
        return d3d11::kInvalidArg;
    *out = new KitState<Interface>(kind);
    // The new object's first reference belongs to the caller, who ends its life with Release.
    return d3d11::kOk;
}

// A shader object: refused unless the bytecode is a DXBC container.
template<class Interface>
d3d11::HResult MakeShader(const char* kind, const void* code, size_t size, Interface** out)
{
    if (out == nullptr)
        return d3d11::kInvalidArg;
    *out = nullptr;
    // 32 bytes is the fixed part of a DXBC container, up to and including its chunk count. The
    // size is tested before the tag is read; the rest of the bytecode is not parsed.
    if (code == nullptr || size < 32 || std::memcmp(code, "DXBC", 4) != 0)
        return d3d11::kInvalidArg;
    // Sizes of all shader stages share one list, in creation order; refused bytecode leaves no
    // entry.
    Record().shaderSizes.push_back(size);
    return MakeState(kind, out);
}

// Container fields may lie at odd addresses, so the value is copied and not read through a cast
// pointer. The bytes are taken in the machine's own order, which matches the little-endian
// container on x86.
uint32_t Word(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Every non-system element the signature's ISGN/ISG1 chunk lists has a
// matching element (semantic name ignoring case, index) in the layout.
bool SignatureSatisfied(const d3d11::InputElementDesc* elements, uint32_t count, const uint8_t* signature, size_t size)
{
    // 44 is the least that can hold one chunk: 32 bytes of header, 4 for the first chunk offset
    // and 8 for a chunk's tag and size. The word at 28 is the chunk count.
    if (signature == nullptr || size < 44 || std::memcmp(signature, "DXBC", 4) != 0 || Word(signature + 28) < 1)
        return false;
    // Only the first chunk is read and its tag is not compared, so the caller has to pass a
    // container that starts with the input signature.
    const size_t at = Word(signature + 32);
    if (at + 8 > size)
        return false;
    const size_t dataSize = Word(signature + at + 4);
    const uint8_t* data = signature + at + 8;
    // The chunk must lie inside the container and hold at least its own 8 leading bytes, of which
    // the first four are the element count. After this test, offsets below dataSize are readable.
    if (at + 8 + dataSize > size || dataSize < 8)
        return false;
    const uint32_t entries = Word(data);
    for (uint32_t i = 0; i < entries; ++i)
    {
        // Elements are 24 bytes each after the 8 leading bytes: element 1 starts at 32 and needs a
        // dataSize of at least 56. The test in each round also stops a count larger than the
        // chunk.
        const size_t entry = 8 + 24 * static_cast<size_t>(i);
        if (entry + 24 > dataSize)
            return false;
        // The name's offset counts from the start of the chunk's data, not from the element.
        const size_t nameAt = Word(data + entry);
        const uint32_t index = Word(data + entry + 4);
        const uint32_t systemValue = Word(data + entry + 8);
        if (nameAt >= dataSize)
            return false;
        // System values such as the vertex id come from the pipeline and not from a vertex buffer,
        // so the layout need not name them.
        if (systemValue != 0)
            continue;
        const char* name = reinterpret_cast<const char*>(data + nameAt);
        // The length is bounded by the end of the chunk, so a name without a terminator cannot
        // lead the scan outside.
        const size_t length = strnlen(name, dataSize - nameAt);
        bool matched = false;
        // Comparing the lengths first makes this a match of whole names: "TEXCOORD" does not match
        // "TEXCOORD1". Layout elements the shader does not ask for are not an error.
        for (uint32_t e = 0; e < count && !matched; ++e)
        {
            matched = elements[e].semanticName != nullptr && std::strlen(elements[e].semanticName) == length &&
                      strncasecmp(elements[e].semanticName, name, length) == 0 && elements[e].semanticIndex == index;
        }
        if (!matched)
            return false;
    }
    return true;
}

// Shared by Device and Device1. The flag is stored beside the description, so the record tells
// which of the two entries made the state.
d3d11::HResult CreateBlend(const d3d11::BlendDesc* desc, d3d11::BlendState** out, bool logic)
{
    if (desc == nullptr)
        return d3d11::kInvalidArg;
    Record().blendStates.push_back({*desc, logic});
    return MakeState("BlendState", out);
}

// An optional interface: a separate object that holds its owner.
template<class Interface>
class Facet : public dxgi::Object<Interface>
{
public:
    // Each query makes a new facet, so asking twice gives two pointers. The reference on the owner
    // keeps it alive for as long as a facet is held.
    Facet(const char* kind, const d3d11::InterfaceId& id, d3d11::Unknown* owner)
        : dxgi::Object<Interface>(kind), m_Id(id), m_Owner(owner)
    {
        m_Owner->AddRef();
    }

protected:
    ~Facet() override { m_Owner->Release(); }
    // The cast to the interface comes before the turn into void*, since the caller casts that
    // void* straight back to the interface and needs that base's address.
    void* Find(const d3d11::InterfaceId& id) override { return id == m_Id ? static_cast<Interface*>(this) : nullptr; }

private:
    d3d11::InterfaceId m_Id;
    d3d11::Unknown* m_Owner;
};

class KitDevice1 : public Facet<d3d11::Device1>
{
public:
    explicit KitDevice1(d3d11::Unknown* owner) : Facet("Device1", d3d11::kIidDevice1, owner) {}
    d3d11::HResult CreateBlendState1(const d3d11::BlendDesc* desc, d3d11::BlendState** out) override
    {
        // The true marks the state as made through the interface that knows logic operations;
        // CreateBlendState passes false.
        return CreateBlend(desc, out, true);
    }
};

// A buffer owns its bytes; only dynamic and staging buffers map.
class KitBuffer : public dxgi::Object<d3d11::Buffer>
{
public:
    // The bytes start at zero and number exactly byteWidth. Both have to change together, as
    // ResizeTilePool does, because Map reports byteWidth and hands out the bytes.
    explicit KitBuffer(const d3d11::BufferDesc& desc) : Object("Buffer"), desc(desc), bytes(desc.byteWidth, 0) {}
    void GetDesc(d3d11::BufferDesc* out) override
    {
        if (out != nullptr)
            *out = desc;
    }
    d3d11::BufferDesc desc;
    std::vector<uint8_t> bytes;

protected:
    void* Find(const d3d11::InterfaceId&) override { return nullptr; }
};

// Indexed by the map type, which counts from 1; entry 0 only fills the gap. Map refuses types
// outside 1 to 5 before it looks here.
const char* const kMapNames[6] = {"?", "READ", "WRITE", "READ_WRITE", "WRITE_DISCARD", "WRITE_NO_OVERWRITE"};

// An event query answers S_FALSE the profile's number of polls after its
// End, then S_OK.
class KitQuery : public dxgi::Object<d3d11::Query>
{
public:
    KitQuery() : Object("Query") {}
    // Set by End and counted down by GetData. With 2 polls the answers are S_FALSE, S_FALSE, S_OK;
    // a query that was never ended answers S_OK at once.
    int32_t busyPolls = 0;

protected:
    void* Find(const d3d11::InterfaceId&) override { return nullptr; }
};

// Keeps its resource alive and gives it back through GetResource; the description lives only in
// the record.
class KitView : public dxgi::Object<d3d11::ShaderResourceView>
{
public:
    explicit KitView(d3d11::Unknown* resource) : Object("ShaderResourceView"), m_Resource(resource)
    {
        m_Resource->AddRef();
    }
    void GetResource(d3d11::Unknown** out) override
    {
        if (out == nullptr)
            return;
        // The caller gets a reference of its own and has to release it.
        m_Resource->AddRef();
        *out = m_Resource;
    }

protected:
    ~KitView() override { m_Resource->Release(); }
    void* Find(const d3d11::InterfaceId&) override { return nullptr; }

private:
    d3d11::Unknown* m_Resource;
};

// An unordered access view of a buffer; append and counter views keep a
// hidden counter.
class KitUav : public dxgi::Object<d3d11::UnorderedAccessView>
{
public:
    KitUav(d3d11::Unknown* resource, const d3d11::UnorderedAccessViewDesc& desc)
        : Object("UnorderedAccessView"), desc(desc), m_Resource(resource)
    {
        m_Resource->AddRef();
    }
    // The context asks this before it stores an initial count, so views without a counter keep 0.
    bool HasCounter() const { return (desc.flags & (d3d11::kBufferUavFlagAppend | d3d11::kBufferUavFlagCounter)) != 0; }
    d3d11::UnorderedAccessViewDesc desc;
    // Set by CSSetUnorderedAccessViews and read by CopyStructureCount and GetUavCounter.
    // Dispatches are only recorded, so they leave it alone.
    uint32_t counter = 0;

protected:
    ~KitUav() override { m_Resource->Release(); }
    void* Find(const d3d11::InterfaceId&) override { return nullptr; }

private:
    d3d11::Unknown* m_Resource;
};

// Null for null and for objects of another kind, so the callers' null tests cover both.
KitBuffer* AsBuffer(d3d11::Unknown* resource)
{
    return dynamic_cast<KitBuffer*>(resource);
}

// A DXGI format's size: bytes of a 4 x 4 block (block formats) or of a
// pixel; 0 for formats the kit does not know, which it refuses.
struct FormatSize
{
    uint32_t bytes = 0;
    bool block = false;
};

// The argument is a DXGI_FORMAT number and the ranges do not overlap, so the order of the tests
// does not matter. Format 28, for instance, is in no block range and falls into 23 to 47: 4 bytes
// a pixel.
FormatSize SizeOfFormat(uint32_t format)
{
    const auto in = [format](uint32_t low, uint32_t high) { return format >= low && format <= high; };
    if (in(70, 72) || in(79, 81))
        return {8, true};
    if (in(73, 78) || in(82, 84) || in(94, 99))
        return {16, true};
    if (in(1, 4))
        return {16, false};
    if (in(5, 8))
        return {12, false};
    if (in(9, 22))
        return {8, false};
    if (in(23, 47) || format == 67 || in(87, 93))
        return {4, false};
    if (in(48, 59) || in(68, 69) || in(85, 86) || format == 115)
        return {2, false};
    if (in(60, 65))
        return {1, false};
    // 0 bytes makes TextureStore::Init refuse the texture.
    return {};
}

// The bytes of a texture: one entry a subresource (mip m of element e at
// m + e x mips), rows of pixels or of 4 x 4 blocks. Staging rows are padded
// to 16 bytes, as a driver aligns them. Tiled textures keep their mapping:
// every tile reads the whole-resource tile unless mapped alone (-1: none).
struct TextureStore
{
    // One mip of one array element with all its depth slices. The slices follow each other in
    // "bytes", each rowPitch * rows long; width and height are texels, while rows counts block
    // rows for block formats.
    struct Subresource
    {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t depth = 1;
        uint32_t rowPitch = 0;
        uint32_t rows = 0;
        std::vector<uint8_t> bytes;
    };
    uint32_t mips = 1;
    uint32_t elements = 1;
    uint32_t format = 0;
    uint32_t usage = 0;
    uint32_t bindFlags = 0;
    uint32_t cpuAccess = 0;
    uint32_t miscFlags = 0;
    // Set by Init from the format, so it is 0 until then.
    FormatSize size;
    std::vector<Subresource> subresources;
    // Tiles (x, y, mip) to pool tiles.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int64_t> tiles;
    // Used for tiles without an entry of their own. An entry of -1 in the map differs from no
    // entry: it marks that tile as unmapped even when the whole resource has a tile.
    int64_t wholeTile = -1;
    // A counted reference, taken by UpdateTileMappings and given back by ReleasePool.
    d3d11::Buffer* pool = nullptr;

    // False for a size or format the kit refuses (more than 256 MB too).
    bool Init(uint32_t width, uint32_t height, uint32_t depth, uint32_t mipCount, uint32_t elementCount)
    {
        // The format and usage must be set before Init, as the texture's constructor does: the
        // first gives the unit size, the second decides on row padding.
        size = SizeOfFormat(format);
        // A mip count of 0 is refused and not read as a request for the full chain, so callers
        // pass the real count.
        if (size.bytes == 0 || width == 0 || height == 0 || depth == 0 || mipCount == 0 || elementCount == 0 ||
            mipCount > 16)
            return false;
        mips = mipCount;
        elements = elementCount;
        uint64_t total = 0;
        // Elements outside, mips inside: that gives the index m + e * mips on which clears, maps
        // and copies rely. With 3 mips, mip 1 of element 2 is subresource 7.
        for (uint32_t e = 0; e < elements; ++e)
        {
            for (uint32_t m = 0; m < mips; ++m)
            {
                Subresource sub;
                // Each mip halves the size, rounding down, but no side falls below 1: a 5 x 2
                // texture goes 5 x 2, 2 x 1, 1 x 1.
                sub.width = std::max(1u, width >> m);
                sub.height = std::max(1u, height >> m);
                sub.depth = std::max(1u, depth >> m);
                // A partly covered block counts whole: 5 texels make (5 + 3) / 4 = 2 blocks, so
                // with 8-byte blocks a row takes 16 bytes.
                const uint32_t units = size.block ? (sub.width + 3) / 4 : sub.width;
                sub.rows = size.block ? (sub.height + 3) / 4 : sub.height;
                sub.rowPitch = units * size.bytes;
                // A staging row of 5 pixels at 4 bytes is 20 bytes long and gets a pitch of 32.
                // Code that reads such a texture has to step by rowPitch and not by the width.
                if (usage == d3d11::kUsageStaging)
                    sub.rowPitch = (sub.rowPitch + 15) / 16 * 16;
                total += static_cast<uint64_t>(sub.rowPitch) * sub.rows * sub.depth;
                // Tested before the memory is taken, and over the sum of all subresources. After a
                // refusal the earlier subresources are still in the list, so the texture has to be
                // dropped, as both Create calls do.
                if (total > (256ull << 20))
                    return false;
                sub.bytes.assign(static_cast<size_t>(sub.rowPitch) * sub.rows * sub.depth, 0);
                subresources.push_back(std::move(sub));
            }
        }
        return true;
    }
    // The bytes of a row that hold texels, without the staging padding.
    uint32_t RowBytes(const Subresource& sub) const
    {
        return (size.block ? (sub.width + 3) / 4 : sub.width) * size.bytes;
    }
    // Rows of the caller's memory into subresource i (pitches of rows and of
    // slices).
    void Write(uint32_t index, const void* data, uint32_t pitch, uint32_t slicePitch)
    {
        Subresource& sub = subresources[index];
        const uint32_t rowBytes = RowBytes(sub);
        // Null data copies nothing and leaves the zeros of Init. Copying rowBytes and not the
        // pitch means that the caller's last row need not be padded. With 4 rows and a pitch of
        // 32, row 2 of slice 1 lands at (1 * 4 + 2) * 32 = 192.
        for (uint32_t z = 0; z < sub.depth && data != nullptr; ++z)
            for (uint32_t row = 0; row < sub.rows; ++row)
                std::memcpy(sub.bytes.data() + (static_cast<size_t>(z) * sub.rows + row) * sub.rowPitch,
                            static_cast<const uint8_t*>(data) + static_cast<size_t>(z) * slicePitch +
                                static_cast<size_t>(row) * pitch,
                            rowBytes);
    }
    void ReleasePool()
    {
        if (pool != nullptr)
            pool->Release();
        // Cleared after the release, so a second call, such as the one from the destructor, does
        // nothing.
        pool = nullptr;
    }
    ~TextureStore() { ReleasePool(); }
};

// A texture of either kind: its description and its bytes.
template<class Interface, class Desc>
class KitTexture : public dxgi::Object<Interface>
{
public:
    KitTexture(const char* kind, const d3d11::InterfaceId& id, const Desc& desc)
        : dxgi::Object<Interface>(kind), desc(desc), m_Id(id)
    {
        // Copied ahead of Init, which reads the format and usage from the store. The texels
        // themselves are only allocated by Init, so a texture is not usable before that has
        // succeeded.
        store.format = desc.format;
        store.usage = desc.usage;
        store.bindFlags = desc.bindFlags;
        store.cpuAccess = desc.cpuAccessFlags;
        store.miscFlags = desc.miscFlags;
    }
    void GetDesc(Desc* out) override
    {
        if (out != nullptr)
            *out = desc;
    }
    // What GetDesc returns. It stays as the caller gave it, while the store carries what copies
    // and maps work with.
    Desc desc;
    TextureStore store;

protected:
    void* Find(const d3d11::InterfaceId& id) override { return id == m_Id ? static_cast<Interface*>(this) : nullptr; }

private:
    d3d11::InterfaceId m_Id;
};

// Fixes the interface id, so that the shared template answers only to the 2D texture's id.
class KitTexture2D : public KitTexture<d3d11::Texture2D, d3d11::Texture2DDesc>
{
public:
    explicit KitTexture2D(const d3d11::Texture2DDesc& desc) : KitTexture("Texture2D", d3d11::kIidTexture2D, desc) {}
};

class KitTexture3D : public KitTexture<d3d11::Texture3D, d3d11::Texture3DDesc>
{
public:
    explicit KitTexture3D(const d3d11::Texture3DDesc& desc) : KitTexture("Texture3D", d3d11::kIidTexture3D, desc) {}
};

// Null for buffers, null pointers and other objects. Since buffers give null, the context uses
// this to choose between the texture and the buffer path.
TextureStore* StoreOf(d3d11::Unknown* resource)
{
    if (KitTexture2D* texture = dynamic_cast<KitTexture2D*>(resource))
        return &texture->store;
    if (KitTexture3D* texture = dynamic_cast<KitTexture3D*>(resource))
        return &texture->store;
    return nullptr;
}

// The bind flags a resource of the kit was made with (0 for null).
uint32_t BindFlagsOf(d3d11::Unknown* resource)
{
    if (KitBuffer* buffer = dynamic_cast<KitBuffer*>(resource))
        return buffer->desc.bindFlags;
    if (TextureStore* store = StoreOf(resource))
        return store->bindFlags;
    // Objects that are neither buffer nor texture also give 0, so the view calls refuse them for
    // lack of the bind flag.
    return 0;
}

// A tile's shape in texels: 64 KB of pixels or blocks.
d3d11::TileShape TileShapeOf(const FormatSize& size)
{
    d3d11::TileShape shape;
    // A block covers 4 x 4 texels, so the shape in blocks is widened by 4 on each side at the end.
    const uint32_t scale = size.block ? 4 : 1;
    // The unit size times the shape gives 65536 in the listed cases: 4 bytes at 128 x 128, 8 bytes
    // at 128 x 64. With 8-byte blocks that tile spans 512 x 256 texels.
    switch (size.bytes)
    {
    case 1:
        shape = {256, 256, 1};
        break;
    case 2:
        shape = {256, 128, 1};
        break;
    case 4:
        shape = {128, 128, 1};
        break;
    case 8:
        shape = {128, 64, 1};
        break;
    // Meant for 16-byte units: 64 x 64 x 16 is again 65536.
    default:
        shape = {64, 64, 1};
        break;
    }
    shape.widthInTexels *= scale;
    shape.heightInTexels *= scale;
    return shape;
}

// A view that holds its resource.
template<class Interface>
class KitResourceView : public dxgi::Object<Interface>
{
public:
    // Used as it is for depth views, whose clears are only recorded, and as the base of the target
    // view, whose clears need the description.
    KitResourceView(const char* kind, d3d11::Unknown* resource) : dxgi::Object<Interface>(kind), m_Resource(resource)
    {
        m_Resource->AddRef();
    }

protected:
    ~KitResourceView() override { m_Resource->Release(); }
    void* Find(const d3d11::InterfaceId&) override { return nullptr; }

private:
    d3d11::Unknown* m_Resource;
};

// A render-target view: its resource and which subresources it covers.
class KitTargetView : public KitResourceView<d3d11::RenderTargetView>
{
public:
    KitTargetView(d3d11::Unknown* resource, const d3d11::RenderTargetViewDesc& desc)
        : KitResourceView("RenderTargetView", resource), desc(desc), resource(resource)
    {
    }
    d3d11::RenderTargetViewDesc desc;
    // Not counted here: the reference the base class holds keeps it valid for the life of the
    // view.
    d3d11::Unknown* resource;
};

// One colour as a pixel of an 8-bit or 32-bit float format (false for the
// formats the kit does not clear).
bool ColorPixel(uint32_t format, const float color[4], uint8_t pixel[16], uint32_t& size)
{
    // Clamped to 0 to 1 and rounded to nearest: 0.5 * 255 + 0.5 is 128, while 1.5 becomes 255.
    const auto byte = [](float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    if (format >= 27 && format <= 32)
    {
        for (int i = 0; i < 4; ++i)
            pixel[i] = byte(color[i]);
        size = 4;
        return true;
    }
    if (format >= 87 && format <= 93)
    {
        // These formats store blue first, so byte 0 takes colour component 2 and byte 2 takes
        // component 0; alpha stays last.
        const int order[4] = {2, 1, 0, 3};
        for (int i = 0; i < 4; ++i)
            pixel[i] = byte(color[order[i]]);
        size = 4;
        return true;
    }
    if (format >= 1 && format <= 4)
    {
        // The four floats are the pixel, without clamping.
        std::memcpy(pixel, color, 16);
        size = 16;
        return true;
    }
    // Pixel and size are left as they were; the caller starts the size at 0 and does not write on
    // false.
    return false;
}

// A reference the context holds while an object is bound, as the system's
// context does.
class Held
{
public:
    Held() = default;
    // A copy would release the same reference twice, so copying is barred.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { Set(nullptr); }
    void Set(d3d11::Unknown* object)
    {
        // The new object gains its reference before the old one loses it. Binding the object that
        // is already bound, with no other reference left, would otherwise destroy it in between.
        if (object != nullptr)
            object->AddRef();
        if (m_Object != nullptr)
            m_Object->Release();
        m_Object = object;
    }
    d3d11::Unknown* Get() const { return m_Object; }
    // The object with a reference for the caller.
    template<class Interface>
    Interface* Share() const
    {
        // The type is not checked: the caller has to name the interface the slot was set with. An
        // empty slot gives null.
        if (m_Object != nullptr)
            m_Object->AddRef();
        return static_cast<Interface*>(m_Object);
    }

private:
    d3d11::Unknown* m_Object = nullptr;
};

// Each byte is mixed in by exclusive or and a multiplication that wraps at 64 bits, so the order
// of the bytes counts as well as their values. It serves to compare contents between draws; an
// empty buffer gives the start value.
uint64_t HashBytes(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// The later context's tiled-resource calls: mappings kept by the texture,
// tile data written into the pool's bytes.
class KitContext2 : public Facet<d3d11::DeviceContext2>
{
public:
    explicit KitContext2(d3d11::Unknown* owner) : Facet("DeviceContext2", d3d11::kIidDeviceContext2, owner) {}
    d3d11::HResult UpdateTileMappings(d3d11::Unknown* resource, uint32_t regionCount,
                                      const d3d11::TiledResourceCoordinate* coords, const d3d11::TileRegionSize*,
                                      d3d11::Buffer* pool, uint32_t rangeCount, const uint32_t* rangeFlags,
                                      const uint32_t* poolStartOffsets, const uint32_t*, uint32_t) override
    {
        // The mapping lives in the texture and the tile's data in the pool. Region sizes, range
        // lengths and flags are taken without use, so each region stands for one tile.
        TextureStore* store = StoreOf(resource);
        KitBuffer* tiles = AsBuffer(pool);
        // The texture must have been made tiled and the pool as a tile pool. A null pool is
        // allowed and takes mappings away.
        if (store == nullptr || (store->miscFlags & d3d11::kMiscTiled) == 0 ||
            (pool != nullptr && (tiles == nullptr || (tiles->desc.miscFlags & d3d11::kMiscTilePool) == 0)))
            return d3d11::kInvalidArg;
        const auto tileOf = [&](uint32_t range) -> int64_t
        {
            // Region i takes range i. No pool, a range past the count or one flagged null gives
            // -1, the mark for no tile.
            if (pool == nullptr || range >= rangeCount || poolStartOffsets == nullptr ||
                (rangeFlags != nullptr && (rangeFlags[range] & d3d11::kTileRangeNull) != 0))
                return -1;
            return poolStartOffsets[range];
        };
        // Tile 3 needs a pool of at least 4 * kTileBytes; -1 fits in any case.
        const auto fits = [&](int64_t tile)
        { return tile < 0 || (static_cast<uint64_t>(tile) + 1) * d3d11::kTileBytes <= tiles->bytes.size(); };
        if (coords == nullptr)
        {
            const int64_t tile = tileOf(0);
            if (!fits(tile))
                return d3d11::kInvalidArg;
            // A mapping of the whole resource replaces the single ones, so no older entry can hide
            // the new tile.
            store->tiles.clear();
            store->wholeTile = tile;
            Record().contextCalls.push_back("UpdateTileMappings " + NameOf(resource) + " whole " + TileName(tile));
        }
        for (uint32_t i = 0; coords != nullptr && i < regionCount; ++i)
        {
            const int64_t tile = tileOf(i);
            if (!fits(tile))
                return d3d11::kInvalidArg;
            // The key order x, y, subresource is the one UpdateTiles and GetTileMapping look up.
            store->tiles[{coords[i].x, coords[i].y, coords[i].subresource}] = tile;
            Record().contextCalls.push_back("UpdateTileMappings " + NameOf(resource) + " " +
                                            std::to_string(coords[i].x) + " " + std::to_string(coords[i].y) + " " +
                                            std::to_string(coords[i].subresource) + " " + TileName(tile));
        }
        // The texture keeps a reference on the pool of its latest mapping, which UpdateTiles
        // writes to. Mapping from the same pool again leaves the count as it is.
        if (pool != store->pool)
        {
            if (pool != nullptr)
                pool->AddRef();
            store->ReleasePool();
            store->pool = pool;
        }
        return d3d11::kOk;
    }
    void UpdateTiles(d3d11::Unknown* resource, const d3d11::TiledResourceCoordinate* coord,
                     const d3d11::TileRegionSize*, const void* data, uint32_t) override
    {
        TextureStore* store = StoreOf(resource);
        int64_t tile = -1;
        if (store != nullptr && coord != nullptr)
        {
            // An own entry wins over the whole-resource tile, also when it is -1. GetTileMapping
            // decides the same way, so the two have to change together.
            auto found = store->tiles.find({coord->x, coord->y, coord->subresource});
            tile = found != store->tiles.end() ? found->second : store->wholeTile;
        }
        KitBuffer* pool = store != nullptr ? AsBuffer(store->pool) : nullptr;
        // One tile is written, and "data" must hold kTileBytes bytes for it. Tile 2 covers the
        // pool's bytes from 2 * kTileBytes up to 3 * kTileBytes.
        const bool written = pool != nullptr && data != nullptr && tile >= 0 &&
                             (static_cast<uint64_t>(tile) + 1) * d3d11::kTileBytes <= pool->bytes.size();
        if (written)
            std::memcpy(pool->bytes.data() + static_cast<size_t>(tile) * d3d11::kTileBytes, data, d3d11::kTileBytes);
        // The call is recorded whether it wrote or not; the last word is the pool tile or
        // "unmapped".
        Record().contextCalls.push_back("UpdateTiles " + NameOf(resource) + " " +
                                        (coord != nullptr ? std::to_string(coord->x) : "?") + " " +
                                        (coord != nullptr ? std::to_string(coord->y) : "?") + " " +
                                        (coord != nullptr ? std::to_string(coord->subresource) : "?") + " " +
                                        (written ? std::to_string(tile) : std::string("unmapped")));
    }
    d3d11::HResult ResizeTilePool(d3d11::Buffer* pool, uint64_t size) override
    {
        KitBuffer* own = AsBuffer(pool);
        Record().contextCalls.push_back("ResizeTilePool " + NameOf(pool) + " " + std::to_string(size));
        // A pool only grows, so tiles that are already mapped stay inside it. The limit of 256 MB
        // also keeps the size within the 32 bits of byteWidth.
        if (own == nullptr || (own->desc.miscFlags & d3d11::kMiscTilePool) == 0 || size < own->bytes.size() ||
            size > (256ull << 20))
            return d3d11::kInvalidArg;
        // The contents are kept and the new part is zero. The memory may move, so a data pointer
        // taken earlier is no longer valid.
        own->bytes.resize(static_cast<size_t>(size), 0);
        own->desc.byteWidth = static_cast<uint32_t>(size);
        return d3d11::kOk;
    }

private:
    static std::string TileName(int64_t tile) { return tile < 0 ? std::string("null") : std::to_string(tile); }
};

// The later device: tiled textures through the device, and their tiling.
class KitDevice2 : public Facet<d3d11::Device2>
{
public:
    explicit KitDevice2(d3d11::Device* owner) : Facet("Device2", d3d11::kIidDevice2, owner), m_Device(owner) {}
    d3d11::HResult CreateTexture2D(const d3d11::Texture2DDesc* desc, const d3d11::SubresourceData* initial,
                                   d3d11::Texture2D** out) override
    {
        // Goes through the owner, so the profile's checks and the record are the same as for a
        // texture made on the first device interface.
        return m_Device->CreateTexture2D(desc, initial, out);
    }
    void GetResourceTiling(d3d11::Unknown* resource, uint32_t* standardMips, d3d11::TileShape* shape) override
    {
        const TextureStore* store = StoreOf(resource);
        const bool tiled = store != nullptr && (store->miscFlags & d3d11::kMiscTiled) != 0;
        const d3d11::TileShape made = tiled ? TileShapeOf(store->size) : d3d11::TileShape();
        uint32_t standard = 0;
        // Counts the mips that fill at least one tile both ways. With 4-byte pixels the tile is
        // 128 x 128, so a 512 x 512 texture has three: 512, 256 and 128. The first array element
        // speaks for all, as their mips are alike.
        for (uint32_t m = 0; tiled && m < store->mips; ++m)
        {
            const TextureStore::Subresource& sub = store->subresources[m];
            if (sub.width >= made.widthInTexels && sub.height >= made.heightInTexels)
                ++standard;
        }
        if (standardMips != nullptr)
            *standardMips = standard;
        if (shape != nullptr)
            *shape = made;
    }

private:
    // Not counted here; the facet's reference on its owner, the same device, keeps it valid.
    d3d11::Device* m_Device;
};

class KitContext : public dxgi::Object<d3d11::DeviceContext>
{
public:
    KitContext() : Object("DeviceContext") {}
    void ClearState() override
    {
        // Drops the context's references, which matters to callers that need a resource to be
        // free, such as a swap chain before it is resized.
        ++g_ClearStates;
        for (Held& shader : m_Shaders)
            shader.Set(nullptr);
        for (Held& stream : m_Streams)
            stream.Set(nullptr);
        for (Held& buffer : m_ConstantBuffers[0])
            buffer.Set(nullptr);
        for (Held& buffer : m_ConstantBuffers[1])
            buffer.Set(nullptr);
        m_Layout.Set(nullptr);
        m_IndexBuffer.Set(nullptr);
        m_StreamOutput.Set(nullptr);
        m_VertexResource.Set(nullptr);
        m_DepthStencil.Set(nullptr);
        m_Topology = 0;
    }
    // Calls take effect at once, so there is nothing to submit; the count only shows that a flush
    // was asked for.
    void Flush() override { ++g_Flushes; }
    void OMSetBlendState(d3d11::BlendState* state, const float*, uint32_t sampleMask) override
    {
        // The mask is recorded only when it is not all ones, and the blend factor not at all.
        Record().contextCalls.push_back("OMSetBlendState " + NameOf(state) +
                                        (sampleMask == 0xFFFFFFFFu ? "" : " mask"));
    }
    void OMSetDepthStencilState(d3d11::DepthStencilState* state, uint32_t reference) override
    {
        Record().contextCalls.push_back("OMSetDepthStencilState " + NameOf(state) + " " + std::to_string(reference));
        m_DepthStencil.Set(state);
        m_StencilRef = reference;
    }
    void OMGetDepthStencilState(d3d11::DepthStencilState** state, uint32_t* reference) override
    {
        Record().contextCalls.push_back("OMGetDepthStencilState");
        // The state comes with a reference for the caller, as in Direct3D, so code that saves and
        // restores state must release it.
        if (state != nullptr)
            *state = m_DepthStencil.Share<d3d11::DepthStencilState>();
        if (reference != nullptr)
            *reference = m_StencilRef;
    }
    void RSSetState(d3d11::RasterizerState* state) override
    {
        Record().contextCalls.push_back("RSSetState " + NameOf(state));
    }
    d3d11::HResult Map(d3d11::Unknown* resource, uint32_t subresource, int32_t type, uint32_t,
                       d3d11::MappedSubresource* out) override
    {
        // Refused calls return before anything is recorded, so a Map line in the record stands for
        // a Map that worked.
        if (out == nullptr || type < 1 || type > 5)
            return d3d11::kInvalidArg;
        if (TextureStore* store = StoreOf(resource))
        {
            // A texture maps only with a CPU access flag and as dynamic or staging; a buffer is
            // judged by its usage alone.
            if (subresource >= store->subresources.size() || store->cpuAccess == 0 ||
                (store->usage != d3d11::kUsageDynamic && store->usage != d3d11::kUsageStaging))
                return d3d11::kInvalidArg;
            Record().contextCalls.push_back("Map " + NameOf(resource) + " " + std::to_string(subresource) + " " +
                                            kMapNames[type]);
            TextureStore::Subresource& sub = store->subresources[subresource];
            // The caller gets the texture's own memory, so writes count at once and Unmap has
            // nothing to copy. A discard map keeps the old contents.
            out->data = sub.bytes.data();
            out->rowPitch = sub.rowPitch;
            // One depth slice: 4 rows of 32 bytes give 128, the step from one slice to the next.
            out->depthPitch = sub.rowPitch * sub.rows;
            return d3d11::kOk;
        }
        KitBuffer* own = AsBuffer(resource);
        if (own == nullptr || subresource != 0 ||
            (own->desc.usage != d3d11::kUsageDynamic && own->desc.usage != d3d11::kUsageStaging))
            return d3d11::kInvalidArg;
        Record().contextCalls.push_back(std::string("Map ") + NameOf(resource) + " " + kMapNames[type]);
        out->data = own->bytes.data();
        // A buffer is one row, so both pitches are its whole size.
        out->rowPitch = out->depthPitch = own->desc.byteWidth;
        return d3d11::kOk;
    }
    void Unmap(d3d11::Unknown* resource, uint32_t) override
    {
        Record().contextCalls.push_back("Unmap " + NameOf(resource));
    }
    void VSSetConstantBuffers(uint32_t slot, uint32_t count, d3d11::Buffer* const* buffers) override
    {
        SetConstantBuffers("VS", slot, count, buffers);
    }
    void PSSetConstantBuffers(uint32_t slot, uint32_t count, d3d11::Buffer* const* buffers) override
    {
        SetConstantBuffers("PS", slot, count, buffers);
    }
    void GSSetConstantBuffers(uint32_t slot, uint32_t count, d3d11::Buffer* const* buffers) override
    {
        SetConstantBuffers("GS", slot, count, buffers);
    }
    void HSSetConstantBuffers(uint32_t slot, uint32_t count, d3d11::Buffer* const* buffers) override
    {
        SetConstantBuffers("HS", slot, count, buffers);
    }
    void DSSetConstantBuffers(uint32_t slot, uint32_t count, d3d11::Buffer* const* buffers) override
    {
        SetConstantBuffers("DS", slot, count, buffers);
    }
    // The number is the stage's place in m_Shaders, and a draw record uses the same order: vertex,
    // pixel, geometry, hull, domain.
    void VSSetShader(d3d11::VertexShader* shader) override { SetShader(0, "VS", shader); }
    void PSSetShader(d3d11::PixelShader* shader) override { SetShader(1, "PS", shader); }
    void GSSetShader(d3d11::GeometryShader* shader) override { SetShader(2, "GS", shader); }
    void HSSetShader(d3d11::HullShader* shader) override { SetShader(3, "HS", shader); }
    void DSSetShader(d3d11::DomainShader* shader) override { SetShader(4, "DS", shader); }
    void VSGetShader(d3d11::VertexShader** shader) override { GetShader(0, "VS", shader); }
    void PSGetShader(d3d11::PixelShader** shader) override { GetShader(1, "PS", shader); }
    void GSGetShader(d3d11::GeometryShader** shader) override { GetShader(2, "GS", shader); }
    void HSGetShader(d3d11::HullShader** shader) override { GetShader(3, "HS", shader); }
    void DSGetShader(d3d11::DomainShader** shader) override { GetShader(4, "DS", shader); }
    void VSSetShaderResources(uint32_t slot, uint32_t count, d3d11::ShaderResourceView* const* views) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            d3d11::ShaderResourceView* view = views != nullptr ? views[i] : nullptr;
            Record().contextCalls.push_back("VSSetShaderResources " + std::to_string(slot + i) + " " + NameOf(view));
            // Only slot 0 is kept, for the draw snapshot and VSGetShaderResources; views in other
            // slots are just recorded.
            if (slot + i == 0)
                m_VertexResource.Set(view);
        }
    }
    void VSGetShaderResources(uint32_t slot, uint32_t count, d3d11::ShaderResourceView** views) override
    {
        Record().contextCalls.push_back("VSGetShaderResources " + std::to_string(slot));
        // Slots other than 0 read back as null. The view in slot 0 comes with a reference for the
        // caller.
        for (uint32_t i = 0; i < count && views != nullptr; ++i)
            views[i] = slot + i == 0 ? m_VertexResource.Share<d3d11::ShaderResourceView>() : nullptr;
    }
    void IASetInputLayout(d3d11::InputLayout* layout) override
    {
        Record().contextCalls.push_back("IASetInputLayout " + NameOf(layout));
        m_Layout.Set(layout);
    }
    void IASetVertexBuffers(uint32_t slot, uint32_t count, d3d11::Buffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t at = slot + i;
            d3d11::Buffer* buffer = buffers != nullptr ? buffers[i] : nullptr;
            // Missing stride or offset arrays count as zeros, and a missing buffer array unbinds
            // each slot named.
            const uint32_t stride = strides != nullptr ? strides[i] : 0;
            const uint32_t offset = offsets != nullptr ? offsets[i] : 0;
            Record().contextCalls.push_back("IASetVertexBuffers " + std::to_string(at) + " " + NameOf(buffer) + " " +
                                            std::to_string(stride) + " " + std::to_string(offset));
            // Slots past the kept ones still show in the record but not in the draw snapshots.
            if (at < kStreamSlots)
            {
                m_Streams[at].Set(buffer);
                m_Strides[at] = stride;
                m_Offsets[at] = offset;
            }
        }
    }
    void IASetIndexBuffer(d3d11::Buffer* buffer, uint32_t format, uint32_t offset) override
    {
        Record().contextCalls.push_back("IASetIndexBuffer " + NameOf(buffer) + " " + std::to_string(format) + " " +
                                        std::to_string(offset));
        // The format and offset stay in the call record only; a draw names just the buffer.
        m_IndexBuffer.Set(buffer);
    }
    void IASetPrimitiveTopology(int32_t topology) override
    {
        Record().contextCalls.push_back("IASetPrimitiveTopology " + std::to_string(topology));
        m_Topology = topology;
    }
    void IAGetPrimitiveTopology(int32_t* topology) override
    {
        Record().contextCalls.push_back("IAGetPrimitiveTopology");
        if (topology != nullptr)
            *topology = m_Topology;
    }
    void RSSetViewports(uint32_t count, const d3d11::Viewport* viewports) override
    {
        for (uint32_t i = 0; i < count && viewports != nullptr; ++i)
        {
            const d3d11::Viewport& v = viewports[i];
            Record().contextCalls.push_back("RSSetViewports " + Number(v.topLeftX) + " " + Number(v.topLeftY) + " " +
                                            Number(v.width) + " " + Number(v.height) + " " + Number(v.minDepth) + " " +
                                            Number(v.maxDepth));
        }
    }
    void RSSetScissorRects(uint32_t count, const d3d11::Rect* rects) override
    {
        for (uint32_t i = 0; i < count && rects != nullptr; ++i)
            Record().contextCalls.push_back("RSSetScissorRects " + std::to_string(rects[i].left) + " " +
                                            std::to_string(rects[i].top) + " " + std::to_string(rects[i].right) + " " +
                                            std::to_string(rects[i].bottom));
    }
    void SOSetTargets(uint32_t count, d3d11::Buffer* const* buffers, const uint32_t* offsets) override
    {
        // Only the first target is recorded and kept. A count of 0 binds nothing and so unbinds
        // the current one.
        d3d11::Buffer* first = count > 0 && buffers != nullptr ? buffers[0] : nullptr;
        const uint32_t offset = count > 0 && offsets != nullptr ? offsets[0] : 0;
        Record().contextCalls.push_back("SOSetTargets " + NameOf(first) + " " + std::to_string(offset));
        m_StreamOutput.Set(first);
    }
    void Draw(uint32_t vertexCount, uint32_t startVertex) override
    {
        // All draw calls go through Issue, which stores the same text in the call list and in the
        // snapshot. Their numbers stand in the order of the parameters.
        Issue("Draw " + std::to_string(vertexCount) + " " + std::to_string(startVertex));
    }
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override
    {
        Issue("DrawIndexed " + std::to_string(indexCount) + " " + std::to_string(startIndex) + " " +
              std::to_string(baseVertex));
    }
    void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                       uint32_t startInstance) override
    {
        Issue("DrawInstanced " + std::to_string(vertexCount) + " " + std::to_string(instanceCount) + " " +
              std::to_string(startVertex) + " " + std::to_string(startInstance));
    }
    void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                              uint32_t startInstance) override
    {
        Issue("DrawIndexedInstanced " + std::to_string(indexCount) + " " + std::to_string(instanceCount) + " " +
              std::to_string(startIndex) + " " + std::to_string(baseVertex) + " " + std::to_string(startInstance));
    }
    void DrawInstancedIndirect(d3d11::Buffer* arguments, uint32_t offset) override
    {
        // The argument buffer is named but not read, so the record does not show the counts it
        // holds.
        Issue("DrawInstancedIndirect " + NameOf(arguments) + " " + std::to_string(offset));
    }
    void DrawIndexedInstancedIndirect(d3d11::Buffer* arguments, uint32_t offset) override
    {
        Issue("DrawIndexedInstancedIndirect " + NameOf(arguments) + " " + std::to_string(offset));
    }
    void PSSetShaderResources(uint32_t slot, uint32_t count, d3d11::ShaderResourceView* const* views) override
    {
        // The stages other than the vertex stage record their views without holding them, so these
        // bindings keep no resource alive.
        SetResources("PS", slot, count, views);
    }
    void GSSetShaderResources(uint32_t slot, uint32_t count, d3d11::ShaderResourceView* const* views) override
    {
        SetResources("GS", slot, count, views);
    }
    void HSSetShaderResources(uint32_t slot, uint32_t count, d3d11::ShaderResourceView* const* views) override
    {
        SetResources("HS", slot, count, views);
    }
    void DSSetShaderResources(uint32_t slot, uint32_t count, d3d11::ShaderResourceView* const* views) override
    {
        SetResources("DS", slot, count, views);
    }
    void CSSetShader(d3d11::ComputeShader* shader) override
    {
        // The compute shader is recorded but not held and does not appear in draw snapshots.
        Record().contextCalls.push_back("CSSetShader " + NameOf(shader));
    }
    void CSSetShaderResources(uint32_t slot, uint32_t count, d3d11::ShaderResourceView* const* views) override
    {
        SetResources("CS", slot, count, views);
    }
    void CSSetUnorderedAccessViews(uint32_t slot, uint32_t count, d3d11::UnorderedAccessView* const* views,
                                   const uint32_t* initialCounts) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            KitUav* view = views != nullptr ? static_cast<KitUav*>(views[i]) : nullptr;
            // A missing array leaves the counters alone, the same as the keep value in each entry.
            const uint32_t initial = initialCounts != nullptr ? initialCounts[i] : d3d11::kKeepUavCounter;
            Record().contextCalls.push_back(
                "CSSetUnorderedAccessViews " + std::to_string(slot + i) + " " + NameOf(view) +
                (initial == d3d11::kKeepUavCounter ? std::string(" keep") : " " + std::to_string(initial)));
            // The counter belongs to the view and not to the slot, so it survives an unbind until
            // a later call gives a new start value.
            if (view != nullptr && view->HasCounter() && initial != d3d11::kKeepUavCounter)
                view->counter = initial;
        }
    }
    void CSSetSamplers(uint32_t slot, uint32_t count, d3d11::SamplerState* const* samplers) override
    {
        for (uint32_t i = 0; i < count; ++i)
            Record().contextCalls.push_back("CSSetSamplers " + std::to_string(slot + i) + " " +
                                            NameOf(samplers != nullptr ? samplers[i] : nullptr));
    }
    void CSSetConstantBuffers(uint32_t slot, uint32_t count, d3d11::Buffer* const* buffers) override
    {
        SetConstantBuffers("CS", slot, count, buffers);
    }
    void Dispatch(uint32_t x, uint32_t y, uint32_t z) override
    {
        Record().contextCalls.push_back("Dispatch " + std::to_string(x) + " " + std::to_string(y) + " " +
                                        std::to_string(z));
    }
    void DispatchIndirect(d3d11::Buffer* arguments, uint32_t offset) override
    {
        Record().contextCalls.push_back("DispatchIndirect " + NameOf(arguments) + " " + std::to_string(offset));
    }
    // Buffers of one size, or textures of one layout, subresource by
    // subresource.
    void CopyResource(d3d11::Unknown* destination, d3d11::Unknown* source) override
    {
        // Recorded before the checks, so a copy that moves nothing looks the same here.
        // CopySubresourceRegion, by contrast, marks its refusals.
        Record().contextCalls.push_back("CopyResource " + NameOf(destination) + " " + NameOf(source));
        if (destination == nullptr || source == nullptr)
            return;
        TextureStore* toTexture = StoreOf(destination);
        const TextureStore* fromTexture = StoreOf(source);
        if (toTexture != nullptr || fromTexture != nullptr)
        {
            // A texture and a buffer do not mix, and the counts of subresources must agree so that
            // equal indices mean the same mip and element.
            if (toTexture == nullptr || fromTexture == nullptr ||
                toTexture->subresources.size() != fromTexture->subresources.size())
                return;
            // A null box at the origin takes the whole source subresource. CopyTexels tests each
            // pair, so one that does not fit is left out by itself.
            for (uint32_t i = 0; i < toTexture->subresources.size(); ++i)
                CopyTexels(*toTexture, i, 0, 0, 0, *fromTexture, i, nullptr);
            return;
        }
        KitBuffer* to = AsBuffer(destination);
        const KitBuffer* from = AsBuffer(source);
        // Only equal sizes copy, so the destination's length stays in step with its byteWidth.
        if (to != nullptr && from != nullptr && to->bytes.size() == from->bytes.size())
            to->bytes = from->bytes;
    }
    // A box outside the buffer or texture writes nothing and is recorded
    // so. Texture boxes are in texels (block formats: whole blocks).
    void UpdateSubresource(d3d11::Unknown* destination, uint32_t subresource, const d3d11::Box* box, const void* data,
                           uint32_t rowPitch, uint32_t depthPitch) override
    {
        if (TextureStore* store = StoreOf(destination))
        {
            UpdateTexture(destination, *store, subresource, box, data, rowPitch, depthPitch);
            return;
        }
        KitBuffer* to = destination != nullptr ? AsBuffer(destination) : nullptr;
        const size_t size = to != nullptr ? to->bytes.size() : 0;
        const size_t left = box != nullptr ? box->left : 0;
        // For a buffer the box counts bytes along x: left 16 and right 48 write 32 bytes at offset
        // 16. No box means the whole buffer, and the data must then be that long.
        const size_t right = box != nullptr ? box->right : size;
        const bool inside = to != nullptr && data != nullptr && subresource == 0 && left <= right && right <= size;
        Record().contextCalls.push_back("UpdateSubresource " + NameOf(destination) + " " + std::to_string(left) + " " +
                                        std::to_string(right) + (inside ? "" : " outside"));
        // An empty box passes as inside but has nothing to copy.
        if (inside && right > left)
            std::memcpy(to->bytes.data() + left, data, right - left);
    }
    void CopySubresourceRegion(d3d11::Unknown* destination, uint32_t destinationSubresource, uint32_t x, uint32_t y,
                               uint32_t z, d3d11::Unknown* source, uint32_t sourceSubresource,
                               const d3d11::Box* box) override
    {
        // Built before the copy is tried, so the refused call is recorded with the same arguments.
        // The destination's z is not part of the text.
        std::string call = "CopySubresourceRegion " + NameOf(destination) + " " +
                           std::to_string(destinationSubresource) + " " + std::to_string(x) + " " + std::to_string(y) +
                           " " + NameOf(source) + " " + std::to_string(sourceSubresource);
        if (box != nullptr)
            call += " box " + std::to_string(box->left) + " " + std::to_string(box->top) + " " +
                    std::to_string(box->right) + " " + std::to_string(box->bottom);
        TextureStore* to = StoreOf(destination);
        const TextureStore* from = StoreOf(source);
        const bool copied = to != nullptr && from != nullptr &&
                            CopyTexels(*to, destinationSubresource, x, y, z, *from, sourceSubresource, box);
        Record().contextCalls.push_back(call + (copied ? "" : " refused"));
    }
    void GenerateMips(d3d11::ShaderResourceView* view) override
    {
        Record().contextCalls.push_back("GenerateMips " + NameOf(view));
    }
    void End(d3d11::Query* query) override
    {
        Record().contextCalls.push_back("End " + NameOf(query));
        // The number of polls is taken now, so a later change of the profile does not touch a
        // query that is already waiting.
        if (KitQuery* own = static_cast<KitQuery*>(query))
            own->busyPolls = Profile().eventQueryBusyPolls;
    }
    d3d11::HResult GetData(d3d11::Query* query, void*, uint32_t, uint32_t) override
    {
        // Polls are only counted and not listed, so a waiting loop does not fill the call record.
        // Null queries count too.
        ++Record().queryPolls;
        KitQuery* own = static_cast<KitQuery*>(query);
        if (own == nullptr)
            return d3d11::kInvalidArg;
        if (own->busyPolls > 0)
        {
            // Each poll uses up one busy answer, which makes the wait depend on the number of
            // calls and not on time.
            --own->busyPolls;
            return d3d11::kStatusFalse;
        }
        return d3d11::kOk;
    }
    // The kit keeps one sample: a resolve copies it.
    void ResolveSubresource(d3d11::Unknown* destination, uint32_t destinationSubresource, d3d11::Unknown* source,
                            uint32_t sourceSubresource, uint32_t format) override
    {
        TextureStore* to = StoreOf(destination);
        const TextureStore* from = StoreOf(source);
        // With one sample stored, a resolve is a copy of the whole subresource to the origin. The
        // format is recorded but does not convert anything.
        const bool copied = to != nullptr && from != nullptr &&
                            CopyTexels(*to, destinationSubresource, 0, 0, 0, *from, sourceSubresource, nullptr);
        Record().contextCalls.push_back("ResolveSubresource " + NameOf(destination) + " " +
                                        std::to_string(destinationSubresource) + " " + NameOf(source) + " " +
                                        std::to_string(sourceSubresource) + " " + std::to_string(format) +
                                        (copied ? "" : " refused"));
    }
    void VSSetSamplers(uint32_t slot, uint32_t count, d3d11::SamplerState* const* samplers) override
    {
        SetSamplers("VS", slot, count, samplers);
    }
    void PSSetSamplers(uint32_t slot, uint32_t count, d3d11::SamplerState* const* samplers) override
    {
        SetSamplers("PS", slot, count, samplers);
    }
    void GSSetSamplers(uint32_t slot, uint32_t count, d3d11::SamplerState* const* samplers) override
    {
        SetSamplers("GS", slot, count, samplers);
    }
    void HSSetSamplers(uint32_t slot, uint32_t count, d3d11::SamplerState* const* samplers) override
    {
        SetSamplers("HS", slot, count, samplers);
    }
    void DSSetSamplers(uint32_t slot, uint32_t count, d3d11::SamplerState* const* samplers) override
    {
        SetSamplers("DS", slot, count, samplers);
    }
    void OMSetRenderTargets(uint32_t count, d3d11::RenderTargetView* const* views,
                            d3d11::DepthStencilView* depth) override
    {
        Record().contextCalls.push_back("OMSetRenderTargets" + TargetNames(count, views) + " " + NameOf(depth));
    }
    void OMSetRenderTargetsAndUnorderedAccessViews(uint32_t count, d3d11::RenderTargetView* const* views,
                                                   d3d11::DepthStencilView* depth, uint32_t uavStart, uint32_t uavCount,
                                                   d3d11::UnorderedAccessView* const* uavs, const uint32_t*) override
    {
        std::string call = "OMSetRenderTargetsAndUnorderedAccessViews" + TargetNames(count, views) + " " +
                           NameOf(depth) + " " + std::to_string(uavStart);
        for (uint32_t i = 0; i < uavCount; ++i)
            call += " " + NameOf(uavs != nullptr ? uavs[i] : nullptr);
        Record().contextCalls.push_back(call);
    }
    // Writes the colour into every pixel the view covers.
    void ClearRenderTargetView(d3d11::RenderTargetView* view, const float color[4]) override
    {
        KitTargetView* target = static_cast<KitTargetView*>(view);
        TextureStore* store = target != nullptr ? StoreOf(target->resource) : nullptr;
        uint8_t pixel[16];
        uint32_t size = 0;
        // The colour is encoded by the view's format, which may differ from the texture's. The
        // pixel sizes must agree, or the pattern would run across pixel borders.
        if (store != nullptr && color != nullptr && ColorPixel(target->desc.format, color, pixel, size) &&
            size == store->size.bytes && !store->size.block)
        {
            // An array size of all ones asks for every element of the texture; another value
            // counts from the first slice on, and 0 is taken as 1.
            const bool whole = target->desc.arraySize == 0xFFFFFFFFu;
            const uint32_t first = target->desc.firstArraySlice;
            const uint32_t count = whole ? store->elements : std::max(1u, target->desc.arraySize);
            const bool volume = dynamic_cast<KitTexture3D*>(target->resource) != nullptr;
            for (uint32_t slice = first; slice < first + count; ++slice)
            {
                // Mip 1 of element 2 in a texture with 4 mips is 1 + 2 * 4 = 9. A volume has one
                // element, so only the mip counts.
                const uint32_t index = target->desc.mipSlice + (volume ? 0u : slice) * store->mips;
                // Ends the loop when the first slice plus the count reaches past the last element.
                if (index >= store->subresources.size())
                    break;
                std::vector<uint8_t>& bytes = store->subresources[index].bytes;
                for (size_t at = 0; at + size <= bytes.size(); at += size)
                    std::memcpy(bytes.data() + at, pixel, size);
                // A volume's subresource holds all its depth slices, so the first round has
                // already cleared them.
                if (volume)
                    break;
            }
        }
        Record().contextCalls.push_back("ClearRenderTargetView " + NameOf(view) + " " + Number(color[0]) + " " +
                                        Number(color[1]) + " " + Number(color[2]) + " " + Number(color[3]));
    }
    void ClearDepthStencilView(d3d11::DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) override
    {
        Record().contextCalls.push_back("ClearDepthStencilView " + NameOf(view) + " " + std::to_string(flags) + " " +
                                        Number(depth) + " " + std::to_string(stencil));
    }
    void CopyStructureCount(d3d11::Buffer* destination, uint32_t offset, d3d11::UnorderedAccessView* source) override
    {
        Record().contextCalls.push_back("CopyStructureCount " + NameOf(destination) + " " + std::to_string(offset) +
                                        " " + NameOf(source));
        KitBuffer* to = static_cast<KitBuffer*>(destination);
        const KitUav* from = static_cast<KitUav*>(source);
        // The counter is written as 4 bytes; a place that does not fit in whole is left out.
        if (to != nullptr && from != nullptr && static_cast<size_t>(offset) + 4 <= to->bytes.size())
            std::memcpy(to->bytes.data() + offset, &from->counter, 4);
    }

private:
    // The number of vertex streams a draw snapshot can show.
    static constexpr uint32_t kStreamSlots = 8;

    static std::string Number(float value)
    {
        // "%g" gives short texts such as "1" and "0.5", with six significant digits, so values
        // closer than that look equal in the record.
        char text[32];
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
        return text;
    }
    static std::string TargetNames(uint32_t count, d3d11::RenderTargetView* const* views)
    {
        // The count comes first, so "0" without names differs from a single null target, which
        // reads "1 null".
        std::string names = " " + std::to_string(count);
        for (uint32_t i = 0; i < count; ++i)
            names += " " + NameOf(views != nullptr ? views[i] : nullptr);
        return names;
    }
    void SetSamplers(const char* stage, uint32_t slot, uint32_t count, d3d11::SamplerState* const* samplers)
    {
        for (uint32_t i = 0; i < count; ++i)
            Record().contextCalls.push_back(std::string(stage) + "SetSamplers " + std::to_string(slot + i) + " " +
                                            NameOf(samplers != nullptr ? samplers[i] : nullptr));
    }
    // The box (texels; null: the whole source) of one subresource to a point
    // of another: both sides the same unit size, the box inside the source
    // and its image inside the destination, else nothing moves (false).
    static bool CopyTexels(TextureStore& to, uint32_t toIndex, uint32_t x, uint32_t y, uint32_t z,
                           const TextureStore& from, uint32_t fromIndex, const d3d11::Box* box)
    {
        // Only the unit size is compared and not the format, so two 4-byte formats copy byte for
        // byte without a change of channel order.
        if (toIndex >= to.subresources.size() || fromIndex >= from.subresources.size() ||
            to.size.bytes != from.size.bytes || to.size.block != from.size.block)
            return false;
        const TextureStore::Subresource& source = from.subresources[fromIndex];
        TextureStore::Subresource& target = to.subresources[toIndex];
        // Held in 64 bits, so the sums with x, y and z below cannot wrap around and slip past the
        // limits.
        const uint64_t left = box != nullptr ? box->left : 0;
        const uint64_t top = box != nullptr ? box->top : 0;
        const uint64_t front = box != nullptr ? box->front : 0;
        const uint64_t right = box != nullptr ? box->right : source.width;
        const uint64_t bottom = box != nullptr ? box->bottom : source.height;
        const uint64_t back = box != nullptr ? box->back : source.depth;
        // The tests for an empty or reversed box come first; after them the differences are
        // positive, and a copy either fits as a whole or does nothing.
        if (left >= right || top >= bottom || front >= back || right > source.width || bottom > source.height ||
            back > source.depth || x + (right - left) > target.width || y + (bottom - top) > target.height ||
            z + (back - front) > target.depth)
            return false;
        const uint32_t unit = from.size.block ? 4 : 1;
        // A width of 5 texels copies (5 + 3) / 4 = 2 blocks. For pixel formats the unit is 1 and
        // the width stays as it is.
        const uint64_t columns = (right - left + unit - 1) / unit;
        const uint64_t rows = (bottom - top + unit - 1) / unit;
        // Rows are copied one by one because the pitches may differ, a padded staging side against
        // a tight one. The order in "x / unit * bytes" matters: it divides first, so x = 6 of a
        // block format starts at block 1; positions are expected to be multiples of 4.
        for (uint64_t slice = 0; slice < back - front; ++slice)
            for (uint64_t row = 0; row < rows; ++row)
                std::memcpy(target.bytes.data() + ((z + slice) * target.rows + y / unit + row) * target.rowPitch +
                                x / unit * to.size.bytes,
                            source.bytes.data() + ((front + slice) * source.rows + top / unit + row) * source.rowPitch +
                                left / unit * from.size.bytes,
                            columns * from.size.bytes);
        return true;
    }
    static void UpdateTexture(d3d11::Unknown* destination, TextureStore& store, uint32_t index, const d3d11::Box* box,
                              const void* data, uint32_t rowPitch, uint32_t depthPitch)
    {
        const bool known = index < store.subresources.size();
        // Gives an unknown index something to read its sizes from, so that the refused call is
        // recorded in the same form. "known" keeps it from being written.
        TextureStore::Subresource empty;
        TextureStore::Subresource& sub = known ? store.subresources[index] : empty;
        const uint64_t left = box != nullptr ? box->left : 0;
        const uint64_t top = box != nullptr ? box->top : 0;
        const uint64_t front = box != nullptr ? box->front : 0;
        const uint64_t right = box != nullptr ? box->right : sub.width;
        const uint64_t bottom = box != nullptr ? box->bottom : sub.height;
        const uint64_t back = box != nullptr ? box->back : sub.depth;
        const bool inside = known && data != nullptr && left < right && top < bottom && front < back &&
                            right <= sub.width && bottom <= sub.height && back <= sub.depth;
        // Recorded in both cases: a box outside the subresource, an unknown index or missing data
        // adds the word "outside".
        Record().contextCalls.push_back("UpdateSubresource " + NameOf(destination) + " " + std::to_string(index) + " " +
                                        std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) +
                                        " " + std::to_string(bottom) + (inside ? "" : " outside"));
        if (!inside)
            return;
        const uint32_t unit = store.size.block ? 4 : 1;
        const uint64_t columns = (right - left + unit - 1) / unit;
        const uint64_t rows = (bottom - top + unit - 1) / unit;
        // The caller's data starts with the box's first row and not with the texture's, so the box
        // offset is applied on the target side only.
        for (uint64_t slice = 0; slice < back - front; ++slice)
            for (uint64_t row = 0; row < rows; ++row)
                std::memcpy(sub.bytes.data() + ((front + slice) * sub.rows + top / unit + row) * sub.rowPitch +
                                left / unit * store.size.bytes,
                            static_cast<const uint8_t*>(data) + slice * depthPitch + row * rowPitch,
                            columns * store.size.bytes);
    }
    void SetResources(const char* stage, uint32_t slot, uint32_t count, d3d11::ShaderResourceView* const* views)
    {
        for (uint32_t i = 0; i < count; ++i)
            Record().contextCalls.push_back(std::string(stage) + "SetShaderResources " + std::to_string(slot + i) +
                                            " " + NameOf(views != nullptr ? views[i] : nullptr));
    }
    void SetConstantBuffers(const char* stage, uint32_t slot, uint32_t count, d3d11::Buffer* const* buffers)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            d3d11::Buffer* buffer = buffers != nullptr ? buffers[i] : nullptr;
            Record().contextCalls.push_back(std::string(stage) + "SetConstantBuffers " + std::to_string(slot + i) +
                                            " " + NameOf(buffer));
            // Only the vertex and pixel stages have kept slots; the letter of the stage name picks
            // the row. The others are recorded without being held.
            const int kind = stage[0] == 'V' ? 0 : stage[0] == 'P' ? 1 : -1;
            if (kind >= 0 && slot + i < 16)
                m_ConstantBuffers[kind][slot + i].Set(buffer);
        }
    }
    template<class Interface>
    void SetShader(int stage, const char* prefix, Interface* shader)
    {
        Record().contextCalls.push_back(std::string(prefix) + "SetShader " + NameOf(shader));
        // The slot now holds its own reference, so the shader outlives the caller's release for as
        // long as it is bound.
        m_Shaders[stage].Set(shader);
    }
    template<class Interface>
    void GetShader(int stage, const char* prefix, Interface** shader)
    {
        Record().contextCalls.push_back(std::string(prefix) + "GetShader");
        if (shader != nullptr)
            *shader = m_Shaders[stage].Share<Interface>();
    }
    void Issue(const std::string& call)
    {
        Record().contextCalls.push_back(call);
        DrawRecord draw;
        draw.call = call;
        // Names are stored and not pointers, so the snapshot still reads well after the objects
        // are gone or bound elsewhere.
        for (int stage = 0; stage < 5; ++stage)
            draw.shaders[stage] = NameOf(m_Shaders[stage].Get());
        draw.layout = NameOf(m_Layout.Get());
        draw.streamOutput = NameOf(m_StreamOutput.Get());
        draw.topology = m_Topology;
        // The list runs to the highest bound slot, so gaps stay visible: with slots 0 and 2 bound
        // it has three entries, the middle one starting with "null". Without any stream it is
        // empty.
        uint32_t last = 0;
        for (uint32_t slot = 0; slot < kStreamSlots; ++slot)
            if (m_Streams[slot].Get() != nullptr)
                last = slot + 1;
        for (uint32_t slot = 0; slot < last; ++slot)
            draw.streams.push_back(NameOf(m_Streams[slot].Get()) + "/" + std::to_string(m_Strides[slot]) + "/" +
                                   std::to_string(m_Offsets[slot]));
        draw.indexBuffer = NameOf(m_IndexBuffer.Get());
        draw.vertexResource = NameOf(m_VertexResource.Get());
        for (int kind = 0; kind < 2; ++kind)
            for (uint32_t slot = 0; slot < 16; ++slot)
                if (m_ConstantBuffers[kind][slot].Get() != nullptr)
                    draw.constantBufferHashes[std::string(kind == 0 ? "VS" : "PS") + std::to_string(slot)] =
                        HashBytes(static_cast<KitBuffer*>(m_ConstantBuffers[kind][slot].Get())->bytes);
        Record().draws.push_back(draw);
    }

    // One slot for each graphics stage, in the order the SetShader calls number them.
    Held m_Shaders[5];
    Held m_Layout;
    Held m_Streams[kStreamSlots];
    uint32_t m_Strides[kStreamSlots] = {};
    uint32_t m_Offsets[kStreamSlots] = {};
    Held m_IndexBuffer;
    Held m_StreamOutput;
    Held m_VertexResource;
    Held m_DepthStencil;
    uint32_t m_StencilRef = 0;
    // Row 0 is the vertex stage and row 1 the pixel stage, with 16 slots each.
    Held m_ConstantBuffers[2][16];
    int32_t m_Topology = 0;

protected:
    void* Find(const d3d11::InterfaceId& id) override
    {
        return id == d3d11::kIidDeviceContext ? static_cast<d3d11::DeviceContext*>(this) : nullptr;
    }

public:
    d3d11::HResult QueryInterface(const d3d11::InterfaceId& id, void** out) override
    {
        const DeviceProfile& profile = Profile();
        // The later interfaces answer only when the profile has them, so a caller's fallback for
        // an older runtime can be exercised. Without them the base class decides.
        if (out != nullptr && ((id == d3d11::kIidDeviceContext1 && profile.hasContext1) ||
                               (id == d3d11::kIidDeviceContext2 && profile.hasContext2)))
        {
            *out = id == d3d11::kIidDeviceContext1
                       ? static_cast<d3d11::Unknown*>(new Facet<d3d11::DeviceContext1>("DeviceContext1", id, this))
                       : static_cast<d3d11::Unknown*>(new KitContext2(this));
            return d3d11::kOk;
        }
        return Object::QueryInterface(id, out);
    }
};

class KitDxgiDevice : public dxgi::Object<d3d11::DxgiDevice>
{
public:
    KitDxgiDevice(d3d11::Unknown* owner, d3d11::DxgiAdapter* adapter)
        : Object("DxgiDevice"), m_Owner(owner), m_Adapter(adapter)
    {
        m_Owner->AddRef();
        // Both references are held for the object's life, so the device and the adapter outlive it
        // even when the caller has dropped the device.
        m_Adapter->AddRef();
    }
    d3d11::HResult GetAdapter(d3d11::DxgiAdapter** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        m_Adapter->AddRef();
        *out = m_Adapter;
        return d3d11::kOk;
    }
    d3d11::HResult SetGPUThreadPriority(int32_t priority) override
    {
        // Priorities outside -7 to 7 are refused and the last accepted one stays. The value is
        // shared by the process and not kept by device.
        if (priority < -7 || priority > 7)
            return d3d11::kInvalidArg;
        g_GPUThreadPriority = priority;
        return d3d11::kOk;
    }

protected:
    ~KitDxgiDevice() override
    {
        m_Adapter->Release();
        m_Owner->Release();
    }
    void* Find(const d3d11::InterfaceId& id) override
    {
        return id == d3d11::kIidDxgiDevice ? static_cast<d3d11::DxgiDevice*>(this) : nullptr;
    }

private:
    d3d11::Unknown* m_Owner;
    d3d11::DxgiAdapter* m_Adapter;
};

class KitDevice : public dxgi::Object<d3d11::Device>
{
public:
    // Holds the adapter it was made on (WARP and the default adapter: a
    // factory's adapter 0, or an adapter without description).
    KitDevice(int32_t level, d3d11::DxgiAdapter* adapter) : Object("Device"), m_Level(level), m_Adapter(adapter)
    {
        // CreateDevice may drop its own reference right after this, so the device needs one.
        m_Adapter->AddRef();
    }
    int32_t GetFeatureLevel() override { return m_Level; }
    d3d11::HResult CheckFormatSupport(uint32_t format, uint32_t* support) override
    {
        if (support == nullptr)
            return d3d11::kInvalidArg;
        // A format the profile does not list is an error with support 0, whereas a listed one
        // succeeds even if its flags are 0.
        auto it = Profile().formatSupport.find(format);
        *support = it == Profile().formatSupport.end() ? 0 : it->second;
        return it == Profile().formatSupport.end() ? d3d11::kInvalidArg : d3d11::kOk;
    }
    d3d11::HResult CheckMultisampleQualityLevels(uint32_t format, uint32_t samples, uint32_t* levels) override
    {
        if (levels == nullptr)
            return d3d11::kInvalidArg;
        // Format and sample count share one key: format 28 with 4 samples is 28 * 256 + 4 = 7172.
        // A pair that is not listed succeeds with 0 levels, which means it is not supported.
        auto it = Profile().qualityLevels.find(format << 8 | samples);
        *levels = it == Profile().qualityLevels.end() ? 0 : it->second;
        return d3d11::kOk;
    }
    d3d11::HResult CheckFeatureSupport(int32_t feature, void* data, uint32_t size) override
    {
        // The size must match the structure exactly, since the write goes through an untyped
        // pointer. Features not handled here are refused.
        if (feature == d3d11::kFeatureD3D11Options && data != nullptr && size == sizeof(d3d11::FeatureDataOptions))
        {
            static_cast<d3d11::FeatureDataOptions*>(data)->outputMergerLogicOp = Profile().outputMergerLogicOp ? 1 : 0;
            return d3d11::kOk;
        }
        if (feature == d3d11::kFeatureD3D11Options1 && data != nullptr && size == sizeof(d3d11::FeatureDataOptions1))
        {
            static_cast<d3d11::FeatureDataOptions1*>(data)->tiledResourcesTier = Profile().tiledResourcesTier;
            return d3d11::kOk;
        }
        return d3d11::kInvalidArg;
    }
    d3d11::HResult CreateQuery(const d3d11::QueryDesc* desc, d3d11::Query** out) override
    {
        if (desc == nullptr || out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        // Lets the profile act as a device on which no query can be made. The kind of query in the
        // description is not kept.
        if (!Profile().queriesCreate)
            return d3d11::kFail;
        *out = new KitQuery();
        return d3d11::kOk;
    }
    d3d11::HResult CreateBlendState(const d3d11::BlendDesc* desc, d3d11::BlendState** out) override
    {
        return CreateBlend(desc, out, false);
    }
    d3d11::HResult CreateDepthStencilState(const d3d11::DepthStencilDesc* desc, d3d11::DepthStencilState** out) override
    {
        if (desc == nullptr)
            return d3d11::kInvalidArg;
        // Equal descriptions make separate objects and separate entries, so the record also shows
        // states that were made twice.
        Record().depthStencilStates.push_back(*desc);
        return MakeState("DepthStencilState", out);
    }
    d3d11::HResult CreateRasterizerState(const d3d11::RasterizerDesc* desc, d3d11::RasterizerState** out) override
    {
        if (desc == nullptr)
            return d3d11::kInvalidArg;
        Record().rasterizerStates.push_back(*desc);
        return MakeState("RasterizerState", out);
    }
    d3d11::HResult CreateSamplerState(const d3d11::SamplerDesc* desc, d3d11::SamplerState** out) override
    {
        if (desc == nullptr)
            return d3d11::kInvalidArg;
        Record().samplerStates.push_back(*desc);
        return MakeState("SamplerState", out);
    }
    d3d11::HResult CreateVertexShader(const void* code, size_t size, void*, d3d11::VertexShader** out) override
    {
        return MakeShader("VertexShader", code, size, out);
    }
    d3d11::HResult CreatePixelShader(const void* code, size_t size, void*, d3d11::PixelShader** out) override
    {
        return MakeShader("PixelShader", code, size, out);
    }
    d3d11::HResult CreateGeometryShader(const void* code, size_t size, void*, d3d11::GeometryShader** out) override
    {
        return MakeShader("GeometryShader", code, size, out);
    }
    d3d11::HResult CreateHullShader(const void* code, size_t size, void*, d3d11::HullShader** out) override
    {
        return MakeShader("HullShader", code, size, out);
    }
    d3d11::HResult CreateDomainShader(const void* code, size_t size, void*, d3d11::DomainShader** out) override
    {
        return MakeShader("DomainShader", code, size, out);
    }
    d3d11::HResult CreateBuffer(const d3d11::BufferDesc* desc, const d3d11::SubresourceData* initial,
                                d3d11::Buffer** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        // Constant buffers must be a multiple of 16 bytes: 20 is refused, 32 is accepted.
        if (desc == nullptr || desc->byteWidth == 0 ||
            ((desc->bindFlags & d3d11::kBindConstantBuffer) != 0 && desc->byteWidth % 16 != 0))
            return d3d11::kInvalidArg;
        // One shared bit is enough to fail, so the profile can make a whole kind of buffer run out
        // of memory. Such a buffer leaves no record.
        if ((desc->bindFlags & Profile().failBufferBindFlags) != 0)
            return d3d11::kOutOfMemory;
        Record().buffers.push_back(*desc);
        KitBuffer* buffer = new KitBuffer(*desc);
        // The caller's memory must hold byteWidth bytes; without it the buffer stays zero.
        if (initial != nullptr && initial->sysMem != nullptr)
            std::memcpy(buffer->bytes.data(), initial->sysMem, desc->byteWidth);
        *out = buffer;
        return d3d11::kOk;
    }
    d3d11::HResult CreateInputLayout(const d3d11::InputElementDesc* elements, uint32_t count, const void* signature,
                                     size_t size, d3d11::InputLayout** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        // The layout is checked against the shader's inputs here, as a mismatch has to show when
        // the layout is made and not at the draw.
        if (elements == nullptr || !SignatureSatisfied(elements, count, static_cast<const uint8_t*>(signature), size))
            return d3d11::kInvalidArg;
        Record().inputLayouts.push_back(std::vector<d3d11::InputElementDesc>(elements, elements + count));
        return MakeState("InputLayout", out);
    }
    d3d11::HResult CreateGeometryShaderWithStreamOutput(const void* code, size_t size,
                                                        const d3d11::SoDeclarationEntry* entries, uint32_t entryCount,
                                                        const uint32_t* strides, uint32_t strideCount,
                                                        uint32_t rasterizedStream, void*,
                                                        d3d11::GeometryShader** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        // These arguments are tested ahead of the bytecode, so a call refused here does not add to
        // shaderSizes. Output has already been set to null.
        if (entries == nullptr || entryCount == 0 || strides == nullptr || strideCount == 0)
            return d3d11::kInvalidArg;
        const d3d11::HResult result = MakeShader("GeometryShader", code, size, out);
        if (!d3d11::Succeeded(result))
            return result;
        StateRecord::StreamOutputShader shader;
        for (uint32_t i = 0; i < entryCount; ++i)
        {
            // The names are copied as text because the entries hold only pointers to the caller's
            // strings, which need not outlive the call. Both lists keep the same order.
            shader.semantics.push_back(entries[i].semanticName != nullptr ? entries[i].semanticName : "");
            shader.entries.push_back(entries[i]);
        }
        shader.strides.assign(strides, strides + strideCount);
        shader.rasterizedStream = rasterizedStream;
        Record().streamOutputShaders.push_back(shader);
        return result;
    }
    d3d11::HResult CreateShaderResourceView(d3d11::Unknown* resource, const d3d11::ShaderResourceViewDesc* desc,
                                            d3d11::ShaderResourceView** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        if (resource == nullptr || desc == nullptr)
            return d3d11::kInvalidArg;
        // A resource made without the shader flag, or one that is not of the kit, cannot be read
        // by a shader and gets no view.
        if ((BindFlagsOf(resource) & d3d11::kBindShaderResource) == 0)
            return d3d11::kInvalidArg;
        Record().views.push_back(*desc);
        *out = new KitView(resource);
        return d3d11::kOk;
    }
    d3d11::HResult CreateUnorderedAccessView(d3d11::Unknown* resource, const d3d11::UnorderedAccessViewDesc* desc,
                                             d3d11::UnorderedAccessView** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        // Needs feature level 11.0 at least, besides a resource made for unordered access.
        if (resource == nullptr || desc == nullptr || m_Level < d3d11::kFeatureLevel11_0 ||
            (BindFlagsOf(resource) & d3d11::kBindUnorderedAccess) == 0)
            return d3d11::kInvalidArg;
        Record().unorderedAccessViews.push_back(*desc);
        *out = new KitUav(resource, *desc);
        return d3d11::kOk;
    }
    // Multisampled textures need quality levels for their format and count;
    // tiled ones a tier. The texture takes its initial data.
    d3d11::HResult CreateTexture2D(const d3d11::Texture2DDesc* desc, const d3d11::SubresourceData* initial,
                                   d3d11::Texture2D** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        if (desc == nullptr || desc->sampleCount == 0)
            return d3d11::kInvalidArg;
        // One sample needs no entry in the profile; more samples need a positive number of levels
        // under the same key as in CheckMultisampleQualityLevels.
        if (desc->sampleCount > 1)
        {
            auto it = Profile().qualityLevels.find(desc->format << 8 | desc->sampleCount);
            if (it == Profile().qualityLevels.end() || it->second == 0)
                return d3d11::kInvalidArg;
        }
        if ((desc->miscFlags & d3d11::kMiscTiled) != 0 && Profile().tiledResourcesTier == 0)
            return d3d11::kInvalidArg;
        KitTexture2D* texture = new KitTexture2D(*desc);
        // The store gets a depth of 1 and the array size as its elements. On failure the Release
        // destroys the texture, as nobody else holds it yet.
        if (!texture->store.Init(desc->width, desc->height, 1, desc->mipLevels, desc->arraySize))
        {
            texture->Release();
            return d3d11::kInvalidArg;
        }
        // The initial data needs one entry for each subresource, ordered by mip within element: 2
        // elements of 3 mips read 6 entries. The slice pitch is 0, as there is one slice.
        for (uint32_t i = 0; initial != nullptr && i < texture->store.subresources.size(); ++i)
            texture->store.Write(i, initial[i].sysMem, initial[i].sysMemPitch, 0);
        Record().textures.push_back(*desc);
        *out = texture;
        return d3d11::kOk;
    }
    d3d11::HResult CreateTexture3D(const d3d11::Texture3DDesc* desc, const d3d11::SubresourceData* initial,
                                   d3d11::Texture3D** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        // Below level 10.0 a volume texture has one mip.
        if (desc == nullptr || (m_Level < d3d11::kFeatureLevel10_0 && desc->mipLevels > 1))
            return d3d11::kInvalidArg;
        KitTexture3D* texture = new KitTexture3D(*desc);
        // A volume has one element, so its initial data has one entry for each mip, with the pitch
        // between slices used as well.
        if (!texture->store.Init(desc->width, desc->height, desc->depth, desc->mipLevels, 1))
        {
            texture->Release();
            return d3d11::kInvalidArg;
        }
        for (uint32_t i = 0; initial != nullptr && i < texture->store.subresources.size(); ++i)
            texture->store.Write(i, initial[i].sysMem, initial[i].sysMemPitch, initial[i].sysMemSlicePitch);
        Record().textures3D.push_back(*desc);
        *out = texture;
        return d3d11::kOk;
    }
    d3d11::HResult CreateRenderTargetView(d3d11::Unknown* resource, const d3d11::RenderTargetViewDesc* desc,
                                          d3d11::RenderTargetView** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        if (resource == nullptr || desc == nullptr || (BindFlagsOf(resource) & d3d11::kBindRenderTarget) == 0)
            return d3d11::kInvalidArg;
        // The description is stored twice: in the record for later inspection and in the view,
        // where ClearRenderTargetView reads its format, mip and slices.
        Record().renderTargetViews.push_back(*desc);
        *out = new KitTargetView(resource, *desc);
        return d3d11::kOk;
    }
    d3d11::HResult CreateDepthStencilView(d3d11::Unknown* resource, const d3d11::DepthStencilViewDesc* desc,
                                          d3d11::DepthStencilView** out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = nullptr;
        if (resource == nullptr || desc == nullptr || (BindFlagsOf(resource) & d3d11::kBindDepthStencil) == 0)
            return d3d11::kInvalidArg;
        Record().depthStencilViews.push_back(*desc);
        *out = new KitResourceView<d3d11::DepthStencilView>("DepthStencilView", resource);
        return d3d11::kOk;
    }
    d3d11::HResult CreateComputeShader(const void* code, size_t size, void*, d3d11::ComputeShader** out) override
    {
        // Below level 11.0 no compute shader is made. The output is cleared here because
        // MakeShader, which does it otherwise, is not reached.
        if (m_Level < d3d11::kFeatureLevel11_0)
        {
            if (out != nullptr)
                *out = nullptr;
            return d3d11::kInvalidArg;
        }
        return MakeShader("ComputeShader", code, size, out);
    }
    d3d11::HResult QueryInterface(const d3d11::InterfaceId& id, void** out) override
    {
        const DeviceProfile& profile = Profile();
        if (out == nullptr)
            return d3d11::kInvalidArg;
        // Always available. The new object holds this device, so the device lives until that
        // object is released too.
        if (id == d3d11::kIidDxgiDevice)
        {
            *out = static_cast<d3d11::DxgiDevice*>(new KitDxgiDevice(this, m_Adapter));
            return d3d11::kOk;
        }
        // Optional interfaces follow the profile, so a caller that asks for them must be ready for
        // a refusal.
        if ((id == d3d11::kIidDevice1 && profile.hasDevice1) || (id == d3d11::kIidDevice2 && profile.hasDevice2) ||
            (id == d3d11::kIidDxgiDevice3 && profile.hasDxgiDevice3))
        {
            if (id == d3d11::kIidDevice1)
                *out = static_cast<d3d11::Unknown*>(new KitDevice1(this));
            else if (id == d3d11::kIidDevice2)
                *out = static_cast<d3d11::Unknown*>(new KitDevice2(this));
            else
                *out = static_cast<d3d11::Unknown*>(new Facet<d3d11::DxgiDevice3>("DxgiDevice3", id, this));
            return d3d11::kOk;
        }
        return Object::QueryInterface(id, out);
    }

protected:
    ~KitDevice() override { m_Adapter->Release(); }
    void* Find(const d3d11::InterfaceId& id) override
    {
        return id == d3d11::kIidDevice ? static_cast<d3d11::Device*>(this) : nullptr;
    }

private:
    // The level CreateDevice chose or was told to report. It decides on unordered access views,
    // compute shaders and the mips of volumes.
    int32_t m_Level;
    d3d11::DxgiAdapter* m_Adapter;
};

// A swap chain whose buffers are the kit's textures (render target and,
// as asked, shader input); buffer 0 is the one drawn into. Resizing
// refuses while a buffer is held outside, as the system does.
class KitSwapChain : public dxgi::Object<d3d11::DxgiSwapChain1>
{
public:
    // The buffers are not made here, since a constructor cannot report a failure; MakeSwapChain
    // calls MakeBuffers next.
    KitSwapChain(d3d11::Device* device, const dxgi::SwapChainRequest& request)
        : Object("SwapChain"), m_Device(device), m_Request(request)
    {
        m_Device->AddRef();
    }
    bool MakeBuffers()
    {
        // The old buffers go first, so the call serves creation and resizing alike. After a
        // failure part way, the buffers made so far stay in the list and go with the next call or
        // the destructor.
        ReleaseBuffers();
        // A count of 0 still makes one buffer, as GetBuffer and Present work on buffer 0.
        for (uint32_t i = 0; i < std::max(1u, m_Request.bufferCount); ++i)
        {
            d3d11::Texture2DDesc desc;
            desc.width = m_Request.width;
            desc.height = m_Request.height;
            desc.arraySize = m_Request.stereo ? 2 : 1;
            desc.format = m_Request.format;
            desc.bindFlags =
                d3d11::kBindRenderTarget |
                ((m_Request.bufferUsage & d3d11::kDxgiUsageShaderInput) != 0 ? d3d11::kBindShaderResource : 0u);
            d3d11::Texture2D* buffer = nullptr;
            // The device makes them like other textures, so they pass the same checks and appear
            // among the recorded textures.
            if (!d3d11::Succeeded(m_Device->CreateTexture2D(&desc, nullptr, &buffer)))
                return false;
            m_Buffers.push_back(buffer);
        }
        return true;
    }
    d3d11::HResult GetBuffer(uint32_t index, const d3d11::InterfaceId& id, void** out) override
    {
        if (out == nullptr || index >= m_Buffers.size())
            return d3d11::kInvalidArg;
        // The query gives the caller a reference, which blocks ResizeBuffers until it is released.
        return m_Buffers[index]->QueryInterface(id, out);
    }
    d3d11::HResult Present(uint32_t syncInterval, uint32_t flags) override
    {
        Record().contextCalls.push_back("Present " + std::to_string(syncInterval) + " " + std::to_string(flags));
        ++Record().presents;
        // The buffers do not change places, so the next frame is drawn into buffer 0 again and its
        // contents stay after the call.
        PutIntoWindow();
        return d3d11::kOk;
    }
    d3d11::HResult ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, uint32_t format, uint32_t) override
    {
        Record().contextCalls.push_back("ResizeBuffers " + std::to_string(count) + " " + std::to_string(width) + " " +
                                        std::to_string(height) + " " + std::to_string(format));
        // Release returns the count that is left, so adding and dropping a reference reads it. The
        // chain's own makes 1; more means that a view, a binding or the caller still holds the
        // buffer. All buffers are tested before the request changes.
        for (d3d11::Texture2D* buffer : m_Buffers)
        {
            buffer->AddRef();
            if (buffer->Release() > 1)
                return d3d11::kDxgiInvalidCall;
        }
        // A zero keeps the present value. Later calls and GetDesc see the updated request.
        m_Request.bufferCount = count == 0 ? m_Request.bufferCount : count;
        m_Request.width = width == 0 ? m_Request.width : width;
        m_Request.height = height == 0 ? m_Request.height : height;
        m_Request.format = format == 0 ? m_Request.format : format;
        return MakeBuffers() ? d3d11::kOk : d3d11::kInvalidArg;
    }
    d3d11::HResult ResizeTarget(const d3d11::SwapChainModeDesc* mode) override
    {
        if (mode == nullptr)
            return d3d11::kInvalidArg;
        // The window itself is not resized; only the wish is recorded.
        Record().contextCalls.push_back("ResizeTarget " + std::to_string(mode->width) + " " +
                                        std::to_string(mode->height) + " " + std::to_string(mode->refreshNumerator));
        return d3d11::kOk;
    }
    d3d11::HResult SetFullscreenState(bool fullscreen, d3d11::DxgiOutput*) override
    {
        Record().contextCalls.push_back(std::string("SetFullscreenState ") + (fullscreen ? "1" : "0"));
        // Only remembered, for GetFullscreenState and GetDesc; the output asked for is not kept,
        // so it always reads back as null.
        m_Fullscreen = fullscreen;
        return d3d11::kOk;
    }
    d3d11::HResult GetFullscreenState(bool* fullscreen, d3d11::DxgiOutput** output) override
    {
        if (fullscreen != nullptr)
            *fullscreen = m_Fullscreen;
        if (output != nullptr)
            *output = nullptr;
        return d3d11::kOk;
    }
    d3d11::HResult GetDesc(d3d11::SwapChainDesc* out) override
    {
        if (out == nullptr)
            return d3d11::kInvalidArg;
        *out = d3d11::SwapChainDesc();
        // The request carries every later resize, so the answer gives the current size and not the
        // one at creation.
        out->mode.width = m_Request.width;
        out->mode.height = m_Request.height;
        out->mode.format = m_Request.format;
        out->bufferUsage = m_Request.bufferUsage;
        out->bufferCount = m_Request.bufferCount;
        out->window = m_Request.window;
        out->windowed = !m_Fullscreen;
        out->swapEffect = m_Request.swapEffect;
        out->flags = m_Request.flags;
        return d3d11::kOk;
    }

protected:
    ~KitSwapChain() override
    {
        // The buffers go before the device that made them.
        ReleaseBuffers();
        m_Device->Release();
    }
    void* Find(const d3d11::InterfaceId& id) override
    {
        return id == d3d11::kIidDxgiSwapChain ? static_cast<d3d11::DxgiSwapChain*>(this) : nullptr;
    }

private:
    // Buffer 0 (8-bit RGBA or BGRA) into the X window the window system
    // shows for the swap chain's window, when there is one.
    void PutIntoWindow()
    {
        void* display = nullptr;
        uint64_t window = 0;
        // Without a native X window there is nothing to show, and Present still succeeds.
        if (m_Buffers.empty() || !win32::GetNativeXWindow(m_Request.window, &display, &window) || display == nullptr)
            return;
        const TextureStore* store = StoreOf(m_Buffers[0]);
        // Only 4-byte pixels can be shown; other formats leave the window as it is.
        if (store == nullptr || store->size.bytes != 4 || store->subresources.empty())
            return;
        const TextureStore::Subresource& pixels = store->subresources[0];
        // Tells the X side which byte order the pixels have; the pixels are passed on unchanged,
        // with their row pitch.
        const bool bgra = store->format >= 87 && store->format <= 93;
        PutPixelsIntoXWindow(display, window, pixels.bytes.data(), pixels.width, pixels.height, pixels.rowPitch, bgra);
    }
    void ReleaseBuffers()
    {
        for (d3d11::Texture2D* buffer : m_Buffers)
            buffer->Release();
        m_Buffers.clear();
    }

    d3d11::Device* m_Device;
    dxgi::SwapChainRequest m_Request;
    std::vector<d3d11::Texture2D*> m_Buffers;
    bool m_Fullscreen = false;
};

d3d11::HResult MakeSwapChain(d3d11::Unknown* device, const dxgi::SwapChainRequest& request, d3d11::DxgiSwapChain** out)
{
    void* found = nullptr;
    // The caller may pass another interface of the device, so the device itself is asked for. The
    // query adds a reference, which is dropped again once the chain has taken its own.
    if (out == nullptr || !d3d11::Succeeded(device->QueryInterface(d3d11::kIidDevice, &found)) || found == nullptr)
        return d3d11::kInvalidArg;
    d3d11::Device* owner = static_cast<d3d11::Device*>(found);
    KitSwapChain* chain = new KitSwapChain(owner, request);
    owner->Release();
    // A chain without an area is refused. Releasing the chain runs its destructor, which gives
    // back the buffers made so far and the device.
    if (request.width == 0 || request.height == 0 || !chain->MakeBuffers())
    {
        chain->Release();
        *out = nullptr;
        return d3d11::kInvalidArg;
    }
    Record().swapChains.push_back(request);
    *out = chain;
    return d3d11::kOk;
}

// Compares for equality, so a level is accepted only when it is listed itself; a higher one in the
// list does not cover it.
bool Listed(const std::vector<int32_t>& accepted, int32_t level)
{
    for (int32_t value : accepted)
    {
        if (value == level)
            return true;
    }
    return false;
}
} // namespace

void SetDeviceProfile(const DeviceProfile& profile)
{
    // The export switches are read by RegisterD3D11KitModules, so changing them takes a new
    // registration to show.
    Profile() = profile;
    dxgi::SetFactoryProfile(&profile.factory);
}

void ResetDeviceProfile()
{
    Profile() = DeviceProfile();
    // Null takes the factory's profile away at the same time, so the two sides are reset together.
    dxgi::SetFactoryProfile(nullptr);
}

const std::vector<CreateDeviceCall>& GetCreateDeviceCalls()
{
    // The live list: it grows with later calls and is emptied by ClearCreateDeviceCalls, so a
    // caller that needs the old entries has to copy them.
    return Calls();
}

void ClearCreateDeviceCalls()
{
    // Also resets the clear, flush and priority values, which are not part of the state record.
    Calls().clear();
    g_ClearStates = 0;
    g_Flushes = 0;
    g_GPUThreadPriority = 0;
}

int32_t GetGPUThreadPriority()
{
    return g_GPUThreadPriority;
}

const StateRecord& GetStateRecord()
{
    return Record();
}

void ClearStateRecord()
{
    // Empties the lists of calls, draws and descriptions. Objects and bindings stay, so the next
    // draw still shows what was bound before.
    Record() = StateRecord();
}

const std::vector<uint8_t>* GetBufferBytes(d3d11::Buffer* buffer)
{
    // The buffer must be one of the kit's, as the cast is not checked. The pointer is valid for as
    // long as the buffer lives.
    return buffer == nullptr ? nullptr : &static_cast<KitBuffer*>(buffer)->bytes;
}

std::vector<uint8_t>* GetMutableBufferBytes(d3d11::Buffer* buffer)
{
    // Contents may be changed freely, but the length has to stay, because Map and the buffer's
    // description go by byteWidth.
    return buffer == nullptr ? nullptr : &static_cast<KitBuffer*>(buffer)->bytes;
}

const std::vector<uint8_t>* GetTextureBytes(d3d11::Unknown* texture, uint32_t subresource, uint32_t* rowPitch)
{
    const TextureStore* store = StoreOf(texture);
    if (store == nullptr || subresource >= store->subresources.size())
        return nullptr;
    // Rows lie rowPitch bytes apart, which for staging textures can be more than the texels of a
    // row take up.
    if (rowPitch != nullptr)
        *rowPitch = store->subresources[subresource].rowPitch;
    return &store->subresources[subresource].bytes;
}

int64_t GetTileMapping(d3d11::Unknown* texture, uint32_t x, uint32_t y, uint32_t subresource)
{
    const TextureStore* store = StoreOf(texture);
    if (store == nullptr)
        return -1;
    auto found = store->tiles.find({x, y, subresource});
    // Returns the tile UpdateTiles would write to; -1 means unmapped, and so does an object that
    // is not a texture.
    return found != store->tiles.end() ? found->second : store->wholeTile;
}

uint32_t GetUavCounter(d3d11::UnorderedAccessView* view)
{
    return view == nullptr ? 0 : static_cast<KitUav*>(view)->counter;
}

std::string GetDebugName(d3d11::Unknown* object)
{
    // Every object of the kit is an Object of one of the interfaces; the
    // name is private data, read back through the interface's own call.
    if (object == nullptr)
        return std::string();
    char name[256] = {};
    // One byte is held back, so the zeroed array stays terminated whatever the call writes. The
    // call puts the real length into "size", from which the string is made.
    uint32_t size = sizeof(name) - 1;
    if (!d3d11::Succeeded(object->GetPrivateData(d3d11::kDebugObjectName, &size, name)))
        return std::string();
    return std::string(name, size);
}

int32_t GetClearStateCount()
{
    return g_ClearStates;
}

int32_t GetFlushCount()
{
    return g_Flushes;
}

d3d11::HResult CreateDevice(d3d11::DxgiAdapter* adapter, int32_t driverType, void*, uint32_t flags,
                            const int32_t* levels, uint32_t levelCount, uint32_t sdkVersion, d3d11::Device** device,
                            int32_t* level, d3d11::DeviceContext** context)
{
    const DeviceProfile& profile = Profile();
    // The arguments are noted before the checks, so a refused call shows in the list with what was
    // asked.
    CreateDeviceCall call{adapter != nullptr, driverType, flags, {}, sdkVersion, d3d11::kOk};
    if (levels != nullptr)
        call.levels.assign(levels, levels + levelCount);
    // Both outputs are null unless the call succeeds.
    if (device != nullptr)
        *device = nullptr;
    if (context != nullptr)
        *context = nullptr;

    d3d11::HResult result = d3d11::kOk;
    int32_t chosen = 0;
    // An adapter goes only with the unknown driver type, and the other types only without one. The
    // kit has no default list of levels, so an empty one is refused.
    if (sdkVersion != d3d11::kSdkVersion || (adapter != nullptr) != (driverType == d3d11::kDriverTypeUnknown) ||
        call.levels.empty())
        result = d3d11::kInvalidArg;
    else if (profile.runtime110 && Listed(call.levels, d3d11::kFeatureLevel11_1))
        result = d3d11::kInvalidArg;
    else if (profile.createFailures.count(driverType) != 0)
        result = profile.createFailures.at(driverType);
    else
    {
        const std::vector<int32_t>& accepted =
            driverType == d3d11::kDriverTypeWarp ? profile.warpLevels : profile.hardwareLevels;
        // The caller's order decides: asked for 11.0 then 10.0 with only 10.0 accepted, the result
        // is 10.0. The order of the accepted list does not matter.
        for (int32_t value : call.levels)
        {
            if (Listed(accepted, value))
            {
                chosen = value;
                break;
            }
        }
        // 0 is not a feature level, so it can mean that none matched. With a match, the profile
        // may report another level than the chosen one.
        if (chosen == 0)
            result = d3d11::kFail;
        else if (profile.reportedLevel != 0)
            chosen = profile.reportedLevel;
    }
    if (d3d11::Succeeded(result))
    {
        d3d11::DxgiAdapter* on = adapter;
        dxgi::Adapter* made = nullptr;
        if (on == nullptr)
        {
            // WARP and the default adapter need an object for the device to hold; the argument
            // tells the two apart.
            made = new dxgi::Adapter(driverType == d3d11::kDriverTypeWarp ? 0xFFFFFFFFu : 0u);
            on = made;
        }
        if (device != nullptr)
            *device = new KitDevice(chosen, on);
        // The device has its own reference by now. If the caller asked for no device, this
        // destroys the adapter again.
        if (made != nullptr)
            made->Release();
        // Each part is made only if asked for, so passing null for the device and context just
        // tests for support. The two hold no references to each other.
        if (context != nullptr)
            *context = new KitContext();
        if (level != nullptr)
            *level = chosen;
    }
    call.result = result;
    Calls().push_back(call);
    return result;
}

void RegisterD3D11KitModules()
{
    // Clears an earlier registration, so calling this twice leaves one module of each name.
    UnregisterD3D11KitModules();
    const DeviceProfile& profile = Profile();
    // Static, so the entries outlive this call. The counts tell how many are filled; entries past
    // them may be left from an earlier call.
    static win32::ModuleExport d3d11Exports[1];
    static win32::ModuleExport dxgiExports[2];
    size_t d3d11Count = 0;
    // With the switch off, the module is still there but has no such export, so the caller's
    // lookup by name fails.
    if (profile.exportsCreateDevice)
        d3d11Exports[d3d11Count++] = {"D3D11CreateDevice", reinterpret_cast<void*>(&CreateDevice)};
    size_t dxgiCount = 0;
    if (profile.factory.exportsFactory1)
        dxgiExports[dxgiCount++] = {"CreateDXGIFactory1", reinterpret_cast<void*>(&dxgi::CreateDXGIFactory1Export)};
    if (profile.factory.exportsFactory)
        dxgiExports[dxgiCount++] = {"CreateDXGIFactory", reinterpret_cast<void*>(&dxgi::CreateDXGIFactoryExport)};
    // The factory makes its swap chains through this hook, which keeps its side free of the kit's
    // device types.
    dxgi::SetSwapChainMaker(&MakeSwapChain);
    win32::AddBuiltinModule("d3d11.dll", d3d11Exports, d3d11Count, false);
    win32::AddBuiltinModule("dxgi.dll", dxgiExports, dxgiCount, false);
}

void UnregisterD3D11KitModules()
{
    // The hook goes first, so no swap chain can be made through it once the modules are gone.
    dxgi::SetSwapChainMaker(nullptr);
    win32::RemoveBuiltinModule("d3d11.dll");
    win32::RemoveBuiltinModule("dxgi.dll");
}
} // namespace d3d11kit
