/*
 * Serves Media Foundation style objects (attributes, media types, buffers, samples, a source
 * resolver and a source reader) on top of the AVI reader. A creation function wraps a file, a byte
 * stream or provided bytes in an AviByteSource, OpenMedia parses it into a shared AviMedia, and a
 * SourceReader built on that reads one chunk per ReadSample, converts it to the stream's current
 * type and returns it as a timed sample. Objects are reference counted and are handed out with one
 * reference owned by the caller. The start count, test switches and call recording live in one
 * KitState behind a mutex; creating readers and resolvers needs a successful MFStartup first.
 */
#include "Kits/MediaFoundation/include/MediaFoundationKit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "Kits/MediaFoundation/AviReader.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"

using namespace mfkit;

namespace
{
// `n` goes into both the first field and the last byte, so two identifiers differ as long as their
// numbers do. KitGuid(10) starts with 0x4d464b0a and ends in 0x0a.
constexpr MFGUID KitGuid(uint32_t n)
{
    return MFGUID{0x4d464b00u + n, 0x4f52, 0x5658, {0x8e, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, uint8_t(n)}};
}
// Subtypes: the format code over the common base of format subtypes.
constexpr MFGUID FormatGuid(uint32_t code)
{
    return MFGUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
} // namespace

// IID_IUnknown is not built here, so this ties it to number 1 of the same scheme, comparing the
// first field and the last byte.
static_assert(IID_IUnknown.Data1 == KitGuid(1).Data1 && IID_IUnknown.Data4[7] == 1, "the kit's identifiers share one base");
// Interfaces use the numbers up to 11 and attribute keys those from 32 to 47. A new identifier
// needs an unused number, or QueryInterface and attribute lookups would confuse two of them.
const IID IID_IMFAttributes = KitGuid(2);
const IID IID_IMFMediaType = KitGuid(3);
const IID IID_IMFMediaBuffer = KitGuid(4);
const IID IID_IMF2DBuffer = KitGuid(5);
const IID IID_IMFSample = KitGuid(6);
const IID IID_IMFAsyncResult = KitGuid(7);
const IID IID_IMFByteStream = KitGuid(8);
const IID IID_IMFMediaSource = KitGuid(9);
const IID IID_IMFSourceReader = KitGuid(10);
const IID IID_IMFSourceResolver = KitGuid(11);
const MFGUID GUID_NULL = MFGUID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const MFGUID MFMediaType_Video = FormatGuid(0x73646976u);
const MFGUID MFMediaType_Audio = FormatGuid(0x73647561u);
const MFGUID MFVideoFormat_RGB32 = FormatGuid(kBitmapFormatRGB32);
const MFGUID MFVideoFormat_YV12 = FormatGuid(kBitmapFormatYV12);
// The subtype carries the same format code that the AVI stream header stores.
const MFGUID MFAudioFormat_Float = FormatGuid(kAviAudioFloat);
const MFGUID MFAudioFormat_PCM = FormatGuid(kAviAudioPCM);
const MFGUID MF_MT_MAJOR_TYPE = KitGuid(32);
const MFGUID MF_MT_SUBTYPE = KitGuid(33);
const MFGUID MF_MT_FRAME_SIZE = KitGuid(34);
const MFGUID MF_MT_FRAME_RATE = KitGuid(35);
const MFGUID MF_MT_PIXEL_ASPECT_RATIO = KitGuid(36);
const MFGUID MF_MT_PAN_SCAN_ENABLED = KitGuid(37);
const MFGUID MF_MT_PAN_SCAN_APERTURE = KitGuid(38);
const MFGUID MF_MT_MINIMUM_DISPLAY_APERTURE = KitGuid(39);
const MFGUID MF_MT_GEOMETRIC_APERTURE = KitGuid(40);
const MFGUID MF_MT_DEFAULT_STRIDE = KitGuid(41);
const MFGUID MF_MT_AUDIO_NUM_CHANNELS = KitGuid(42);
const MFGUID MF_MT_AUDIO_SAMPLES_PER_SECOND = KitGuid(43);
const MFGUID MF_PD_DURATION = KitGuid(44);
const MFGUID MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS = KitGuid(45);
const MFGUID MF_SOURCE_READER_DISABLE_DXVA = KitGuid(46);
const MFGUID MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING = KitGuid(47);

bool operator==(const MFGUID& a, const MFGUID& b)
{
    // Comparing raw bytes is correct only while MFGUID has no padding between its fields.
    return std::memcmp(&a, &b, sizeof(MFGUID)) == 0;
}

bool IsEqualGUID(const MFGUID& a, const MFGUID& b)
{
    return a == b;
}

void PropVariantInit(PROPVARIANT* value)
{
    value->vt = VT_EMPTY;
    value->hVal = 0;
}

// Only resets the value and frees nothing, which suits the plain numbers GetPresentationAttribute
// stores.
HRESULT PropVariantClear(PROPVARIANT* value)
{
    if (value == nullptr)
        return E_POINTER;
    PropVariantInit(value);
    return S_OK;
}

namespace
{
// Start-up, switches and the call recording.
struct KitState
{
    // Guards all the fields below.
    std::mutex lock;
    // Successful MFStartup calls not yet matched by MFShutdown; the kit counts as started while
    // this is above zero.
    int started = 0;
    // While set, MFStartup answers E_NOTIMPL.
    bool startupFails = false;
    // Supplies the bytes for network URLs; null means such URLs are refused.
    MFKitByteProvider provider = nullptr;
    // Names of the entry points called, in order, growing until MFKitTakeCalls empties it.
    std::vector<std::string> calls;
};

KitState& Kit()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static KitState state;
    return state;
}

// Records the call and answers whether the kit is started.
bool Enter(const char* name)
{
    KitState& kit = Kit();
    std::lock_guard<std::mutex> hold(kit.lock);
    // The name is recorded before the caller checks its arguments, so refused calls show up in the
    // recording too.
    kit.calls.emplace_back(name);
    return kit.started > 0;
}

// The shared reference counting and interface answer of the kit's objects.
template<class Interface>
class KitObject : public Interface
{
public:
    // The count is atomic, so references may be taken and dropped from several threads; that says
    // nothing about the other members.
    ULONG AddRef() override { return ++m_References; }
    ULONG Release() override
    {
        // The new count is kept in a local because the member is gone once the object has deleted
        // itself. Deleting here also means these objects must be created with new.
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = Answer(iid);
        // Answer returns a borrowed pointer, so the reference is added only for an interface that
        // was found. On failure the caller's pointer has already been set to null.
        if (*object == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

protected:
    // End of the chain: each class tests its own identifier and passes the rest to its base. The
    // cast to the exact interface matters because the caller reads the void pointer as that
    // interface, and its address can differ from the object's when there are several bases.
    virtual void* Answer(const IID& iid) { return iid == IID_IUnknown ? static_cast<Interface*>(this) : nullptr; }

private:
    // Starts at one for the creator, which is why the creation functions pass on a new object
    // without calling AddRef.
    std::atomic<ULONG> m_References{1};
};

// Takes the pointer by reference and nulls it, so a second call on the same pointer does nothing.
template<class T>
void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// --- attributes and media types ---

struct AttributeValue
{
    MFGUID key;
    // VT_UI4, VT_UI8, 72 (a MFGUID), 65 (a blob).
    uint16_t type;
    // `type` decides which of number, guid and blob counts. When a key is stored again with
    // another type, the other fields may still hold their earlier values. Both integer widths
    // share `number`.
    uint64_t number;
    MFGUID guid;
    std::vector<uint8_t> blob;
};
constexpr uint16_t kTypeGuid = 72;
constexpr uint16_t kTypeBlob = 65;

// Attribute storage shared by Attributes and MediaType. A key occurs at most once, and a getter
// succeeds only for the type the value was stored with. The list is searched linearly, which suits
// the handful of keys a media type carries.
template<class Interface>
class AttributeStore : public KitObject<Interface>
{
public:
    HRESULT GetUINT32(const MFGUID& key, UINT32* value) override
    {
        // A value stored with SetUINT64 is reported as not found here rather than narrowed.
        const AttributeValue* found = Find(key, VT_UI4);
        if (found == nullptr)
            return MF_E_ATTRIBUTENOTFOUND;
        *value = UINT32(found->number);
        return S_OK;
    }
    // Store finds or creates the entry, the assignment fills it, and the comma expression then
    // yields S_OK.
    HRESULT SetUINT32(const MFGUID& key, UINT32 value) override { return Store(key, VT_UI4).number = value, S_OK; }
    HRESULT GetUINT64(const MFGUID& key, UINT64* value) override
    {
        const AttributeValue* found = Find(key, VT_UI8);
        if (found == nullptr)
            return MF_E_ATTRIBUTENOTFOUND;
        *value = found->number;
        return S_OK;
    }
    HRESULT SetUINT64(const MFGUID& key, UINT64 value) override { return Store(key, VT_UI8).number = value, S_OK; }
    HRESULT GetGUID(const MFGUID& key, MFGUID* value) override
    {
        const AttributeValue* found = Find(key, kTypeGuid);
        if (found == nullptr)
            return MF_E_ATTRIBUTENOTFOUND;
        *value = found->guid;
        return S_OK;
    }
    HRESULT SetGUID(const MFGUID& key, const MFGUID& value) override { return Store(key, kTypeGuid).guid = value, S_OK; }
    HRESULT GetBlob(const MFGUID& key, uint8_t* buffer, UINT32 size, UINT32* stored) override
    {
        const AttributeValue* found = Find(key, kTypeBlob);
        if (found == nullptr)
            return MF_E_ATTRIBUTENOTFOUND;
        // A buffer that is too small gets nothing: neither the bytes nor `stored` is written.
        if (buffer == nullptr || size < found->blob.size())
            return E_INVALIDARG;
        std::memcpy(buffer, found->blob.data(), found->blob.size());
        if (stored != nullptr)
            *stored = UINT32(found->blob.size());
        return S_OK;
    }
    HRESULT SetBlob(const MFGUID& key, const uint8_t* buffer, UINT32 size) override
    {
        // A null buffer is fine with size zero and stores an empty blob.
        if (buffer == nullptr && size != 0)
            return E_POINTER;
        Store(key, kTypeBlob).blob.assign(buffer, buffer + size);
        return S_OK;
    }
    HRESULT DeleteItem(const MFGUID& key) override
    {
        // Deleting a key that is not there succeeds as well.
        m_Values.erase(std::remove_if(m_Values.begin(), m_Values.end(),
                                      [&](const AttributeValue& v) { return v.key == key; }),
                       m_Values.end());
        return S_OK;
    }
    HRESULT GetCount(UINT32* count) override
    {
        *count = UINT32(m_Values.size());
        return S_OK;
    }

    // Public so that MediaType::Copy can fill the list of another object.
    std::vector<AttributeValue> m_Values;

protected:
    void* Answer(const IID& iid) override
    {
        if (iid == IID_IMFAttributes)
            return static_cast<IMFAttributes*>(this);
        return KitObject<Interface>::Answer(iid);
    }

private:
    // Keys are unique, so the first match settles the search, and a match of another type counts
    // as absent.
    const AttributeValue* Find(const MFGUID& key, uint16_t type) const
    {
        for (const AttributeValue& value : m_Values)
            if (value.key == key)
                return value.type == type ? &value : nullptr;
        return nullptr;
    }
    // Returns the entry of `key`, retagged with the new type, or a new one. The reference holds
    // only until the next entry is added, as the vector may then move, so callers assign through
    // it at once.
    AttributeValue& Store(const MFGUID& key, uint16_t type)
    {
        for (AttributeValue& value : m_Values)
            if (value.key == key)
            {
                value.type = type;
                return value;
            }
        m_Values.push_back(AttributeValue{key, type, 0, GUID_NULL, {}});
        return m_Values.back();
    }
};

class Attributes final : public AttributeStore<IMFAttributes>
{
};

class MediaType final : public AttributeStore<IMFMediaType>
{
public:
    HRESULT GetMajorType(MFGUID* type) override { return GetGUID(MF_MT_MAJOR_TYPE, type); }
    // The copy has its own attribute list and a single reference that belongs to the caller.
    // Changing a type obtained from the reader therefore leaves the reader's current type alone.
    MediaType* Copy() const
    {
        MediaType* copy = new MediaType;
        copy->m_Values = m_Values;
        return copy;
    }

protected:
    void* Answer(const IID& iid) override
    {
        if (iid == IID_IMFMediaType)
            return static_cast<IMFMediaType*>(this);
        return AttributeStore<IMFMediaType>::Answer(iid);
    }
};

// --- buffers and samples ---

class MediaBuffer final : public KitObject<IMFMediaBuffer>, public IMF2DBuffer
{
public:
    // A 2D buffer answers the 2D interface, top row first at `pitch`.
    MediaBuffer(std::vector<uint8_t>&& bytes, bool twoD, LONG pitch)
        : m_Bytes(std::move(bytes)), m_Length(DWORD(m_Bytes.size())), m_TwoD(twoD), m_Pitch(pitch)
    {
    }
    // Both bases declare the reference counting methods. Overriding them here sends calls through
    // either interface to the one count in KitObject.
    ULONG AddRef() override { return KitObject<IMFMediaBuffer>::AddRef(); }
    ULONG Release() override { return KitObject<IMFMediaBuffer>::Release(); }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        return KitObject<IMFMediaBuffer>::QueryInterface(iid, object);
    }
    // Counts the lock but does not exclude other holders. The pointer stays valid for the life of
    // the buffer because m_Bytes is never resized after construction.
    HRESULT Lock(BYTE** buffer, DWORD* maxLength, DWORD* currentLength) override
    {
        if (buffer == nullptr)
            return E_POINTER;
        *buffer = m_Bytes.data();
        if (maxLength != nullptr)
            *maxLength = DWORD(m_Bytes.size());
        if (currentLength != nullptr)
            *currentLength = m_Length;
        ++m_Locks;
        return S_OK;
    }
    // An unlock without a matching lock is refused, so the count cannot go negative.
    HRESULT Unlock() override { return m_Locks > 0 ? (--m_Locks, S_OK) : MF_E_INVALIDREQUEST; }
    HRESULT GetCurrentLength(DWORD* length) override { return *length = m_Length, S_OK; }
    // Changes only the number of bytes reported as used; the storage and its contents stay as they
    // are.
    HRESULT SetCurrentLength(DWORD length) override
    {
        if (length > m_Bytes.size())
            return E_INVALIDARG;
        m_Length = length;
        return S_OK;
    }
    HRESULT GetMaxLength(DWORD* length) override { return *length = DWORD(m_Bytes.size()), S_OK; }
    // Uses the same counter as Lock, which is why Unlock2D can simply forward to Unlock.
    HRESULT Lock2D(BYTE** scanline0, LONG* pitch) override
    {
        ++m_Locks;
        return GetScanline0AndPitch(scanline0, pitch);
    }
    HRESULT Unlock2D() override { return Unlock(); }
    // Does not touch the lock count. The first row in memory is reported together with the pitch
    // given at construction.
    HRESULT GetScanline0AndPitch(BYTE** scanline0, LONG* pitch) override
    {
        *scanline0 = m_Bytes.data();
        *pitch = m_Pitch;
        return S_OK;
    }
    HRESULT IsContiguousFormat(BOOL* contiguous) override { return *contiguous = 1, S_OK; }
    HRESULT GetContiguousLength(DWORD* length) override { return *length = m_Length, S_OK; }

protected:
    void* Answer(const IID& iid) override
    {
        if (iid == IID_IMFMediaBuffer)
            return static_cast<IMFMediaBuffer*>(this);
        // Only buffers laid out top row first offer the 2D interface. For a frame left bottom-up
        // the query fails with E_NOINTERFACE, and the caller has to use Lock with the stride from
        // the media type.
        if (iid == IID_IMF2DBuffer && m_TwoD)
            return static_cast<IMF2DBuffer*>(this);
        return KitObject<IMFMediaBuffer>::Answer(iid);
    }

private:
    std::vector<uint8_t> m_Bytes;
    // Bytes in use, at most the size of m_Bytes; it starts out equal to it.
    DWORD m_Length;
    bool m_TwoD;
    // Bytes from one row to the next; zero for audio.
    LONG m_Pitch;
    int m_Locks = 0;
};

// Holds references to its buffers and an optional time stamp. ReadSample is where samples get
// their time.
class Sample final : public KitObject<IMFSample>
{
public:
    ~Sample() override
    {
        // Gives back the references taken in AddBuffer.
        for (IMFMediaBuffer* buffer : m_Buffers)
            buffer->Release();
    }
    HRESULT GetSampleTime(LONGLONG* time) override
    {
        // A sample without a time fails instead of reporting zero, which is a valid time.
        if (!m_HasTime)
            return E_FAIL;
        *time = m_Time;
        return S_OK;
    }
    HRESULT SetSampleTime(LONGLONG time) override
    {
        m_Time = time;
        m_HasTime = true;
        return S_OK;
    }
    HRESULT GetBufferCount(DWORD* count) override { return *count = DWORD(m_Buffers.size()), S_OK; }
    HRESULT AddBuffer(IMFMediaBuffer* buffer) override
    {
        if (buffer == nullptr)
            return E_POINTER;
        // The sample takes its own reference, so the caller still has to release the one it holds.
        buffer->AddRef();
        m_Buffers.push_back(buffer);
        return S_OK;
    }
    // The kit's samples hold one buffer, which is already contiguous.
    HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) override
    {
        // Nothing is merged: a sample with no buffer or with several fails.
        if (m_Buffers.size() != 1)
            return E_FAIL;
        // The caller receives the sample's own buffer with an extra reference, so writes to it are
        // visible through the sample.
        m_Buffers[0]->AddRef();
        *buffer = m_Buffers[0];
        return S_OK;
    }

protected:
    void* Answer(const IID& iid) override
    {
        return iid == IID_IMFSample ? static_cast<IMFSample*>(this) : KitObject<IMFSample>::Answer(iid);
    }

private:
    std::vector<IMFMediaBuffer*> m_Buffers;
    LONGLONG m_Time = 0;
    bool m_HasTime = false;
};

// Keeps an object and a state alive for an asynchronous operation and carries its status. Either
// pointer may be null, in which case its getter answers E_POINTER.
class AsyncResult final : public KitObject<IMFAsyncResult>
{
public:
    AsyncResult(IUnknown* object, IUnknown* state) : m_Object(object), m_State(state)
    {
        if (m_Object != nullptr)
            m_Object->AddRef();
        if (m_State != nullptr)
            m_State->AddRef();
    }
    ~AsyncResult() override
    {
        ReleaseAndClear(m_Object);
        ReleaseAndClear(m_State);
    }
    HRESULT GetState(IUnknown** state) override
    {
        if (m_State == nullptr)
            return E_POINTER;
        m_State->AddRef();
        *state = m_State;
        return S_OK;
    }
    HRESULT GetStatus() override { return m_Status; }
    HRESULT SetStatus(HRESULT status) override { return m_Status = status, S_OK; }
    HRESULT GetObject(IUnknown** object) override
    {
        if (m_Object == nullptr)
            return E_POINTER;
        m_Object->AddRef();
        *object = m_Object;
        return S_OK;
    }
    // The pointer is borrowed and valid only while this result lives; GetState is the variant that
    // adds a reference.
    IUnknown* GetStateNoAddRef() override { return m_State; }

protected:
    void* Answer(const IID& iid) override
    {
        return iid == IID_IMFAsyncResult ? static_cast<IMFAsyncResult*>(this)
                                         : KitObject<IMFAsyncResult>::Answer(iid);
    }

private:
    IUnknown* m_Object;
    IUnknown* m_State;
    HRESULT m_Status = S_OK;
};

// --- byte sources of the AVI reader ---

class FileSource final : public AviByteSource
{
public:
    bool Open(const char* path)
    {
        // The size is taken once, at opening, and all later bounds checks work with that value.
        m_Open = m_File.Open(path, kFileOpenRead);
        if (m_Open)
            m_Length = m_File.Size();
        return m_Open;
    }
    ~FileSource() override
    {
        // Close is called only for a file that Open really opened, so a source whose Open failed
        // can be destroyed normally.
        if (m_Open)
            m_File.Close();
    }
    bool ReadAt(uint64_t position, size_t length, uint8_t* buffer) override
    {
        uint64_t read = 0;
        // A short read counts as failure, as the AviByteSource contract demands every byte.
        return m_File.ReadAt(position, length, buffer, &read) && read == length;
    }
    uint64_t GetLength() const override { return m_Length; }

private:
    FileAccessor m_File;
    bool m_Open = false;
    uint64_t m_Length = 0;
};

// Serves a file that is already completely in memory, as delivered by the byte provider.
class MemorySource final : public AviByteSource
{
public:
    explicit MemorySource(std::vector<uint8_t>&& bytes) : m_Bytes(std::move(bytes)) {}
    bool ReadAt(uint64_t position, size_t length, uint8_t* buffer) override
    {
        // Comparing against the remaining size avoids `position + length`, which could wrap.
        if (position > m_Bytes.size() || length > m_Bytes.size() - position)
            return false;
        std::memcpy(buffer, m_Bytes.data() + position, length);
        return true;
    }
    uint64_t GetLength() const override { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

// Adapts a caller's byte stream and holds a reference to it as long as the parsed media lives.
// Every read moves the stream's own position, so others using the same stream cannot count on it
// staying put.
class StreamSource final : public AviByteSource
{
public:
    explicit StreamSource(IMFByteStream* stream) : m_Stream(stream)
    {
        m_Stream->AddRef();
        QWORD length = 0;
        // If the length is not available it stays zero, and ParseAvi then refuses the source as
        // too short.
        if (SUCCEEDED(m_Stream->GetLength(&length)))
            m_Length = length;
    }
    ~StreamSource() override { m_Stream->Release(); }
    bool ReadAt(uint64_t position, size_t length, uint8_t* buffer) override
    {
        if (FAILED(m_Stream->SetCurrentPosition(position)))
            return false;
        size_t done = 0;
        // Read may deliver less than asked, so the loop goes on until all bytes are there. A
        // successful read of zero bytes means the data ended early; without that test the loop
        // would never finish.
        while (done < length)
        {
            // Requests are capped at 2^30 bytes so that the conversion to ULONG cannot cut off a
            // large length.
            const ULONG ask = ULONG(std::min<size_t>(length - done, 1u << 30));
            ULONG read = 0;
            if (FAILED(m_Stream->Read(buffer + done, ask, &read)) || read == 0)
                return false;
            done += read;
        }
        return true;
    }
    uint64_t GetLength() const override { return m_Length; }

private:
    IMFByteStream* m_Stream;
    uint64_t m_Length = 0;
};

// One parsed file with its bytes, shared by a media source and its readers.
struct AviMedia
{
    // Needed beyond parsing: the file tables hold only offsets, and ReadSample fetches the chunk
    // bytes from here.
    std::unique_ptr<AviByteSource> source;
    AviFile file;
};

// Takes over the source and parses it. On failure `media` is reset, which also destroys the source
// and so closes the file or releases the stream.
HRESULT OpenMedia(std::unique_ptr<AviByteSource> source, std::shared_ptr<AviMedia>& media)
{
    media = std::make_shared<AviMedia>();
    media->source = std::move(source);
    if (!ParseAvi(*media->source, media->file))
    {
        media.reset();
        return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    }
    return S_OK;
}

// Carries parsed media from the resolver to MFCreateSourceReaderFromMediaSource.
class MediaSource final : public KitObject<IMFMediaSource>
{
public:
    explicit MediaSource(std::shared_ptr<AviMedia> media) : m_Media(std::move(media)) {}
    HRESULT GetCharacteristics(DWORD* characteristics) override;
    // Nothing to stop here: readers made from this source hold their own share of the media and go
    // on working.
    HRESULT Shutdown() override { return S_OK; }
    const std::shared_ptr<AviMedia>& Media() const { return m_Media; }

protected:
    void* Answer(const IID& iid) override
    {
        return iid == IID_IMFMediaSource ? static_cast<IMFMediaSource*>(this)
                                         : KitObject<IMFMediaSource>::Answer(iid);
    }

private:
    std::shared_ptr<AviMedia> m_Media;
};

// Shared by the media source and the reader, so both report the same abilities, and
// SetCurrentPosition obeys the result. A file without an index can still seek but is marked slow.
DWORD Characteristics(const AviFile& file)
{
    if ((file.mainFlags & kAviKitFlagUnseekable) != 0)
        return 0;
    return file.hasIndex ? MFMEDIASOURCE_CAN_SEEK : MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_HAS_SLOW_SEEK;
}

HRESULT MediaSource::GetCharacteristics(DWORD* characteristics)
{
    *characteristics = Characteristics(m_Media->file);
    return S_OK;
}

class SourceResolver final : public KitObject<IMFSourceResolver>
{
public:
    HRESULT CreateObjectFromByteStream(IMFByteStream* stream, const WCHAR* url, DWORD flags, IUnknown* props,
                                       MF_OBJECT_TYPE* type, IUnknown** object) override
    {
        (void)url;
        (void)props;
        if (stream == nullptr || object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // The outputs start as "nothing" and are filled only after the parse succeeds, so early
        // returns leave them defined.
        if (type != nullptr)
            *type = MF_OBJECT_INVALID;
        // Media sources are the only kind of object made here, so the caller must ask for one.
        if ((flags & MF_RESOLUTION_MEDIASOURCE) == 0)
            return E_INVALIDARG;
        std::shared_ptr<AviMedia> media;
        // StreamSource adds its own reference to the stream and gives it back if the parse fails.
        const HRESULT hr = OpenMedia(std::unique_ptr<AviByteSource>(new StreamSource(stream)), media);
        if (FAILED(hr))
            return hr;
        *object = static_cast<IMFMediaSource*>(new MediaSource(media));
        if (type != nullptr)
            *type = MF_OBJECT_MEDIASOURCE;
        return S_OK;
    }

protected:
    void* Answer(const IID& iid) override
    {
        return iid == IID_IMFSourceResolver ? static_cast<IMFSourceResolver*>(this)
                                            : KitObject<IMFSourceResolver>::Answer(iid);
    }
};

// --- conversions ---

uint8_t Clamp255(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

int32_t AlignUp16(int32_t value)
{
    // 1080 becomes 1088, while 1088 stays as it is. Works for the positive heights that the parser
    // lets through.
    return (value + 15) & ~15;
}

// The top-down row r of an RGB32 frame as stored.
const uint8_t* RgbRow(const AviStream& s, const uint8_t* frame, int32_t r)
{
    // For a bottom-up frame of 480 rows, row 0 is stored row 479. Callers can thus work top-down
    // without knowing the stored order.
    const size_t rowBytes = size_t(s.width) * 4;
    return frame + rowBytes * size_t(s.topDown ? r : s.height - 1 - r);
}

// YV12 output: a Y plane of `width` x H rows (H the height raised to a
// multiple of 16), then V and U planes of half the width and H/2 rows.
std::vector<uint8_t> ToYV12(const AviStream& s, const uint8_t* frame)
{
    // A 640 x 360 frame gets 368 rows: the Y plane takes 235520 bytes, V starts at 235520, U at
    // 294400, and the total is 353280. The added rows keep the zero fill.
    const size_t w = size_t(s.width), h = size_t(s.height), rows = size_t(AlignUp16(s.height));
    std::vector<uint8_t> out(w * rows * 3 / 2, 0);
    uint8_t* y = out.data();
    uint8_t* v = y + w * rows;
    uint8_t* u = v + (w / 2) * (rows / 2);
    // The planes are copied one by one because the stored ones have no added rows. A single copy
    // would put V and U at the wrong offsets whenever the height is not a multiple of 16.
    if (s.yv12)
    {
        const uint8_t* sv = frame + w * h;
        const uint8_t* su = sv + (w / 2) * (h / 2);
        std::memcpy(y, frame, w * h);
        std::memcpy(v, sv, (w / 2) * (h / 2));
        std::memcpy(u, su, (w / 2) * (h / 2));
        return out;
    }
    // Integer luma over bytes in the order B, G, R. White gives 56228 >> 8 = 219, plus 16 = 235,
    // and black gives 16, so the sum always fits in a byte.
    for (size_t r = 0; r < h; ++r)
    {
        const uint8_t* p = RgbRow(s, frame, int32_t(r));
        for (size_t x = 0; x < w; ++x, p += 4)
            y[r * w + x] = uint8_t(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16);
    }
    // One U and one V value per 2 x 2 block. SetCurrentMediaType refuses YV12 for odd sides, so no
    // row or column is left over for a stream that gets here.
    for (size_t r = 0; r + 1 < h; r += 2)
    {
        const uint8_t* a = RgbRow(s, frame, int32_t(r));
        const uint8_t* b = RgbRow(s, frame, int32_t(r + 1));
        for (size_t x = 0; x + 1 < w; x += 2)
        {
            int sum[3] = {0, 0, 0};
            // The added 2 rounds to nearest: 10, 10, 11, 11 sum to 42 and give 11.
            for (int c = 0; c < 3; ++c)
                sum[c] = (a[x * 4 + c] + a[x * 4 + 4 + c] + b[x * 4 + c] + b[x * 4 + 4 + c] + 2) / 4;
            const int B = sum[0], G = sum[1], R = sum[2];
            // The three factors add up to zero, so any grey gives exactly 128. The results stay
            // between 16 and 240 and need no clamping.
            u[(r / 2) * (w / 2) + x / 2] = uint8_t(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
            v[(r / 2) * (w / 2) + x / 2] = uint8_t(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
        }
    }
    return out;
}

// RGB32 output, top row first (bytes B, G, R, 255).
std::vector<uint8_t> ToRGB32(const AviStream& s, const uint8_t* frame)
{
    const size_t w = size_t(s.width), h = size_t(s.height);
    std::vector<uint8_t> out(w * h * 4);
    // RGB32 input is only put into top-down order; rows are copied whole, including the fourth
    // byte of each pixel.
    if (!s.yv12)
    {
        for (size_t r = 0; r < h; ++r)
            std::memcpy(out.data() + r * w * 4, RgbRow(s, frame, int32_t(r)), w * 4);
        return out;
    }
    // The stored planes follow each other without added rows, V before U.
    const uint8_t* v = frame + w * h;
    const uint8_t* u = v + (w / 2) * (h / 2);
    for (size_t r = 0; r < h; ++r)
        for (size_t x = 0; x < w; ++x)
        {
            // Inverse of the luma scale: 235 gives C = 219, and (298 * 219 + 128) >> 8 = 255. A
            // stored 0 gives C = -16 and a negative result, which is why every channel is clamped.
            const int C = frame[r * w + x] - 16;
            // Halving row and column lets the four pixels of a 2 x 2 block share one chroma pair.
            const int D = u[(r / 2) * (w / 2) + x / 2] - 128;
            const int E = v[(r / 2) * (w / 2) + x / 2] - 128;
            uint8_t* p = out.data() + (r * w + x) * 4;
            p[0] = Clamp255((298 * C + 516 * D + 128) >> 8);
            p[1] = Clamp255((298 * C - 100 * D - 208 * E + 128) >> 8);
            p[2] = Clamp255((298 * C + 409 * E + 128) >> 8);
            p[3] = 255;
        }
    return out;
}

// --- the source reader ---

MediaType* NativeType(const AviStream& s, DWORD index)
{
    // The new type's single reference passes to the caller.
    MediaType* type = new MediaType;
    if (s.video)
    {
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, s.yv12 ? MFVideoFormat_YV12 : MFVideoFormat_RGB32);
        // Width goes in the upper half and height in the lower: 640 x 480 is 0x00000280000001E0.
        // The frame rate is packed the same way, rate over scale.
        type->SetUINT64(MF_MT_FRAME_SIZE, uint64_t(uint32_t(s.width)) << 32 | uint32_t(s.height));
        type->SetUINT64(MF_MT_FRAME_RATE, uint64_t(s.rate) << 32 | s.scale);
        type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, uint64_t(1) << 32 | 1);
        // The sign tells the row order: a bottom-up RGB32 frame 640 pixels wide has a stride of
        // -2560. It is stored as the unsigned bit pattern, so a consumer must convert it back to a
        // signed value.
        const LONG stride = s.yv12 ? LONG(s.width) : s.topDown ? LONG(s.width) * 4 : -LONG(s.width) * 4;
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, UINT32(stride));
        return type;
    }
    // Index 0 gives the stored format and index 1 the other one: a PCM stream offers Float second,
    // and a Float stream offers PCM second.
    const bool flt = (s.format == kAviAudioFloat) != (index == 1);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, flt ? MFAudioFormat_Float : MFAudioFormat_PCM);
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, s.channels);
    type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, s.sampleRate);
    return type;
}

// Reads the chunks of a shared AviMedia. Selection, current type and read position belong to each
// reader, so several readers on the same media advance independently.
class SourceReader final : public KitObject<IMFSourceReader>
{
public:
    explicit SourceReader(std::shared_ptr<AviMedia> media) : m_Media(std::move(media))
    {
        const AviFile& file = m_Media->file;
        // One state per file stream at the same index. The vector keeps this size from here on, so
        // both can be addressed with the number from Resolve.
        m_Streams.resize(file.streams.size());
        bool audioSelected = false;
        for (size_t i = 0; i < m_Streams.size(); ++i)
        {
            m_Streams[i].current = NativeType(file.streams[i], 0);
            // Video and the first audio stream start out selected; further audio streams must be
            // selected before ReadSample accepts them.
            const bool firstAudio = !file.streams[i].video && !audioSelected;
            m_Streams[i].selected = file.streams[i].video || firstAudio;
            audioSelected |= firstAudio;
        }
    }
    ~SourceReader() override
    {
        for (StreamState& stream : m_Streams)
            ReleaseAndClear(stream.current);
    }

