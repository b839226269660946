/*
 * Implements the d3d9 interfaces in plain memory, with no GPU, so that a test can decide how calls
 * answer and read back what was asked of them. Direct3DCreate9 gives a Direct3D, which answers
 * adapter and format questions from the shared DeviceProfile and creates the Device; the Device
 * then creates the surfaces, textures, buffers, shaders, queries and swap chains. Most device
 * calls add a line of text to one shared log, and draws do nothing else. Results come from
 * argument checks, from failure switches in the profile, and from queued scripts for Present,
 * TestCooperativeLevel and Reset. This state is process-wide and has no locks, so set the profile
 * and scripts before the calls they should affect.
 */
#include "Kits/D3D9/D3D9Kit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Kits/Win32/Win32System.h"

namespace d3d9kit
{
namespace
{
// The profile, like the log, scripts and registries below, is allocated on first use and never
// deleted. Objects released during static destruction can therefore still reach it.
DeviceProfile& Profile()
{
    static DeviceProfile* profile = new DeviceProfile();
    return *profile;
}

std::vector<std::string>& Calls()
{
    static std::vector<std::string>* calls = new std::vector<std::string>();
    return *calls;
}

// Answers queued for three device calls, used up from the front. Each queue is separate, so a
// scripted Reset failure does not shift the answers for Present.
struct Scripts
{
    std::deque<d3d9::HResult> present;
    std::deque<d3d9::HResult> cooperative;
    std::deque<d3d9::HResult> reset;
};
Scripts& GetScripts()
{
    static Scripts* scripts = new Scripts();
    return *scripts;
}

// Takes the next scripted answer. An empty queue means kOk, so a script needs to list answers only
// up to the last failure: after {failure, kOk} the first call fails and later ones succeed.
d3d9::HResult Next(std::deque<d3d9::HResult>& answers)
{
    if (answers.empty())
        return d3d9::kOk;
    const d3d9::HResult result = answers.front();
    answers.pop_front();
    return result;
}

// Parameters of the last successful CreateDevice or Reset; additional swap chains do not change
// it.
d3d9::PresentParameters g_LastParams;
// Counts whatever a strict Reset objects to, not just surfaces: render targets, depth surfaces,
// DEFAULT-pool plain surfaces, textures and buffers, and additional swap chains. Each constructor
// that adds one must have a Release that takes it away.
int32_t g_LiveSurfaces = 0;
int32_t g_LiveDevices = 0;
// One series shared by surfaces, textures, buffers and swap chains, so a number never repeats
// across those kinds: a render target, a texture and a vertex buffer made in turn are rt1, tex2
// and vb3.
int32_t g_SurfaceNumber = 0;
// Polls of every query together. Nothing here sets it back to zero, so compare the difference
// between two readings.
int32_t g_QueryPolls = 0;
int32_t g_LiveShaders = 0;
int32_t g_LiveDeclarations = 0;
int32_t g_ObjectNumber = 0;
// Four floats for each register, register n starting at n * 4. Neither a device Reset nor
// ResetDeviceProfile clears them, so values stay until they are overwritten.
float g_VertexConstants[kConstantRegisters * 4];
float g_PixelConstants[kConstantRegisters * 4];

// Finds a buffer's bytes by its address. Buffer is a template with a separate class for vertex and
// index buffers, and storing the byte vector instead of the object lets one map serve both.
std::map<const void*, std::vector<uint8_t>*>& Buffers()
{
    static std::map<const void*, std::vector<uint8_t>*>* buffers = new std::map<const void*, std::vector<uint8_t>*>();
    return *buffers;
}

// The attribute lets the compiler check the arguments against the format string; 1 and 2 are the
// positions of the format and of the first variable argument.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // Text past 255 characters is cut off by vsnprintf. Callers with lists of unknown length
    // therefore join several pieces instead of formatting one long line.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

void Record(std::string call)
{
    Calls().push_back(std::move(call));
}

// Gives null for a state not in the table, and SetRenderState then logs the number. Adding a name
// here changes the log text that existing tests may compare with.
const char* RenderStateName(uint32_t state)
{
    static const struct
    {
        uint32_t state;
        const char* name;
    } kNames[] = {
        {7, "ZENABLE"},
        {8, "FILLMODE"},
        {14, "ZWRITEENABLE"},
        {15, "ALPHATESTENABLE"},
        {19, "SRCBLEND"},
        {20, "DESTBLEND"},
        {22, "CULLMODE"},
        {23, "ZFUNC"},
        {27, "ALPHABLENDENABLE"},
        {52, "STENCILENABLE"},
        {53, "STENCILFAIL"},
        {54, "STENCILZFAIL"},
        {55, "STENCILPASS"},
        {56, "STENCILFUNC"},
        {57, "STENCILREF"},
        {58, "STENCILMASK"},
        {59, "STENCILWRITEMASK"},
        {154, "POINTSIZE"},
        {168, "COLORWRITEENABLE"},
        {171, "BLENDOP"},
        {174, "SCISSORTESTENABLE"},
        {175, "SLOPESCALEDEPTHBIAS"},
        {181, "ADAPTIVETESS_Y"},
        {185, "TWOSIDEDSTENCILMODE"},
        {186, "CCW_STENCILFAIL"},
        {187, "CCW_STENCILZFAIL"},
        {188, "CCW_STENCILPASS"},
        {189, "CCW_STENCILFUNC"},
        {190, "COLORWRITEENABLE1"},
        {191, "COLORWRITEENABLE2"},
        {192, "COLORWRITEENABLE3"},
        {194, "SRGBWRITEENABLE"},
        {195, "DEPTHBIAS"},
        {206, "SEPARATEALPHABLENDENABLE"},
        {207, "SRCBLENDALPHA"},
        {208, "DESTBLENDALPHA"},
        {209, "BLENDOPALPHA"},
    };
    for (const auto& entry : kNames)
    {
        if (entry.state == state)
            return entry.name;
    }
    return nullptr;
}

// Declared ahead because Surface::Allocate calls it, while its body comes after the buffers.
void LevelShape(uint32_t format, uint32_t width, uint32_t height, uint32_t& pitch, uint32_t& rows);

// A surface whose pixels are memory a test fills and reads.
class Surface final : public d3d9::Surface
{
public:
    // A counted surface adds to g_LiveSurfaces for its whole life. Texture levels and back buffers
    // pass false, since the texture or swap chain that owns them counts itself and the device
    // checks its own back buffer by references.
    Surface(std::string name, const d3d9::SurfaceDesc& desc, bool counted)
        : m_Name(std::move(name)), m_Desc(desc), m_Counted(counted)
    {
        if (m_Counted)
            ++g_LiveSurfaces;
        Allocate();
        Surfaces()[this] = this;
    }
    // Every living surface by address, including texture levels and back buffers. The test helpers
    // look up pixels here, and the device uses it to learn whether its bound target still exists.
    static std::map<const void*, Surface*>& Surfaces()
    {
        static std::map<const void*, Surface*>* surfaces = new std::map<const void*, Surface*>();
        return *surfaces;
    }
    d3d9::HResult LockRect(d3d9::LockedRect* locked, const d3d9::Rect* rect, uint32_t) override
    {
        // Logged before any check, so a refused lock shows up in the log too.
        if (rect != nullptr)
            Record(Format("LockRect %s %d %d %d %d", m_Name.c_str(), rect->left, rect->top, rect->right, rect->bottom));
        else
            Record("LockRect " + m_Name);
        if (locked == nullptr)
            return d3d9::kErrInvalidCall;
        // Bytes per pixel, worked back from the pitch; a zero width would otherwise divide by
        // zero. A 64-pixel row of a 4-byte format has pitch 256, so a rectangle at left 3, top 2
        // starts at byte 2 * 256 + 3 * 4 = 524.
        const uint32_t bytes = m_Desc.width != 0 ? m_Pitch / m_Desc.width : 0;
        const int32_t left = rect != nullptr ? rect->left : 0;
        const int32_t top = rect != nullptr ? rect->top : 0;
        // The negative test has to come first: cast to unsigned, -1 would turn into a huge number.
        if (left < 0 || top < 0 || static_cast<uint32_t>(left) > m_Desc.width ||
            static_cast<uint32_t>(top) > m_Desc.height)
            return d3d9::kErrInvalidCall;
        locked->pitch = static_cast<int32_t>(m_Pitch);
        locked->bits = m_Pixels.data() + static_cast<size_t>(top) * m_Pitch + static_cast<size_t>(left) * bytes;
        return d3d9::kOk;
    }
    d3d9::HResult UnlockRect() override
    {
        Record("UnlockRect " + m_Name);
        return d3d9::kOk;
    }
    std::vector<uint8_t>& Pixels() { return m_Pixels; }
    uint32_t Pitch() const { return m_Pitch; }
    // Changes the format in place and allocates again, which zeroes the pixels and can move them.
    // Pointers from an earlier LockRect must not be used afterwards.
    void SetFormat(uint32_t format)
    {
        m_Desc.format = format;
        Allocate();
    }
    const d3d9::SurfaceDesc& Desc() const { return m_Desc; }
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        // The count is copied to a local because the member is gone after delete this, yet the
        // caller still gets the number left.
        const uint32_t left = --m_References;
        if (left == 0)
        {
            if (m_Counted)
                --g_LiveSurfaces;
            delete this;
        }
        return left;
    }
    d3d9::HResult GetDesc(d3d9::SurfaceDesc* desc) override
    {
        if (desc == nullptr)
            return d3d9::kErrInvalidCall;
        *desc = m_Desc;
        return d3d9::kOk;
    }
    const std::string& Name() const { return m_Name; }
    uint32_t References() const { return m_References; }
    // Gives the same object a new shape, so held pointers and the reference count stay good while
    // the old pixels are dropped for zeroed ones. Usage and pool keep their values.
    void Resize(const d3d9::PresentParameters& params)
    {
        m_Desc.width = params.backBufferWidth;
        m_Desc.height = params.backBufferHeight;
        m_Desc.format = params.backBufferFormat;
        m_Desc.multiSampleType = params.multiSampleType;
        Allocate();
    }

private:
    // Private, so that outside code cannot delete a surface and has to go through Release. Leaving
    // the registry here keeps it free of dead addresses.
    ~Surface() override { Surfaces().erase(this); }
    // Sizes the pixel memory from the description. Call it after every change of format, width or
    // height, or m_Pitch and m_Pixels no longer match m_Desc.
    void Allocate()
    {
        uint32_t rows = 0;
        LevelShape(m_Desc.format, m_Desc.width, m_Desc.height, m_Pitch, rows);
        m_Pixels.assign(static_cast<size_t>(m_Pitch) * rows, 0);
    }
    std::vector<uint8_t> m_Pixels;
    uint32_t m_Pitch = 0;
    std::string m_Name;
    d3d9::SurfaceDesc m_Desc;
    // Must not change after construction, since the constructor's increment and Release's
    // decrement both depend on it.
    bool m_Counted;
    // Starts at 1 for the creator's own reference, so a new object needs no AddRef before it is
    // handed out.
    uint32_t m_References = 1;
};

// The cast is unchecked: a non-null surface must be one of this kit's Surface objects and still be
// alive.
std::string NameOf(d3d9::Surface* surface)
{
    return surface == nullptr ? "null" : static_cast<Surface*>(surface)->Name();
}

// A vertex or index buffer holding its bytes; DEFAULT-pool buffers count
// as live objects for the strict reset.
template<class Interface>
class Buffer final : public Interface
{
public:
    // The bytes start at zero and are never resized, so the vector address put in the registry and
    // the pointers given by Lock stay good until the last Release.
    Buffer(std::string name, uint32_t size, uint32_t pool) : m_Name(std::move(name)), m_Bytes(size), m_Pool(pool)
    {
        if (m_Pool == d3d9::kPoolDefault)
            ++g_LiveSurfaces;
        Buffers()[this] = &m_Bytes;
    }
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        const uint32_t left = --m_References;
        if (left == 0)
        {
            if (m_Pool == d3d9::kPoolDefault)
                --g_LiveSurfaces;
            Buffers().erase(this);
            delete this;
        }
        return left;
    }
    d3d9::HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        const bool fails = Profile().failBufferLocks;
        // The word "failed" marks only a failure asked for by the profile. A lock refused for its
        // range is logged like one that worked.
        Record(Format("Lock %s %u %u %X%s", m_Name.c_str(), offset, size, flags, fails ? " failed" : ""));
        // The offset is tested first so that the subtraction cannot wrap below zero. In a 64-byte
        // buffer offset 48 leaves 16 bytes: size 16 passes and size 17 is refused. Adding offset
        // and size instead could overflow.
        if (fails || data == nullptr || offset > m_Bytes.size() || size > m_Bytes.size() - offset)
            return d3d9::kErrInvalidCall;
        *data = m_Bytes.data() + offset;
        return d3d9::kOk;
    }
    d3d9::HResult Unlock() override
    {
        Record("Unlock " + m_Name);
        return d3d9::kOk;
    }
    const std::string& Name() const { return m_Name; }