    HRESULT GetStreamSelection(DWORD stream, BOOL* selected) override
    {
        const int index = Resolve(stream);
        if (index < 0)
            return MF_E_INVALIDSTREAMNUMBER;
        *selected = m_Streams[size_t(index)].selected;
        return S_OK;
    }
    HRESULT SetStreamSelection(DWORD stream, BOOL selected) override
    {
        // This value addresses all streams at once and has to be tested before Resolve, which
        // would treat it as a stream number.
        if (stream == 0xFFFFFFFEu)
        {
            for (StreamState& state : m_Streams)
                state.selected = selected != 0;
            return S_OK;
        }
        const int index = Resolve(stream);
        if (index < 0)
            return MF_E_INVALIDSTREAMNUMBER;
        // Only the flag changes. The read position stays, so a stream that is selected again
        // continues where it stopped.
        m_Streams[size_t(index)].selected = selected != 0;
        return S_OK;
    }
    HRESULT GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type) override
    {
        const int at = Resolve(stream);
        if (at < 0)
            return MF_E_INVALIDSTREAMNUMBER;
        const AviStream& s = m_Media->file.streams[size_t(at)];
        // Only audio streams carrying this flag list a second type; the others end the enumeration
        // at index 1.
        const DWORD count = !s.video && (s.flags & kAviKitFlagTwoTypes) != 0 ? 2 : 1;
        if (index >= count)
            return MF_E_NO_MORE_TYPES;
        *type = NativeType(s, index);
        return S_OK;
    }
    HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) override
    {
        const int at = Resolve(stream);
        if (at < 0)
            return MF_E_INVALIDSTREAMNUMBER;
        *type = m_Streams[size_t(at)].current->Copy();
        return S_OK;
    }
    HRESULT SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type) override;
    HRESULT SetCurrentPosition(const MFGUID& format, const PROPVARIANT& position) override;
    HRESULT ReadSample(DWORD stream, DWORD controlFlags, DWORD* actualStream, DWORD* streamFlags,
                       LONGLONG* timestamp, IMFSample** sample) override;
    // Samples are read on demand and none are queued, so there is nothing to drop. The read
    // positions do not change.
    HRESULT Flush(DWORD stream) override
    {
        (void)stream;
        return S_OK;
    }
    HRESULT GetPresentationAttribute(DWORD stream, const MFGUID& key, PROPVARIANT* value) override;