private:
    ~Buffer() override = default;
    std::string m_Name;
    std::vector<uint8_t> m_Bytes;
    uint32_t m_Pool;
    uint32_t m_References = 1;
};

// Casts to Buffer of the same interface, so a non-null argument must have come from
// CreateVertexBuffer or CreateIndexBuffer here.
template<class Interface>
std::string BufferName(Interface* buffer)
{
    return buffer == nullptr ? "null" : static_cast<Buffer<Interface>*>(buffer)->Name();
}

// Bytes of a row of blocks or pixels and the rows of a level.
void LevelShape(uint32_t format, uint32_t width, uint32_t height, uint32_t& pitch, uint32_t& rows)
{
    uint32_t blockBytes = 0;
    // Block formats store 4 by 4 pixels together, in 8 or 16 bytes; the others are measured per
    // pixel below.
    if (format == d3d9::kFmtDXT1 || format == d3d9::kFmtATI1)
        blockBytes = 8;
    else if (format == d3d9::kFmtDXT3 || format == d3d9::kFmtDXT5 || format == d3d9::kFmtATI2)
        blockBytes = 16;
    if (blockBytes != 0)
    {
        // Partial blocks count as whole ones. A 10 by 6 DXT1 level has (10 + 3) / 4 = 3 blocks a
        // row, so pitch 24, and (6 + 3) / 4 = 2 rows of blocks.
        pitch = (width + 3) / 4 * blockBytes;
        rows = (height + 3) / 4;
        return;
    }
    // Any format not listed below is taken as 4 bytes a pixel. A new format of another size needs
    // its own case, or its pitch and memory come out wrong.
    uint32_t bytes = 4;
    switch (format)
    {
    case d3d9::kFmtA8:
    case d3d9::kFmtL8:
        bytes = 1;
        break;
    case d3d9::kFmtA8L8:
    case d3d9::kFmtL16:
    case d3d9::kFmtR5G6B5:
    case d3d9::kFmtA4R4G4B4:
    case d3d9::kFmtA1R5G5B5:
    case d3d9::kFmtX1R5G5B5:
    case d3d9::kFmtR16F:
        bytes = 2;
        break;
    case d3d9::kFmtA16B16G16R16F:
    case d3d9::kFmtA16B16G16R16:
    case d3d9::kFmtG32R32F:
        bytes = 8;
        break;
    case d3d9::kFmtA32B32G32R32F:
        bytes = 16;
        break;
    default:
        break;
    }
    pitch = width * bytes;
    rows = height;
}

// A 2D or cube texture whose levels are surfaces holding memory a test
// reads; DEFAULT-pool textures count as live objects for the strict reset.
class Texture final : public d3d9::Texture
{
public:
    // Builds every level at once. The creating methods refuse zero levels, and LockRect relies on
    // that because it divides by the level count.
    Texture(std::string name, uint32_t width, uint32_t height, uint32_t levels, uint32_t format, uint32_t usage,
            uint32_t pool, uint32_t type, uint32_t depth = 1)
        : m_Name(std::move(name)), m_Type(type), m_Pool(pool), m_LevelCount(levels)
    {
        // Levels are stored face by face, so level l of face f is at f * levels + l.
        // GetCubeMapSurface, LockRect and LevelBytes depend on this order.
        const uint32_t faces = type == d3d9::kRTypeCubeTexture ? 6 : 1;
        for (uint32_t face = 0; face < faces; ++face)
        {
            uint32_t w = width, h = height, d = depth;
            for (uint32_t level = 0; level < levels; ++level)
            {
                // A volume level's slices lie one after the other.
                uint32_t pitch = 0, rows = 0;
                LevelShape(format, w, h, pitch, rows);
                d3d9::SurfaceDesc desc;
                desc.width = w;
                // A volume level becomes one tall surface with room for all slices. For 8 by 8 by
                // 4 in DXT1, rows is 2 and the height becomes 2 * 4 * 4 = 32, which LevelShape
                // turns back into 8 rows of blocks, 2 for each slice. In a 4-byte format rows
                // equals h and the height is 8 * 4 = 32 pixel rows.
                desc.height = d > 1 ? rows * d * (h == rows ? 1 : 4) : h;
                desc.format = format;
                desc.usage = usage;
                desc.pool = pool;
                // Level names carry the face only for cubes: "tex1.0" is the top level of a 2D
                // texture, "cube2.3.1" is face 3, level 1.
                const std::string levelName = faces == 1 ? Format("%s.%u", m_Name.c_str(), level)
                                                         : Format("%s.%u.%u", m_Name.c_str(), face, level);
                m_Levels.push_back(new Surface(levelName, desc, false));
                // Kept from the unstacked shape, because the surface itself knows only its total
                // size and not where a slice ends.
                m_SlicePitches.push_back(pitch * rows);
                // Each side halves, rounds down and stops at 1, so 10 by 3 is followed by 5 by 1,
                // 2 by 1 and 1 by 1.
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
                d = d > 1 ? d / 2 : 1;
            }
        }
        // The texture counts once, whatever its number of levels or faces.
        if (m_Pool == d3d9::kPoolDefault)
            ++g_LiveSurfaces;
        Textures()[this] = this;
    }
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        const uint32_t left = --m_References;
        if (left == 0)
        {
            if (m_Pool == d3d9::kPoolDefault)
                --g_LiveSurfaces;
            // Gives up only the texture's own reference to each level. A level that someone else
            // still holds lives on with its pixels.
            for (Surface* level : m_Levels)
                level->Release();
            Textures().erase(this);
            delete this;
        }
        return left;
    }
    uint32_t GetLevelCount() override { return m_LevelCount; }
    uint32_t GetType() override { return m_Type; }
    // The level is an index into all stored levels. To lock a cube face, pass face * level count +
    // level.
    d3d9::HResult LockRect(uint32_t level, d3d9::LockedRect* locked, const d3d9::Rect* rect, uint32_t) override
    {
        // The remainder takes the face out of the index, so a failure set for level 1 hits that
        // level on every face: with 3 levels, index 7 is face 2, level 1, and 7 % 3 = 1. A
        // negative setting matches no level.
        const bool fails = static_cast<int32_t>(level % m_LevelCount) == Profile().failTextureLockLevel;
        std::string call = Format("LockRect %s %u", m_Name.c_str(), level);
        if (rect != nullptr)
            call += Format(" %d %d %d %d", rect->left, rect->top, rect->right, rect->bottom);
        Record(call + (fails ? " failed" : ""));
        if (fails || locked == nullptr || level >= m_Levels.size())
            return d3d9::kErrInvalidCall;
        Surface& surface = *m_Levels[level];
        const d3d9::SurfaceDesc& desc = surface.Desc();
        // Unlike Surface::LockRect, all four edges must lie inside the level. Right and bottom may
        // equal the size because they are exclusive, and an empty rectangle passes.
        if (rect != nullptr &&
            (rect->left < 0 || rect->top < 0 || rect->right > static_cast<int32_t>(desc.width) ||
             rect->bottom > static_cast<int32_t>(desc.height) || rect->left > rect->right || rect->top > rect->bottom))
            return d3d9::kErrInvalidCall;
        const uint32_t bytes = desc.width != 0 ? surface.Pitch() / desc.width : 0;
        locked->pitch = static_cast<int32_t>(surface.Pitch());
        locked->bits = surface.Pixels().data() +
                       (rect != nullptr ? static_cast<size_t>(rect->top) * surface.Pitch() + rect->left * bytes : 0);
        return d3d9::kOk;
    }
    // Gives the start of the first slice. In an 8 by 8 by 4 level with 4-byte pixels the row pitch
    // is 32 and the slice pitch 256, so slice 2 begins at byte 512.
    d3d9::HResult LockBox(uint32_t level, d3d9::LockedBox* locked, uint32_t) override
    {
        // No remainder is needed as in LockRect, since a volume has one face and its index is the
        // level itself.
        const bool fails = static_cast<int32_t>(level) == Profile().failTextureLockLevel;
        Record(Format("LockBox %s %u%s", m_Name.c_str(), level, fails ? " failed" : ""));
        if (fails || locked == nullptr || level >= m_Levels.size() || m_Type != d3d9::kRTypeVolumeTexture)
            return d3d9::kErrInvalidCall;
        locked->rowPitch = static_cast<int32_t>(m_Levels[level]->Pitch());
        locked->slicePitch = static_cast<int32_t>(m_SlicePitches[level]);
        locked->bits = m_Levels[level]->Pixels().data();
        return d3d9::kOk;
    }
    d3d9::HResult UnlockBox(uint32_t level) override
    {
        Record(Format("UnlockBox %s %u", m_Name.c_str(), level));
        return d3d9::kOk;
    }
    d3d9::HResult UnlockRect(uint32_t level) override
    {
        Record(Format("UnlockRect %s %u", m_Name.c_str(), level));
        return d3d9::kOk;
    }
    d3d9::HResult GetLevelDesc(uint32_t level, d3d9::SurfaceDesc* desc) override
    {
        if (desc == nullptr || level >= m_LevelCount)
            return d3d9::kErrInvalidCall;
        return m_Levels[level]->GetDesc(desc);
    }
    // A cube is refused because a level alone does not say which face is meant; GetCubeMapSurface
    // takes both.
    d3d9::HResult GetSurfaceLevel(uint32_t level, d3d9::Surface** surface) override
    {
        return m_Type == d3d9::kRTypeCubeTexture ? d3d9::kErrInvalidCall : LevelSurface(level, surface);
    }
    d3d9::HResult GetCubeMapSurface(uint32_t face, uint32_t level, d3d9::Surface** surface) override
    {
        if (m_Type != d3d9::kRTypeCubeTexture || face >= 6 || level >= m_LevelCount)
            return d3d9::kErrInvalidCall;
        // With 3 levels, face 2 and level 1 give index 2 * 3 + 1 = 7. The level was checked above,
        // since one that is too large would run into the next face.
        return LevelSurface(face * m_LevelCount + level, surface);
    }
    const std::string& Name() const { return m_Name; }
    // Takes the same face-by-face index as LockRect and gives null past the last level.
    const std::vector<uint8_t>* LevelBytes(uint32_t level) const
    {
        return level < m_Levels.size() ? &m_Levels[level]->Pixels() : nullptr;
    }
    static std::map<const void*, Texture*>& Textures()
    {
        static std::map<const void*, Texture*>* textures = new std::map<const void*, Texture*>();
        return *textures;
    }

private:
    ~Texture() override = default;
    // Adds a reference to the level, which the caller must release. The texture's own count does
    // not change, so holding a level does not keep the texture alive.
    d3d9::HResult LevelSurface(uint32_t index, d3d9::Surface** surface)
    {
        if (surface == nullptr || index >= m_Levels.size())
            return d3d9::kErrInvalidCall;
        m_Levels[index]->AddRef();
        *surface = m_Levels[index];
        return d3d9::kOk;
    }
    std::string m_Name;
    uint32_t m_Type;
    uint32_t m_Pool;
    uint32_t m_LevelCount;
    std::vector<Surface*> m_Levels;
    // Runs parallel to m_Levels: both get one entry for each level in the constructor.
    std::vector<uint32_t> m_SlicePitches;
    uint32_t m_References = 1;
};