protected:
    void* Answer(const IID& iid) override
    {
        return iid == IID_IMFSourceReader ? static_cast<IMFSourceReader*>(this)
                                          : KitObject<IMFSourceReader>::Answer(iid);
    }

private:
    struct StreamState
    {
        // Owned reference, replaced by SetCurrentMediaType and released in the destructor.
        MediaType* current = nullptr;
        bool selected = false;
        // Index of the chunk the next ReadSample returns; equal to the chunk count at the end of
        // the stream.
        size_t next = 0;
    };

    // Turns a stream number or one of the two "first stream" values into an index, or -1 if there
    // is no such stream. The other methods go through it before touching m_Streams.
    int Resolve(DWORD stream) const
    {
        const AviFile& file = m_Media->file;
        if (stream == MF_SOURCE_READER_FIRST_VIDEO_STREAM || stream == MF_SOURCE_READER_FIRST_AUDIO_STREAM)
        {
            const bool video = stream == MF_SOURCE_READER_FIRST_VIDEO_STREAM;
            for (size_t i = 0; i < file.streams.size(); ++i)
                if (file.streams[i].video == video)
                    return int(i);
            return -1;
        }
        return stream < file.streams.size() ? int(stream) : -1;
    }

    // The chunk as a sample in the current subtype; stored bytes that need no
    // conversion become the buffer itself.
    IMFSample* MakeSample(const AviStream& s, const StreamState& state, std::vector<uint8_t>&& bytes);

    std::shared_ptr<AviMedia> m_Media;
    std::vector<StreamState> m_Streams;
};