std::string TextureName(d3d9::Texture* texture)
{
    return texture == nullptr ? "null" : static_cast<Texture*>(texture)->Name();
}

// Shaders and vertex declarations: named ("vs1", "ps2", "decl3", numbered
// from 1 for each profile set) and counted while alive.
template<class Interface>
class Named final : public Interface
{
public:
    // Keeps a reference to the counter and not a copy, so the counter has to outlive the object;
    // the creating methods pass globals. Vertex and pixel shaders share g_LiveShaders.
    Named(std::string name, int32_t& live) : m_Name(std::move(name)), m_Live(live) { ++m_Live; }
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        const uint32_t left = --m_References;
        if (left == 0)
        {
            --m_Live;
            delete this;
        }
        return left;
    }
    const std::string& Name() const { return m_Name; }

private:
    ~Named() override = default;
    std::string m_Name;
    int32_t& m_Live;
    uint32_t m_References = 1;
};

// A non-null object must be a Named of exactly this interface, as the device's creating methods
// make it.
template<class Interface>
std::string ObjectName(Interface* object)
{
    return object == nullptr ? "null" : static_cast<Named<Interface>*>(object)->Name();
}

const char* const kDeclTypeNames[] = {"FLOAT1", "FLOAT2", "FLOAT3", "FLOAT4", "D3DCOLOR"};
// Types 0 to 4 index the table directly, so its order must not change: type 1 is FLOAT2. A type
// without a name is logged as its number.
std::string DeclTypeName(uint8_t type)
{
    if (type < 5)
        return kDeclTypeNames[type];
    if (type == d3d9::kDeclTypeFloat16x2)
        return "FLOAT16_2";
    if (type == d3d9::kDeclTypeFloat16x4)
        return "FLOAT16_4";
    return type == d3d9::kDeclTypeUnused ? "UNUSED" : std::to_string(type);
}

// Integer and boolean registers: the call with every value it carries.
d3d9::HResult RecordIntegers(const char* call, uint32_t first, const int32_t* values, uint32_t count,
                             uint32_t perRegister)
{
    std::string text = Format("%s %u %u", call, first, count);
    // Each value is added on its own, so the length limit in Format does not cut the list. Two
    // integer registers print 2 * 4 = 8 numbers, two booleans print 2; a null pointer prints only
    // the call, first and count.
    for (uint32_t i = 0; values != nullptr && i < count * perRegister; ++i)
        text += " " + std::to_string(values[i]);
    Record(text);
    // The values are only logged, not stored as the float constants are. Testing first before the
    // subtraction keeps it from wrapping.
    return values != nullptr && first < kConstantRegisters && count <= kConstantRegisters - first
               ? d3d9::kOk
               : d3d9::kErrInvalidCall;
}

// A query that reports itself unfinished for a set number of polls. Its calls are not logged;
// g_QueryPolls counts them instead.
class Query final : public d3d9::Query
{
public:
    uint32_t AddRef() override { return ++m_References; }
    d3d9::HResult Issue(uint32_t) override { return Profile().queryIssueFails ? d3d9::kErrInvalidCall : d3d9::kOk; }
    // With two pending polls the first two calls return 1, which is S_FALSE in Direct3D and means
    // the result is not ready, and the third returns kOk. The data buffer is never written.
    d3d9::HResult GetData(void*, uint32_t, uint32_t) override
    {
        ++g_QueryPolls;
        if (m_PendingPolls > 0)
        {
            --m_PendingPolls;
            return 1;
        }
        return d3d9::kOk;
    }
    uint32_t Release() override
    {
        const uint32_t left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

private:
    ~Query() override = default;
    uint32_t m_References = 1;
    // Read from the profile when the query is created, so later changes to the profile affect only
    // new queries.
    int32_t m_PendingPolls = Profile().queryPendingPolls;
};

// An additional swap chain with its own back buffer; it counts as a live
// DEFAULT-pool object for the strict reset, and its presents answer from the
// present script.
class SwapChain final : public d3d9::SwapChain
{
public:
    // The chain counts itself, so its back buffer is made uncounted; otherwise one chain would
    // count twice. Resize then takes size, format and sample type from the parameters.
    SwapChain(std::string name, const d3d9::PresentParameters& params) : m_Name(std::move(name))
    {
        ++g_LiveSurfaces;
        d3d9::SurfaceDesc desc;
        m_BackBuffer = new Surface(m_Name + ".bb", desc, false);
        m_BackBuffer->Resize(params);
    }
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        const uint32_t left = --m_References;
        if (left == 0)
        {
            --g_LiveSurfaces;
            m_BackBuffer->Release();
            delete this;
        }
        return left;
    }
    // Uses the same queue as Device::Present, so the order of presents decides who gets which
    // answer: with two answers queued, a device present followed by a chain present takes the
    // first and then the second.
    d3d9::HResult Present(const d3d9::Rect*, const d3d9::Rect*, void*, const void*, uint32_t) override
    {
        const d3d9::HResult result = Next(GetScripts().present);
        Record(Format("Present %s %X", m_Name.c_str(), static_cast<uint32_t>(result)));
        return result;
    }
    // Index 0 is the only back buffer, whatever count the parameters asked for. The caller owns
    // the added reference.
    d3d9::HResult GetBackBuffer(uint32_t index, uint32_t, d3d9::Surface** surface) override
    {
        if (surface == nullptr || index != 0)
            return d3d9::kErrInvalidCall;
        m_BackBuffer->AddRef();
        *surface = m_BackBuffer;
        return d3d9::kOk;
    }

private:
    ~SwapChain() override = default;
    std::string m_Name;
    Surface* m_BackBuffer = nullptr;
    uint32_t m_References = 1;
};