// Only the major type and subtype of the request are used. The new current type is built from the
// native one, so size, rate, channels and sample rate cannot be changed this way. The old type is
// replaced only at the end, so a refused request leaves it in force.
HRESULT SourceReader::SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type)
{
    (void)reserved;
    const int at = Resolve(stream);
    if (at < 0)
        return MF_E_INVALIDSTREAMNUMBER;
    if (type == nullptr)
        return E_POINTER;
    const AviStream& s = m_Media->file.streams[size_t(at)];
    MFGUID major, subtype;
    if (FAILED(type->GetMajorType(&major)) || FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)))
        return MF_E_INVALIDMEDIATYPE;
    // A fresh object with one reference; every path below must either release it or store it in
    // the stream state.
    MediaType* current = NativeType(s, 0);
    if (s.video && major == MFMediaType_Video && (subtype == MFVideoFormat_RGB32 || subtype == MFVideoFormat_YV12))
    {
        const bool yv12 = subtype == MFVideoFormat_YV12;
        // The YV12 conversion works on 2 x 2 blocks, so an odd width or height cannot be
        // represented.
        if (yv12 && (s.width % 2 != 0 || s.height % 2 != 0))
        {
            current->Release();
            return MF_E_INVALIDMEDIATYPE;
        }
        current->SetGUID(MF_MT_SUBTYPE, subtype);
        // Bottom-up RGB32 stays as stored; converted frames come top row
        // first, YV12 without a stride of its own.
        if (yv12)
            current->DeleteItem(MF_MT_DEFAULT_STRIDE);
        else if (s.yv12)
            current->SetUINT32(MF_MT_DEFAULT_STRIDE, UINT32(s.width * 4));
    }
    else if (!s.video && major == MFMediaType_Audio &&
             (subtype == MFAudioFormat_Float ||
              (subtype == MFAudioFormat_PCM && s.format == kAviAudioPCM)))
        current->SetGUID(MF_MT_SUBTYPE, subtype);
    else
    {
        current->Release();
        return MF_E_INVALIDMEDIATYPE;
    }
    ReleaseAndClear(m_Streams[size_t(at)].current);
    m_Streams[size_t(at)].current = current;
    return S_OK;
}

// Moves every stream, selected or not, to its first chunk that starts at or after the position.
// There is no seeking inside a chunk.
HRESULT SourceReader::SetCurrentPosition(const MFGUID& format, const PROPVARIANT& position)
{
    // Only the default time format with a signed 64-bit value is understood.
    if (format != GUID_NULL || position.vt != VT_I8)
        return E_INVALIDARG;
    if (position.hVal < 0)
        return E_INVALIDARG;
    if ((Characteristics(m_Media->file) & MFMEDIASOURCE_CAN_SEEK) == 0)
        return MF_E_INVALIDREQUEST;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        const AviStream& s = m_Media->file.streams[i];
        // The binary search works because chunk start times never decrease. At rate 30 and scale
        // 1, position 333334 finds frame 1 and 333335 finds frame 2. As UnitTime is used here and
        // for the sample times alike, seeking to a returned time finds that chunk again.
        const auto first = std::partition_point(s.chunks.begin(), s.chunks.end(), [&](const AviChunk& chunk) {
            return s.UnitTime(chunk.firstUnit) < position.hVal;
        });
        // A position after the last chunk gives the chunk count, and the next ReadSample reports
        // the end of the stream.
        m_Streams[i].next = size_t(first - s.chunks.begin());
    }
    return S_OK;
}