// Logs the calls it gets and keeps just enough state to answer questions: render states, the
// surface at target 0 and the back buffer. What it creates holds no reference to it and can
// outlive it.
class Device final : public d3d9::Device
{
public:
    explicit Device(const d3d9::PresentParameters& params)
    {
        ++g_LiveDevices;
        d3d9::SurfaceDesc desc;
        // Uncounted, because it lives as long as the device and would make every strict Reset
        // fail.
        m_BackBuffer = new Surface("backbuffer", desc, false);
        m_BackBuffer->Resize(params);
    }
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        const uint32_t left = --m_References;
        if (left == 0)
        {
            --g_LiveDevices;
            // Drops only the device's own reference; a back buffer that a caller still holds stays
            // alive.
            m_BackBuffer->Release();
            delete this;
        }
        return left;
    }
    d3d9::HResult TestCooperativeLevel() override
    {
        const d3d9::HResult result = Next(GetScripts().cooperative);
        Record(Format("TestCooperativeLevel %X", static_cast<uint32_t>(result)));
        return result;
    }
    // Takes the scripted answer first and applies the strict rule only if that answer is a
    // success. Null parameters return early, without a log line or using up an answer.
    d3d9::HResult Reset(d3d9::PresentParameters* params) override
    {
        if (params == nullptr)
            return d3d9::kErrInvalidCall;
        d3d9::HResult result = Next(GetScripts().reset);
        // A strict reset fails while any counted object lives, or while someone besides the device
        // holds the back buffer. One forgotten Release after GetRenderTarget(0) raises the count
        // to 2 and is enough to fail it.
        if (d3d9::Succeeded(result) && Profile().strictReset && (g_LiveSurfaces > 0 || m_BackBuffer->References() > 1))
            result = d3d9::kErrInvalidCall;
        Record(Format("Reset %u %u %u %X", params->backBufferWidth, params->backBufferHeight, params->backBufferFormat,
                      static_cast<uint32_t>(result)));
        // Only a successful reset changes anything. The back buffer stays the same object with
        // new, zeroed pixels, and target 0 goes back to it.
        if (d3d9::Succeeded(result))
        {
            g_LastParams = *params;
            m_BackBuffer->Resize(*params);
            m_Target0 = nullptr;
        }
        return result;
    }
    d3d9::HResult Present(const d3d9::Rect*, const d3d9::Rect*, void*, const void*) override
    {
        const d3d9::HResult result = Next(GetScripts().present);
        Record(Format("Present %X", static_cast<uint32_t>(result)));
        return result;
    }
    d3d9::HResult BeginScene() override
    {
        Record("BeginScene");
        return d3d9::kOk;
    }
    d3d9::HResult EndScene() override
    {
        Record("EndScene");
        return d3d9::kOk;
    }
    // Changes no pixels. Flags are logged in decimal and the color in hex, and %g drops trailing
    // zeros, so a depth of 1.0 reads "1".
    d3d9::HResult Clear(uint32_t, const d3d9::Rect*, uint32_t flags, uint32_t color, float z, uint32_t stencil) override
    {
        Record(Format("Clear %u %X %g %u", flags, color, static_cast<double>(z), stencil));
        return d3d9::kOk;
    }
    d3d9::HResult SetRenderState(uint32_t state, uint32_t value) override
    {
        // Kept for GetRenderState as well as logged. State 7 with value 1 logs "SetRenderState
        // ZENABLE 1", while a state without a name, such as 9, logs its number.
        m_RenderStates[state] = value;
        const char* name = RenderStateName(state);
        Record(name != nullptr ? Format("SetRenderState %s %u", name, value)
                               : Format("SetRenderState %u %u", state, value));
        return d3d9::kOk;
    }
    // Only target 0 can be read back. The surface comes with an added reference, which the caller
    // must release before a strict Reset.
    d3d9::HResult GetRenderTarget(uint32_t index, d3d9::Surface** surface) override
    {
        Record(Format("GetRenderTarget %u", index));
        if (surface == nullptr || index != 0)
            return d3d9::kErrInvalidCall;
        Surface* bound = m_BackBuffer;
        // The pointer is looked up in the registry before it is used, because binding takes no
        // reference and the surface may be gone. The lookup compares addresses and does not touch
        // the object.
        if (m_Target0 != nullptr && Surface::Surfaces().count(m_Target0) != 0)
            bound = static_cast<Surface*>(m_Target0);
        bound->AddRef();
        *surface = bound;
        return d3d9::kOk;
    }
    d3d9::HResult SetRenderTarget(uint32_t index, d3d9::Surface* surface) override
    {
        Record(Format("SetRenderTarget %u %s", index, NameOf(surface).c_str()));
        // Target 0 must have a surface, while null is accepted for the other targets. Those are
        // logged but not remembered.
        if (index == 0 && surface == nullptr)
            return d3d9::kErrInvalidCall;
        if (index == 0)
            m_Target0 = surface;
        return d3d9::kOk;
    }
    d3d9::HResult SetDepthStencilSurface(d3d9::Surface* surface) override
    {
        Record("SetDepthStencilSurface " + NameOf(surface));
        return d3d9::kOk;
    }
    d3d9::HResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample, uint32_t,
                                     int32_t, d3d9::Surface** surface, void*) override
    {
        Record(Format("CreateRenderTarget %u %u %u %u", width, height, format, multiSample));
        return Make("rt", width, height, format, multiSample, surface);
    }
    d3d9::HResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                            uint32_t, int32_t, d3d9::Surface** surface, void*) override
    {
        Record(Format("CreateDepthStencilSurface %u %u %u %u", width, height, format, multiSample));
        return Make("ds", width, height, format, multiSample, surface);
    }
    // Counts as live only in the DEFAULT pool; surfaces in other pools do not stand in the way of
    // a strict Reset. Numbers are taken after the checks, so a refused call leaves no gap in the
    // names.
    d3d9::HResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                              d3d9::Surface** surface, void*) override
    {
        Record(Format("CreateOffscreenPlainSurface %u %u %u %u", width, height, format, pool));
        if (surface == nullptr || width == 0 || height == 0)
            return d3d9::kErrInvalidCall;
        d3d9::SurfaceDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = format;
        desc.pool = pool;
        *surface = new Surface("sys" + std::to_string(++g_SurfaceNumber), desc, pool == d3d9::kPoolDefault);
        return d3d9::kOk;
    }
    d3d9::HResult GetRenderTargetData(d3d9::Surface* target, d3d9::Surface* dest) override
    {
        Record(Format("GetRenderTargetData %s %s", NameOf(target).c_str(), NameOf(dest).c_str()));
        if (target == nullptr || dest == nullptr)
            return d3d9::kErrInvalidCall;
        Surface* from = static_cast<Surface*>(target);
        Surface* to = static_cast<Surface*>(dest);
        // Size and format must match. Together they decide the pitch and the number of rows, so
        // the whole pixel vector can then be copied as it is.
        if (from->Desc().width != to->Desc().width || from->Desc().height != to->Desc().height ||
            from->Desc().format != to->Desc().format)
            return d3d9::kErrInvalidCall;
        to->Pixels() = from->Pixels();
        return d3d9::kOk;
    }
    // Only the request is logged; no pixels move and rectangles are not checked. The destination
    // rectangle is not in the log, so a test cannot see it there.
    d3d9::HResult StretchRect(d3d9::Surface* source, const d3d9::Rect* sourceRect, d3d9::Surface* dest,
                              const d3d9::Rect*, uint32_t filter) override
    {
        std::string call = Format("StretchRect %s %s %u", NameOf(source).c_str(), NameOf(dest).c_str(), filter);
        if (sourceRect != nullptr)
            call +=
                Format(" from %d %d %d %d", sourceRect->left, sourceRect->top, sourceRect->right, sourceRect->bottom);
        Record(call);
        return source != nullptr && dest != nullptr ? d3d9::kOk : d3d9::kErrInvalidCall;
    }
    d3d9::HResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                uint32_t pool, d3d9::Texture** texture, void*) override
    {
        Record(Format("CreateTexture %u %u %u %X %u %u", width, height, levels, usage, format, pool));
        // Zero levels is refused, where Direct3D itself would build the full mip chain. Callers
        // have to state the number of levels.
        if (texture == nullptr || width == 0 || height == 0 || levels == 0)
            return d3d9::kErrInvalidCall;
        *texture = new Texture("tex" + std::to_string(++g_SurfaceNumber), width, height, levels, format, usage, pool,
                               d3d9::kRTypeTexture);
        return d3d9::kOk;
    }
    d3d9::HResult CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                      uint32_t format, uint32_t pool, d3d9::Texture** texture, void*) override
    {
        Record(Format("CreateVolumeTexture %u %u %u %u %X %u %u", width, height, depth, levels, usage, format, pool));
        if (texture == nullptr || width == 0 || height == 0 || depth == 0 || levels == 0)
            return d3d9::kErrInvalidCall;
        *texture = new Texture("vol" + std::to_string(++g_SurfaceNumber), width, height, levels, format, usage, pool,
                               d3d9::kRTypeVolumeTexture, depth);
        return d3d9::kOk;
    }
    // The single edge serves as both width and height, and the Texture constructor makes six faces
    // from the cube type.
    d3d9::HResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                    d3d9::Texture** texture, void*) override
    {
        Record(Format("CreateCubeTexture %u %u %X %u %u", edge, levels, usage, format, pool));
        if (texture == nullptr || edge == 0 || levels == 0)
            return d3d9::kErrInvalidCall;
        *texture = new Texture("cube" + std::to_string(++g_SurfaceNumber), edge, edge, levels, format, usage, pool,
                               d3d9::kRTypeCubeTexture);
        return d3d9::kOk;
    }
    d3d9::HResult CreateVertexShader(const uint32_t* code, d3d9::VertexShader** shader) override
    {
        Record("CreateVertexShader");
        // The shader code is checked only for null and never read, so any non-null pointer makes a
        // shader. One profile switch fails vertex and pixel shaders alike.
        if (code == nullptr || shader == nullptr || Profile().failShaderCreation)
            return d3d9::kErrInvalidCall;
        *shader = new Named<d3d9::VertexShader>("vs" + std::to_string(++g_ObjectNumber), g_LiveShaders);
        return d3d9::kOk;
    }
    d3d9::HResult CreatePixelShader(const uint32_t* code, d3d9::PixelShader** shader) override
    {
        Record("CreatePixelShader");
        if (code == nullptr || shader == nullptr || Profile().failShaderCreation)
            return d3d9::kErrInvalidCall;
        *shader = new Named<d3d9::PixelShader>("ps" + std::to_string(++g_ObjectNumber), g_LiveShaders);
        return d3d9::kOk;
    }
    // Binding takes no reference, so the texture has to be alive only during the call, for its
    // name.
    d3d9::HResult SetTexture(uint32_t sampler, d3d9::Texture* texture) override
    {
        Record(Format("SetTexture %u %s", sampler, TextureName(texture).c_str()));
        return d3d9::kOk;
    }
    d3d9::HResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override
    {
        // Indexed by the sampler state number, which starts at 1 in Direct3D; the empty first
        // entry keeps the rest in line, so 5 is MAGFILTER. A number past the table is logged as it
        // is.
        static const char* const kNames[] = {
            "",          "ADDRESSU",  "ADDRESSV",      "ADDRESSW",    "BORDERCOLOR",   "MAGFILTER",
            "MINFILTER", "MIPFILTER", "MIPMAPLODBIAS", "MAXMIPLEVEL", "MAXANISOTROPY", "SRGBTEXTURE"};
        if (type < sizeof(kNames) / sizeof(kNames[0]))
            Record(Format("SetSamplerState %u %s %u", sampler, kNames[type], value));
        else
            Record(Format("SetSamplerState %u %u %u", sampler, type, value));
        return d3d9::kOk;
    }
    d3d9::HResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, uint32_t pool,
                                     d3d9::VertexBuffer** buffer, void*) override
    {
        Record(Format("CreateVertexBuffer %u %X %u", length, usage, pool));
        // Every refusal here gives the same out-of-memory result, a null pointer or zero length
        // included, so the code alone does not tell them apart.
        if (buffer == nullptr || length == 0 || Profile().failBufferCreation)
            return d3d9::kErrOutOfVideoMemory;
        *buffer = new Buffer<d3d9::VertexBuffer>("vb" + std::to_string(++g_SurfaceNumber), length, pool);
        return d3d9::kOk;
    }
    d3d9::HResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                    d3d9::IndexBuffer** buffer, void*) override
    {
        Record(Format("CreateIndexBuffer %u %X %u %u", length, usage, format, pool));
        if (buffer == nullptr || length == 0 || Profile().failBufferCreation)
            return d3d9::kErrOutOfVideoMemory;
        *buffer = new Buffer<d3d9::IndexBuffer>("ib" + std::to_string(++g_SurfaceNumber), length, pool);
        return d3d9::kOk;
    }
    d3d9::HResult SetStreamSource(uint32_t stream, d3d9::VertexBuffer* buffer, uint32_t offset,
                                  uint32_t stride) override
    {
        Record(Format("SetStreamSource %u %s %u %u", stream, BufferName(buffer).c_str(), offset, stride));
        return d3d9::kOk;
    }
    d3d9::HResult SetIndices(d3d9::IndexBuffer* buffer) override
    {
        Record("SetIndices " + BufferName(buffer));
        return d3d9::kOk;
    }
    d3d9::HResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) override
    {
        Record(Format("DrawPrimitive %u %u %u", type, startVertex, count));
        return d3d9::kOk;
    }
    d3d9::HResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minVertex, uint32_t vertices,
                                       uint32_t startIndex, uint32_t count) override
    {
        Record(
            Format("DrawIndexedPrimitive %u %d %u %u %u %u", type, baseVertex, minVertex, vertices, startIndex, count));
        return d3d9::kOk;
    }
    d3d9::HResult SetViewport(const d3d9::Viewport* viewport) override
    {
        if (viewport == nullptr)
            return d3d9::kErrInvalidCall;
        Record(Format("SetViewport %u %u %u %u", viewport->x, viewport->y, viewport->width, viewport->height));
        return d3d9::kOk;
    }
    d3d9::HResult SetScissorRect(const d3d9::Rect* rect) override
    {
        if (rect == nullptr)
            return d3d9::kErrInvalidCall;
        Record(Format("SetScissorRect %d %d %d %d", rect->left, rect->top, rect->right, rect->bottom));
        return d3d9::kOk;
    }
    d3d9::HResult SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count) override
    {
        return SetConstants("SetVertexShaderConstantF", g_VertexConstants, first, values, count);
    }
    d3d9::HResult SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count) override
    {
        return SetConstants("SetPixelShaderConstantF", g_PixelConstants, first, values, count);
    }
    // A null pointer is allowed and only asks whether the type is available, as in Direct3D, so no
    // object is created for it.
    d3d9::HResult CreateQuery(uint32_t type, d3d9::Query** query) override
    {
        Record(Format("CreateQuery %u", type));
        if (Profile().unavailableQueries.count(type) != 0)
            return d3d9::kErrNotAvailable;
        if (query != nullptr)
            *query = new Query();
        return d3d9::kOk;
    }

    d3d9::HResult SetVertexShader(d3d9::VertexShader* shader) override
    {
        Record("SetVertexShader " + ObjectName(shader));
        return d3d9::kOk;
    }
    d3d9::HResult SetPixelShader(d3d9::PixelShader* shader) override
    {
        Record("SetPixelShader " + ObjectName(shader));
        return d3d9::kOk;
    }
    d3d9::HResult SetVertexShaderConstantI(uint32_t first, const int32_t* values, uint32_t count) override
    {
        // The 4 is the number of integers in one integer register. The boolean calls pass 1, as
        // each of their registers holds one value.
        return RecordIntegers("SetVertexShaderConstantI", first, values, count, 4);
    }
    d3d9::HResult SetVertexShaderConstantB(uint32_t first, const int32_t* values, uint32_t count) override
    {
        return RecordIntegers("SetVertexShaderConstantB", first, values, count, 1);
    }
    d3d9::HResult SetPixelShaderConstantI(uint32_t first, const int32_t* values, uint32_t count) override
    {
        return RecordIntegers("SetPixelShaderConstantI", first, values, count, 4);
    }
    d3d9::HResult SetPixelShaderConstantB(uint32_t first, const int32_t* values, uint32_t count) override
    {
        return RecordIntegers("SetPixelShaderConstantB", first, values, count, 1);
    }
    d3d9::HResult CreateVertexDeclaration(const d3d9::VertexElement* elements,
                                          d3d9::VertexDeclaration** declaration) override
    {
        std::string call = "CreateVertexDeclaration";
        // Stops at the element whose stream is kDeclStreamEnd, so the array must end with one. An
        // element with stream 0, offset 12, type 1, usage 5 and index 0 adds " 0:12:FLOAT2:5:0".
        for (const d3d9::VertexElement* e = elements; e != nullptr && e->stream != d3d9::kDeclStreamEnd; ++e)
            call +=
                Format(" %u:%u:%s:%u:%u", e->stream, e->offset, DeclTypeName(e->type).c_str(), e->usage, e->usageIndex);
        Record(call);
        if (elements == nullptr || declaration == nullptr)
            return d3d9::kErrInvalidCall;
        *declaration =
            new Named<d3d9::VertexDeclaration>("decl" + std::to_string(++g_ObjectNumber), g_LiveDeclarations);
        return d3d9::kOk;
    }
    d3d9::HResult SetVertexDeclaration(d3d9::VertexDeclaration* declaration) override
    {
        Record("SetVertexDeclaration " + ObjectName(declaration));
        return d3d9::kOk;
    }
    d3d9::HResult CreateAdditionalSwapChain(d3d9::PresentParameters* params, d3d9::SwapChain** swapChain) override
    {
        // Checked before logging because the log line reads the parameters. A failure asked for by
        // the profile comes later and does appear in the log.
        if (params == nullptr || swapChain == nullptr)
            return d3d9::kErrInvalidCall;
        Record(Format("CreateAdditionalSwapChain %u %u %u %X", params->backBufferWidth, params->backBufferHeight,
                      params->windowed, params->presentationInterval));
        if (Profile().failSwapChainCreation)
            return d3d9::kErrInvalidCall;
        *swapChain = new SwapChain("sc" + std::to_string(++g_SurfaceNumber), *params);
        return d3d9::kOk;
    }
    // A state that was never set reads as 0, not as Direct3D's own default. The call is not
    // logged, so looking at a state does not disturb a test's expected calls.
    d3d9::HResult GetRenderState(uint32_t state, uint32_t* value) override
    {
        if (value == nullptr)
            return d3d9::kErrInvalidCall;
        const auto it = m_RenderStates.find(state);
        *value = it == m_RenderStates.end() ? 0 : it->second;
        return d3d9::kOk;
    }
    d3d9::HResult DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) override
    {
        Record(Format("DrawPrimitiveUP %u %u %u", type, count, stride));
        // The vertex data is not read or kept; only a null pointer makes the call fail.
        return vertices != nullptr ? d3d9::kOk : d3d9::kErrInvalidCall;
    }

private:
    ~Device() override = default;
    std::map<uint32_t, uint32_t> m_RenderStates;
    // The surface bound at target 0 (not held: a released surface leaves
    // the back buffer in its place).
    d3d9::Surface* m_Target0 = nullptr;
    // Registers past the 256 a shader-model 3 device holds are refused.
    static d3d9::HResult SetConstants(const char* call, float* registers, uint32_t first, const float* values,
                                      uint32_t count)
    {
        Record(Format("%s %u %u", call, first, count));
        // Written as a subtraction so that first + count cannot overflow. With 256 registers,
        // first 254 and count 2 just fit and count 3 is refused; first 256 passes only with count
        // 0.
        if (values == nullptr || first > kConstantRegisters || count > kConstantRegisters - first)
            return d3d9::kErrInvalidCall;
        // Register and count are both scaled by 4 floats: first 2 with count 1 writes floats 8 to
        // 11.
        std::memcpy(registers + first * 4, values, count * 4 * sizeof(float));
        return d3d9::kOk;
    }
    // Shared by render targets and depth surfaces. They are counted without looking at a pool,
    // since in Direct3D both always live in the DEFAULT pool.
    static d3d9::HResult Make(const char* kind, uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                              d3d9::Surface** surface)
    {
        if (surface == nullptr || width == 0 || height == 0)
            return d3d9::kErrInvalidCall;
        d3d9::SurfaceDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = format;
        desc.multiSampleType = multiSample;
        *surface = new Surface(kind + std::to_string(++g_SurfaceNumber), desc, true);
        return d3d9::kOk;
    }
    Surface* m_BackBuffer;
    uint32_t m_References = 1;
};