IMFSample* SourceReader::MakeSample(const AviStream& s, const StreamState& state, std::vector<uint8_t>&& bytes)
{
    // The order of the tests below matters: YV12 output is settled first, so the remaining video
    // cases all deliver RGB32. A bottom-up frame is passed on unflipped with a negative pitch,
    // matching the stride in its media type, and other frames go through ToRGB32.
    MFGUID subtype = GUID_NULL;
    state.current->GetGUID(MF_MT_SUBTYPE, &subtype);
    MediaBuffer* buffer = nullptr;
    if (s.video && subtype == MFVideoFormat_YV12)
        buffer = new MediaBuffer(ToYV12(s, bytes.data()), true, LONG(s.width));
    else if (s.video && !s.yv12 && !s.topDown)
        buffer = new MediaBuffer(std::move(bytes), false, -LONG(s.width) * 4);
    else if (s.video)
        buffer = new MediaBuffer(ToRGB32(s, bytes.data()), true, LONG(s.width) * 4);
    else if (subtype == MFAudioFormat_Float && s.format == kAviAudioPCM)
    {
        // Two bytes of PCM become four of float, so the sample at byte i is written at byte 2 * i.
        std::vector<uint8_t> floats(bytes.size() * 2);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        {
            // Joined low byte first, then read as signed. Dividing by 32768 maps -32768 to -1.0
            // and 16384 to 0.5, so the result stays below 1.0.
            const int16_t value = int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8));
            const float f = float(value) / 32768.0f;
            std::memcpy(floats.data() + i * 2, &f, 4);
        }
        buffer = new MediaBuffer(std::move(floats), false, 0);
    }
    else
        buffer = new MediaBuffer(std::move(bytes), false, 0);
    Sample* sample = new Sample;
    sample->AddBuffer(buffer);
    // AddBuffer took its own reference. Dropping the first one leaves the sample as sole owner,
    // and the buffer goes away with it.
    buffer->Release();
    return sample;
}

// Delivers the next chunk of one stream and steps forward. Every output pointer is optional, and
// flags and sample are cleared first so that early returns leave them defined.
HRESULT SourceReader::ReadSample(DWORD stream, DWORD controlFlags, DWORD* actualStream, DWORD* streamFlags,
                                 LONGLONG* timestamp, IMFSample** sample)
{
    (void)controlFlags;
    DWORD flags = 0;
    if (streamFlags != nullptr)
        *streamFlags = 0;
    if (sample != nullptr)
        *sample = nullptr;
    const int at = Resolve(stream);
    // For an unknown stream this writes 0xFFFFFFFF, the conversion of -1, before the error is
    // returned.
    if (actualStream != nullptr)
        *actualStream = DWORD(at);
    if (at < 0)
    {
        if (streamFlags != nullptr)
            *streamFlags = MF_SOURCE_READERF_ERROR;
        return MF_E_INVALIDSTREAMNUMBER;
    }
    StreamState& state = m_Streams[size_t(at)];
    if (!state.selected)
        return MF_E_INVALIDREQUEST;
    const AviStream& s = m_Media->file.streams[size_t(at)];
    // The end of a stream is a success without a sample, so callers must look at the flag or the
    // null sample, not just the result. It repeats until SetCurrentPosition moves the stream back.
    if (state.next >= s.chunks.size())
    {
        if (streamFlags != nullptr)
            *streamFlags = MF_SOURCE_READERF_ENDOFSTREAM;
        return S_OK;
    }
    const AviChunk& chunk = s.chunks[state.next];
    std::vector<uint8_t> bytes(chunk.size);
    // A failed read leaves `next` unchanged, so another call tries the same chunk again.
    if (!m_Media->source->ReadAt(chunk.offset, chunk.size, bytes.data()))
    {
        if (streamFlags != nullptr)
            *streamFlags = MF_SOURCE_READERF_ERROR;
        return E_FAIL;
    }
    // Advances even when the caller passed no sample pointer; such a call skips one chunk.
    ++state.next;
    const LONGLONG time = s.UnitTime(chunk.firstUnit);
    if (timestamp != nullptr)
        *timestamp = time;
    if (streamFlags != nullptr)
        *streamFlags = flags;
    if (sample != nullptr)
    {
        *sample = MakeSample(s, state, std::move(bytes));
        (*sample)->SetSampleTime(time);
    }
    return S_OK;
}

// Answers only for the media source as a whole. An existing stream gets "attribute not found",
// which keeps it distinct from an invalid stream number.
HRESULT SourceReader::GetPresentationAttribute(DWORD stream, const MFGUID& key, PROPVARIANT* value)
{
    if (value == nullptr)
        return E_POINTER;
    PropVariantInit(value);
    if (stream != MF_SOURCE_READER_MEDIASOURCE)
        return Resolve(stream) < 0 ? MF_E_INVALIDSTREAMNUMBER : MF_E_ATTRIBUTENOTFOUND;
    const AviFile& file = m_Media->file;
    // With the flag set in the file, the duration is reported as a missing attribute instead of
    // zero.
    if (key == MF_PD_DURATION && (file.mainFlags & kAviKitFlagNoDuration) == 0)
    {
        value->vt = VT_UI8;
        value->uhVal = file.Duration();
        return S_OK;
    }
    if (key == MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS)
    {
        value->vt = VT_UI4;
        value->ulVal = Characteristics(file);
        return S_OK;
    }
    return MF_E_ATTRIBUTENOTFOUND;
}

// True for a scheme made only of letters, other than "file", followed by "://". A plain path such
// as "C:\clip.avi" has no "://" and is local, as is a path with a digit or slash before it.
bool IsNetworkUrl(const std::string& path)
{
    const size_t scheme = path.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return false;
    for (size_t i = 0; i < scheme; ++i)
        if (!std::isalpha(uint8_t(path[i])))
            return false;
    return path.compare(0, scheme, "file") != 0;
}

std::string ToUtf8(const WCHAR* url)
{
    std::vector<UTF16> units;
    for (const WCHAR* p = url; *p != 0; ++p)
        units.push_back(UTF16(*p));
    // Four bytes per unit is more than UTF-8 ever needs for one UTF-16 unit, so the result fits;
    // the string is then cut to the length the conversion reports.
    std::string text(units.size() * 4, '\0');
    uint32_t bytes = 0;
    // A failed conversion gives an empty string, which MFCreateSourceReaderFromURL treats as a
    // file that cannot be opened.
    if (!units.empty() && !UTF16ToUTF8Buffer(units.data(), uint32_t(units.size()), &text[0], bytes))
        return std::string();
    text.resize(bytes);
    return text;
}
} // namespace

// Each success must be matched by one MFShutdown. The call is recorded first, so refused attempts
// appear in the recording as well.
HRESULT MFStartup(ULONG version, DWORD flags)
{
    (void)flags;
    KitState& kit = Kit();
    std::lock_guard<std::mutex> hold(kit.lock);
    kit.calls.emplace_back("MFStartup");
    if (kit.startupFails)
        return E_NOTIMPL;
    if (version != MF_VERSION)
        return MF_E_INVALIDREQUEST;
    ++kit.started;
    return S_OK;
}

HRESULT MFShutdown()
{
    KitState& kit = Kit();
    std::lock_guard<std::mutex> hold(kit.lock);
    kit.calls.emplace_back("MFShutdown");
    // An unmatched shutdown is refused, which keeps the count from going below zero.
    if (kit.started == 0)
        return MF_E_NOT_INITIALIZED;
    --kit.started;
    return S_OK;
}

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize)
{
    (void)initialSize;
    // The answer of Enter is not used: attribute stores, like media types and async results, can
    // be created before MFStartup.
    Enter("MFCreateAttributes");
    if (attributes == nullptr)
        return E_POINTER;
    *attributes = new Attributes;
    return S_OK;
}