// The entry object. It holds nothing but its reference count and reads the shared profile on every
// call, so a profile change shows at once, even through an object created earlier.
class Direct3D final : public d3d9::Direct3D
{
public:
    uint32_t AddRef() override { return ++m_References; }
    uint32_t Release() override
    {
        const uint32_t left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    uint32_t GetAdapterCount() override { return static_cast<uint32_t>(Profile().adapters.size()); }
    d3d9::HResult GetAdapterIdentifier(uint32_t adapter, uint32_t, d3d9::AdapterIdentifier* identifier) override
    {
        const AdapterProfile* found = Find(adapter);
        if (found == nullptr || identifier == nullptr)
            return d3d9::kErrInvalidCall;
        *identifier = found->identifier;
        return d3d9::kOk;
    }
    // A format without a mode list gives 0, just as an unknown adapter does.
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override
    {
        const std::vector<d3d9::DisplayMode>* modes = Modes(adapter, format);
        return modes == nullptr ? 0 : static_cast<uint32_t>(modes->size());
    }
    d3d9::HResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, d3d9::DisplayMode* out) override
    {
        const std::vector<d3d9::DisplayMode>* modes = Modes(adapter, format);
        if (modes == nullptr || mode >= modes->size() || out == nullptr)
            return d3d9::kErrInvalidCall;
        *out = (*modes)[mode];
        return d3d9::kOk;
    }
    d3d9::HResult GetAdapterDisplayMode(uint32_t adapter, d3d9::DisplayMode* mode) override
    {
        const AdapterProfile* found = Find(adapter);
        if (found == nullptr || mode == nullptr || Profile().displayModeFails)
            return d3d9::kErrInvalidCall;
        *mode = found->desktop;
        return d3d9::kOk;
    }
    d3d9::HResult CheckDeviceType(uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t backBufferFormat,
                                  int32_t) override
    {
        // Works by refusal: a combination passes unless the profile lists it or its device type.
        // CheckDeviceFormat and CheckDeviceMultiSampleType do the opposite and pass only what is
        // listed.
        const DeviceProfile& profile = Profile();
        if (Find(adapter) == nullptr || profile.refusedTypes.count(type) != 0 ||
            profile.refusedDeviceTypes.count({type, adapterFormat, backBufferFormat}) != 0)
            return d3d9::kErrNotAvailable;
        return d3d9::kOk;
    }
    d3d9::HResult CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t, uint32_t usage, uint32_t resourceType,
                                    uint32_t format) override
    {
        // The key order is usage, resource type, format, and all three must match exactly. A usage
        // that combines several flags needs its own entry.
        if (Find(adapter) == nullptr || Profile().formats.count({usage, resourceType, format}) == 0)
            return d3d9::kErrNotAvailable;
        return d3d9::kOk;
    }
    d3d9::HResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t format, int32_t, uint32_t multiSample,
                                             uint32_t* qualityLevels) override
    {
        if (Find(adapter) == nullptr || Profile().multiSamples.count({format, multiSample}) == 0)
            return d3d9::kErrNotAvailable;
        // One quality level means that only quality 0 can be used. On refusal the caller's value
        // is left untouched.
        if (qualityLevels != nullptr)
            *qualityLevels = 1;
        return d3d9::kOk;
    }
    d3d9::HResult CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t, uint32_t depth) override
    {
        // Looks at the depth format only; the adapter and render target formats do not affect the
        // answer.
        if (Find(adapter) == nullptr || Profile().refusedDepthMatches.count(depth) != 0)
            return d3d9::kErrNotAvailable;
        return d3d9::kOk;
    }
    d3d9::HResult GetDeviceCaps(uint32_t adapter, uint32_t type, d3d9::Caps* caps) override
    {
        const AdapterProfile* found = Find(adapter);
        if (found == nullptr || caps == nullptr)
            return d3d9::kErrInvalidCall;
        *caps = found->caps;
        // Type and ordinal come from the question and overwrite whatever the profile's caps hold,
        // so a profile need not set them.
        caps->deviceType = type;
        caps->adapterOrdinal = adapter;
        return d3d9::kOk;
    }
    void* GetAdapterMonitor(uint32_t adapter) override
    {
        const AdapterProfile* found = Find(adapter);
        return found == nullptr ? nullptr : found->monitor;
    }
    d3d9::HResult CreateDevice(uint32_t adapter, uint32_t type, void*, uint32_t behaviorFlags,
                               d3d9::PresentParameters* params, d3d9::Device** device) override
    {
        const DeviceProfile& profile = Profile();
        d3d9::HResult result = d3d9::kOk;
        const auto failure = profile.createFailures.find(type);
        // Bad arguments win over a failure set in the profile. The result is settled before
        // logging, so the log line carries the final code.
        if (Find(adapter) == nullptr || params == nullptr || device == nullptr)
            result = d3d9::kErrInvalidCall;
        else if (failure != profile.createFailures.end())
            result = failure->second;
        Record(Format("CreateDevice %u %u %X %X", adapter, type, behaviorFlags, static_cast<uint32_t>(result)));
        if (!d3d9::Succeeded(result))
            return result;
        // Reached only on success: a failed creation leaves the last parameters and the caller's
        // device pointer as they were.
        g_LastParams = *params;
        *device = new Device(*params);
        return d3d9::kOk;
    }

private:
    ~Direct3D() override = default;
    // Points into the shared profile and not at a copy, so use it within the call; replacing the
    // profile or changing its adapter list can leave it dangling.
    static const AdapterProfile* Find(uint32_t adapter)
    {
        const DeviceProfile& profile = Profile();
        return adapter < profile.adapters.size() ? &profile.adapters[adapter] : nullptr;
    }
    // Null stands for both an unknown adapter and a format without modes, so callers have only one
    // case to handle.
    static const std::vector<d3d9::DisplayMode>* Modes(uint32_t adapter, uint32_t format)
    {
        const AdapterProfile* found = Find(adapter);
        if (found == nullptr)
            return nullptr;
        const auto it = found->modes.find(format);
        return it == found->modes.end() ? nullptr : &it->second;
    }
    uint32_t m_References = 1;
};
} // namespace