HRESULT MFCreateMediaType(IMFMediaType** type)
{
    Enter("MFCreateMediaType");
    if (type == nullptr)
        return E_POINTER;
    *type = new MediaType;
    return S_OK;
}

// The callback is ignored and never invoked; the result only takes references to `object` and
// `state`.
HRESULT MFCreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state, IMFAsyncResult** result)
{
    (void)callback;
    Enter("MFCreateAsyncResult");
    if (result == nullptr)
        return E_POINTER;
    *result = new AsyncResult(object, state);
    return S_OK;
}

// Network URLs are fetched through the byte provider and everything else is opened as a local
// file; both then take the same way through OpenMedia. Pointer arguments are checked before the
// started state, so a null argument gives E_POINTER in either case.
HRESULT MFCreateSourceReaderFromURL(const WCHAR* url, IMFAttributes* attributes, IMFSourceReader** reader)
{
    (void)attributes;
    const bool started = Enter("MFCreateSourceReaderFromURL");
    if (url == nullptr || reader == nullptr)
        return E_POINTER;
    *reader = nullptr;
    if (!started)
        return MF_E_NOT_INITIALIZED;
    std::string path = ToUtf8(url);
    std::unique_ptr<AviByteSource> source;
    if (IsNetworkUrl(path))
    {
        MFKitByteProvider provider;
        {
            // The provider is copied under the lock and called after it is released. Kit functions
            // take the same non-recursive mutex, so a provider calling one of them would otherwise
            // deadlock.
            std::lock_guard<std::mutex> hold(Kit().lock);
            provider = Kit().provider;
        }
        std::vector<uint8_t> bytes;
        if (provider == nullptr || !provider(path.c_str(), bytes))
            return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        source.reset(new MemorySource(std::move(bytes)));
    }
    else
    {
        if (path.compare(0, 7, "file://") == 0)
            path.erase(0, 7);
        // Open is not part of AviByteSource, hence the typed pointer beside the owning one.
        // Ownership is handed over before Open, so a failure frees the object.
        FileSource* file = new FileSource;
        source.reset(file);
        // A file that cannot be opened gets its own code, distinct from the one OpenMedia returns
        // for a file it cannot parse.
        if (path.empty() || !file->Open(path.c_str()))
            return HRESULT(0x80070002u);
    }
    std::shared_ptr<AviMedia> media;
    const HRESULT hr = OpenMedia(std::move(source), media);
    if (FAILED(hr))
        return hr;
    *reader = new SourceReader(media);
    return S_OK;
}

// The resolver itself holds no state; the started check is made only here, not again when it
// creates a source.
HRESULT MFCreateSourceResolver(IMFSourceResolver** resolver)
{
    const bool started = Enter("MFCreateSourceResolver");
    if (resolver == nullptr)
        return E_POINTER;
    *resolver = nullptr;
    if (!started)
        return MF_E_NOT_INITIALIZED;
    *resolver = new SourceResolver;
    return S_OK;
}

HRESULT MFCreateSourceReaderFromMediaSource(IMFMediaSource* source, IMFAttributes* attributes,
                                            IMFSourceReader** reader)
{
    (void)attributes;
    const bool started = Enter("MFCreateSourceReaderFromMediaSource");
    if (source == nullptr || reader == nullptr)
        return E_POINTER;
    *reader = nullptr;
    if (!started)
        return MF_E_NOT_INITIALIZED;
    // Only the kit's own sources carry a file.
    MediaSource* own = dynamic_cast<MediaSource*>(source);
    // A media source implemented elsewhere is refused. For the kit's own, the new reader shares
    // the parsed tables and bytes but begins at the first chunk of every stream.
    if (own == nullptr)
        return E_INVALIDARG;
    *reader = new SourceReader(own->Media());
    return S_OK;
}

// Gives the positive stride for a width in pixels: 640 yields 2560 for RGB32 and 640 for YV12. Row
// order is not considered, unlike in NativeType.
HRESULT MFGetStrideForBitmapInfoHeader(DWORD format, DWORD width, LONG* stride)
{
    Enter("MFGetStrideForBitmapInfoHeader");
    if (stride == nullptr)
        return E_POINTER;
    // The limit also keeps the conversion to LONG and the product by 4 in range.
    if (width > DWORD(kAviMaxDimension))
        return E_INVALIDARG;
    if (format == kBitmapFormatRGB32)
        *stride = LONG(width) * 4;
    else if (format == kBitmapFormatYV12)
        *stride = LONG(width);
    else
        return MF_E_INVALIDMEDIATYPE;
    return S_OK;
}

// Writes the text and its terminator and returns the length without the terminator. Zero means an
// unknown code, a null buffer or too little room, and nothing is written then.
DWORD MFKitFormatMessage(HRESULT code, WCHAR* buffer, DWORD size)
{
    struct Message
    {
        HRESULT code;
        const char* text;
    };
    static const Message kMessages[] = {
        {E_FAIL, "Unspecified error\r\n"},
        {E_NOTIMPL, "Not implemented\r\n"},
        {E_INVALIDARG, "The parameter is incorrect.\r\n"},
        {MF_E_INVALIDSTREAMNUMBER, "The stream number provided was invalid.\r\n"},
        {MF_E_INVALIDMEDIATYPE, "The data specified for the media type is invalid, inconsistent, or not supported "
                                "by this object.\r\n"},
        {MF_E_NOT_INITIALIZED, "The media kit has not been started.\r\n"},
        {MF_E_NO_MORE_TYPES, "No more types are available for this stream.\r\n"},
        {MF_E_INVALIDREQUEST, "The request is invalid in the current state.\r\n"},
        {MF_E_ATTRIBUTENOTFOUND, "The requested attribute was not found.\r\n"},
    };
    for (const Message& message : kMessages)
        if (message.code == code)
        {
            const size_t length = std::strlen(message.text);
            // Equality is refused too, because the terminator needs a place: the 17 characters of
            // the E_NOTIMPL text need a size of at least 18.
            if (buffer == nullptr || length >= size)
                return 0;
            // Running up to and including `length` copies the terminator. The texts are plain
            // ASCII, so widening each byte is a correct conversion.
            for (size_t i = 0; i <= length; ++i)
                buffer[i] = WCHAR(uint8_t(message.text[i]));
            return DWORD(length);
        }
    return 0;
}

// Affects later MFStartup calls only; a kit that is already started stays started.
void MFKitSetStartupFails(bool fails)
{
    std::lock_guard<std::mutex> hold(Kit().lock);
    Kit().startupFails = fails;
}

// Null removes the provider, after which network URLs are refused. A call already under way keeps
// the provider it copied.
void MFKitSetByteProvider(MFKitByteProvider provider)
{
    std::lock_guard<std::mutex> hold(Kit().lock);
    Kit().provider = provider;
}

std::vector<std::string> MFKitTakeCalls()
{
    std::lock_guard<std::mutex> hold(Kit().lock);
    std::vector<std::string> calls;
    // Swapping hands over the recording and leaves an empty one under the same lock, so no call is
    // lost or reported twice.
    calls.swap(Kit().calls);
    return calls;
}