// Builds a profile with one capable adapter for tests to adjust and pass to SetDeviceProfile. It
// changes no shared state itself.
DeviceProfile MakeStandardProfile()
{
    DeviceProfile profile;
    AdapterProfile adapter;
    std::snprintf(adapter.identifier.description, sizeof(adapter.identifier.description), "Test GPU");
    std::snprintf(adapter.identifier.driver, sizeof(adapter.identifier.driver), "testdrv.dll");
    adapter.identifier.vendorId = 0x10DE;
    adapter.identifier.deviceId = 0x1B80;
    // Four 16-bit parts as Direct3D packs a driver version: 0x0008, 0x000F, 0x000B and 0x1234 read
    // as 8.15.11.4660. The value must be 64 bits wide before the shift by 32.
    adapter.identifier.driverVersion = (uint64_t{0x0008000F} << 32) | 0x000B1234u;
    d3d9::Caps& caps = adapter.caps;
    caps.presentationIntervals =
        d3d9::kPresentIntervalOne | d3d9::kPresentIntervalTwo | d3d9::kPresentIntervalImmediate;
    caps.devCaps = d3d9::kDevCapsHwTransformAndLight;
    caps.vertexShaderVersion = d3d9::ShaderVersion(3, 0);
    caps.pixelShaderVersion = d3d9::ShaderVersion(3, 0);
    caps.maxTextureWidth = 8192;
    caps.maxTextureHeight = 8192;
    caps.maxSimultaneousTextures = 8;
    caps.numSimultaneousRTs = 4;
    // The modes are filed under the format they are asked for, so GetAdapterModeCount gives 2 for
    // X8R8G8B8 and 0 for any other format.
    adapter.modes[d3d9::kFmtX8R8G8B8] = {{640, 480, 60, d3d9::kFmtX8R8G8B8}, {1920, 1080, 60, d3d9::kFmtX8R8G8B8}};
    // Copies the adapter, so it must be complete by now; later changes through caps would not
    // reach the profile.
    profile.adapters.push_back(adapter);
    // Only these two depth formats pass CheckDeviceFormat. Tests that need texture formats or
    // other usages have to add them.
    for (uint32_t depth : {d3d9::kFmtD24S8, d3d9::kFmtD16})
        profile.formats.insert({d3d9::kUsageDepthStencil, d3d9::kRTypeSurface, depth});
    // Sample type 4 is the only one accepted, and for these four formats only.
    for (uint32_t format : {d3d9::kFmtA8R8G8B8, d3d9::kFmtX8R8G8B8, d3d9::kFmtD24S8, d3d9::kFmtD16})
        profile.multiSamples.insert({format, 4});
    return profile;
}

// Copies the profile and restarts both number series, so the next texture is tex1 and the next
// vertex shader vs1. Log, scripts and live counts are left alone.
void SetDeviceProfile(const DeviceProfile& profile)
{
    Profile() = profile;
    g_SurfaceNumber = 0;
    g_ObjectNumber = 0;
}

// Gives the live profile, so a test can change a single switch in the middle of a run without
// restarting the name numbers.
DeviceProfile& GetDeviceProfile()
{
    return Profile();
}

// Puts back a default-constructed profile, not the one from MakeStandardProfile, and empties the
// scripts and the log. The live counts stay, because objects made earlier still subtract from them
// when released.
void ResetDeviceProfile()
{
    Profile() = DeviceProfile();
    g_SurfaceNumber = 0;
    GetScripts() = Scripts();
    Calls().clear();
}

// Replaces whatever was still queued and does not add to it; an empty list makes every following
// present succeed. The two functions below work the same way.
void ScriptPresent(std::vector<d3d9::HResult> answers)
{
    GetScripts().present.assign(answers.begin(), answers.end());
}
void ScriptCooperativeLevel(std::vector<d3d9::HResult> answers)
{
    GetScripts().cooperative.assign(answers.begin(), answers.end());
}
void ScriptReset(std::vector<d3d9::HResult> answers)
{
    GetScripts().reset.assign(answers.begin(), answers.end());
}

// This is the live log and not a copy. Further device calls can move its strings and ClearCalls
// removes them, so copy any line that has to be kept.
const std::vector<std::string>& GetCalls()
{
    return Calls();
}
void ClearCalls()
{
    Calls().clear();
}
const d3d9::PresentParameters& GetLastPresentParameters()
{
    return g_LastParams;
}
int32_t GetLiveSurfaceCount()
{
    return g_LiveSurfaces;
}
// Points at the four floats of one register, or gives null past the last. It is the live storage,
// so a later constant call shows through the same pointer.
const float* GetVertexConstant(uint32_t index)
{
    return index < kConstantRegisters ? g_VertexConstants + index * 4 : nullptr;
}
const float* GetPixelConstant(uint32_t index)
{
    return index < kConstantRegisters ? g_PixelConstants + index * 4 : nullptr;
}
// Looks up by address without touching the object, so null or a released surface simply gives
// null. The result is good only while the surface lives, and writing to it sets what the next
// LockRect shows.
std::vector<uint8_t>* GetSurfacePixels(const void* surface)
{
    const auto it = Surface::Surfaces().find(surface);
    return it == Surface::Surfaces().end() ? nullptr : &it->second->Pixels();
}
// Lets a test give a surface a format that the creating code did not ask for. Its pixels are
// zeroed, so fill them afterwards; an unknown address is ignored.
void SetSurfaceFormat(const void* surface, uint32_t format)
{
    const auto it = Surface::Surfaces().find(surface);
    if (it != Surface::Surfaces().end())
        it->second->SetFormat(format);
}
// The level uses the face-by-face index for cubes, so level 1 of face 2 with 3 levels is 7. An
// unknown texture or an index past the end gives null.
const std::vector<uint8_t>* GetTextureLevelBytes(const void* texture, uint32_t level)
{
    const auto it = Texture::Textures().find(texture);
    return it == Texture::Textures().end() ? nullptr : it->second->LevelBytes(level);
}
// Serves vertex and index buffers alike, and gives null once the buffer has been released for the
// last time.
const std::vector<uint8_t>* GetBufferBytes(const void* buffer)
{
    const auto it = Buffers().find(buffer);
    return it == Buffers().end() ? nullptr : it->second;
}
int32_t GetLiveShaderCount()
{
    return g_LiveShaders;
}
int32_t GetLiveDeclarationCount()
{
    return g_LiveDeclarations;
}
int32_t GetQueryPollCount()
{
    return g_QueryPolls;
}
int32_t GetLiveDeviceCount()
{
    return g_LiveDevices;
}

d3d9::Direct3D* Direct3DCreate9(uint32_t sdkVersion)
{
    Record(Format("Direct3DCreate9 %u", sdkVersion));
    // Any other version gives null, as the real function does, but the attempt is already in the
    // log.
    if (sdkVersion != d3d9::kSdkVersion)
        return nullptr;
    return new Direct3D();
}

void RegisterD3D9KitModules()
{
    // Removes the earlier registration first, so calling this again replaces the module and does
    // not add a second one.
    UnregisterD3D9KitModules();
    // Static, so the array stays valid after this function returns; each call fills it anew.
    static win32::ModuleExport exports[1];
    size_t count = 0;
    // Read at registration only. With the switch off the module is added with no exports, which
    // lets a test meet a d3d9.dll without Direct3DCreate9. After changing the switch, register
    // again.
    if (Profile().exportsCreate)
        exports[count++] = {"Direct3DCreate9", reinterpret_cast<void*>(&Direct3DCreate9)};
    win32::AddBuiltinModule("d3d9.dll", exports, count, false);
}

void UnregisterD3D9KitModules()
{
    win32::RemoveBuiltinModule("d3d9.dll");
}
} // namespace d3d9kit
