/*
 * Codes values one by one into a bit stream and, in delta mode, keeps a byte copy of what both
 * sides now agree on. Each delta call takes the old value from the base, decides or reads whether
 * it changed, and appends the agreed value to the new state. The two offsets advance with the
 * calls, so reader and writer must make the same calls in the same order. A failed read clears
 * m_ReadOk and coding carries on, so the caller checks that flag at the end.
 */
#include "Runtime/Networking/Legacy/BitstreamPacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/StringCompressor.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace
{
// Lowest byte first, whatever the machine's byte order: 0x01020304 in 4 bytes becomes 04 03 02 01.
void PutWord(uint8_t* out, uint32_t word, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = uint8_t(word >> (8 * i));
}

// Bytes not read stay zero, so a 2-byte value comes back without its sign; the cast in the int16_t
// slot restores it: -2 is stored as FE FF, read as 65534 and cast to -2.
uint32_t GetWord(const uint8_t* in, int bytes)
{
    uint32_t word = 0;
    for (int i = 0; i < bytes; ++i)
        word |= uint32_t(in[i]) << (8 * i);
    return word;
}

// How each value sits in the base and the new state.
template<class T>
struct Slot;

template<>
struct Slot<bool>
{
    static const int kSize = 1;
    static void Encode(bool value, uint8_t* out) { out[0] = value ? 1 : 0; }
    static bool Decode(const uint8_t* in) { return in[0] != 0; }
};

template<>
struct Slot<char>
{
    static const int kSize = 1;
    static void Encode(char value, uint8_t* out) { out[0] = uint8_t(value); }
    static char Decode(const uint8_t* in) { return char(in[0]); }
};

template<>
struct Slot<int16_t>
{
    static const int kSize = 2;
    static void Encode(int16_t value, uint8_t* out) { PutWord(out, uint16_t(value), 2); }
    static int16_t Decode(const uint8_t* in) { return int16_t(GetWord(in, 2)); }
};

template<>
struct Slot<int32_t>
{
    static const int kSize = 4;
    static void Encode(int32_t value, uint8_t* out) { PutWord(out, uint32_t(value), 4); }
    static int32_t Decode(const uint8_t* in) { return int32_t(GetWord(in, 4)); }
};

// Stores the bit pattern and not a converted number, so the float read from the base is exactly
// the one appended.
template<>
struct Slot<float>
{
    static const int kSize = 4;
    static void Encode(float value, uint8_t* out)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        PutWord(out, bits, 4);
    }
    static float Decode(const uint8_t* in)
    {
        const uint32_t bits = GetWord(in, 4);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
};

// The order of the three words must match the arguments of FromWords, as the stored bytes carry no
// field marks.
template<>
struct Slot<NetworkViewID>
{
    static const int kSize = 12;
    static void Encode(const NetworkViewID& value, uint8_t* out)
    {
        PutWord(out, value.GetLevelPrefix(), 4);
        PutWord(out + 4, value.GetIndex(), 4);
        PutWord(out + 8, value.GetType(), 4);
    }
    static NetworkViewID Decode(const uint8_t* in)
    {
        return NetworkViewID::FromWords(GetWord(in, 4), GetWord(in + 4, 4), GetWord(in + 8, 4));
    }
};

void WriteScalar(orvexrak::BitStream& stream, char value) { stream.Write(value); }
void WriteScalar(orvexrak::BitStream& stream, int16_t value) { stream.Write(value); }
void WriteScalar(orvexrak::BitStream& stream, int32_t value) { stream.Write(value); }
void WriteScalar(orvexrak::BitStream& stream, float value) { stream.Write(value); }

template<class T>
bool ReadScalar(orvexrak::BitStream& stream, T& value)
{
    return stream.Read(value);
}
} // namespace

BitstreamPacker::BitstreamPacker(orvexrak::BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* base,
                                 uint32_t baseSize, bool reading)
    : m_Stream(&stream)
    , m_Base(base)
    , m_BaseSize(base ? baseSize : 0)
    , m_NewState(newState)
    , m_IsReading(reading)
{
    // The new state is usually the base's size: room for it at once.
    if (m_NewState != nullptr && m_NewState->capacity() < m_BaseSize)
        m_NewState->reserve(m_BaseSize);
}

// Sets the new state's size, leaving the added bytes for the caller to fill. The array may move,
// so callers take data() afterwards. Growth by example: from capacity 0 a 4-byte value reserves
// 64, and size 65 then reserves 128.
void BitstreamPacker::GrowNewState(uint32_t size)
{
    // Doubling: a state of many values grows in few steps, not one a value.
    if (size > m_NewState->capacity())
        m_NewState->reserve(std::max<size_t>(size, std::max<size_t>(64, 2 * m_NewState->capacity())));
    m_NewState->resize_uninitialized(size);
}

// The offset moves on even when the slot is missing, so later values are missing too and don't
// pick up leftover bytes. With a 6-byte base, a second int at offset 4 would end at 8, so it reads
// as 0 and the offset becomes 8. The 64-bit sum can't wrap round past the size check.
template<class T>
T BitstreamPacker::TakeBaseValue()
{
    const uint32_t offset = m_BaseReadOffset;
    m_BaseReadOffset = offset + Slot<T>::kSize;
    if (m_Base == nullptr || uint64_t(offset) + Slot<T>::kSize > m_BaseSize)
        return T();
    return Slot<T>::Decode(m_Base + offset);
}

template<class T>
void BitstreamPacker::AppendState(const T& value)
{
    GrowNewState(m_NewStateWriteOffset + Slot<T>::kSize);
    Slot<T>::Encode(value, m_NewState->data() + m_NewStateWriteOffset);
    m_NewStateWriteOffset += Slot<T>::kSize;
}

// Reads the length, then that many bytes: "abc" takes 4 + 3 = 7 bytes of the base. The length is
// checked against the base's size before any text is copied.
CoreString BitstreamPacker::TakeBaseString()
{
    CoreString text;
    const uint32_t offset = m_BaseReadOffset;
    if (m_Base == nullptr || uint64_t(offset) + 4 > m_BaseSize)
    {
        m_BaseReadOffset = offset + 4;
        return text;
    }
    const uint32_t length = GetWord(m_Base + offset, 4);
    if (uint64_t(offset) + 4 + length > m_BaseSize)
    {
        // A cut-off text: nothing after it in the base can be trusted.
        m_BaseReadOffset = m_BaseSize;
        return text;
    }
    text.assign(reinterpret_cast<const char*>(m_Base + offset + 4), length);
    m_BaseReadOffset = offset + 4 + length;
    return text;
}

// Must mirror TakeBaseString, because this state is the base of a later pass. An empty text still
// takes its 4 length bytes, which keeps the following slots in place.
void BitstreamPacker::AppendString(const CoreString& value)
{
    const uint32_t length = uint32_t(value.size());
    GrowNewState(m_NewStateWriteOffset + 4 + length);
    uint8_t* out = m_NewState->data() + m_NewStateWriteOffset;
    PutWord(out, length, 4);
    if (length != 0)
        std::memcpy(out + 4, value.c_str(), length);
    m_NewStateWriteOffset += 4 + length;
}

void BitstreamPacker::WritePlainString(const CoreString& value)
{
    orvexrak::StringCompressor::Instance()->EncodeString(value.c_str(), kMaxStringCharacters, m_Stream, 0);
}

bool BitstreamPacker::ReadPlainString(CoreString& value)
{
    // Decoding keeps at most capacity - 1 characters.
    dynamic_array<char> buffer(kMemNetwork);
    // One more than the character limit, for the terminating zero.
    buffer.resize_uninitialized(kMaxStringCharacters + 1);
    if (!orvexrak::StringCompressor::Instance()->DecodeString(buffer.data(), kMaxStringCharacters + 1, m_Stream, 0))
        return false;
    value.assign(buffer.data());
    return true;
}

// Delta coding: the old value o from the base; unchanged (same(v, o)) costs
// the bit 0 and keeps o as the agreed value, a change costs the bit 1 and
// the plain coding. Plain coding writes or reads the value alone.
template<class T, class Same, class WritePlain, class ReadPlain>
void BitstreamPacker::SerializeDelta(T& value, Same same, WritePlain writePlain, ReadPlain readPlain)
{
    if (!IsDeltaCoding())
    {
        if (m_IsReading)
        {
            // Read into a copy, so a failed read leaves the caller's value as it was.
            T read = value;
            if (readPlain(read))
                value = read;
            else
                m_ReadOk = false;
        }
        else
        {
            writePlain(value);
            m_WriteHappened = true;
        }
        return;
    }
    // Taken before reading and writing part ways, so the base offset moves equally on both sides.
    const T old = TakeBaseValue<T>();
    if (m_IsReading)
    {
        T result = old;
        bool changed = false;
        if (!m_Stream->Read(changed))
            m_ReadOk = false;
        else if (changed)
        {
            T read = old;
            if (readPlain(read))
                result = read;
            else
                m_ReadOk = false;
        }
        // Appended after a failed read as well, with the old value, so the slots of the following
        // values keep their places.
        AppendState(result);
        value = result;
        return;
    }
    if (same(value, old))
    {
        m_Stream->Write(false);
        // Keeps the old value and not the current one, because the receiver still holds the old
        // one. With maxDelta 0.5 and base 1.0, a value of 1.4 is not sent and 1.0 stays. A later
        // 1.8 differs by 0.8 and is sent; had 1.4 been stored, the difference would be 0.4 and
        // slow drift would never go out.
        AppendState(old);
        return;
    }
    m_Stream->Write(true);
    writePlain(value);
    AppendState(value);
    m_WriteHappened = true;
}

void BitstreamPacker::SerializeBool(bool& value)
{
    if (!IsDeltaCoding())
    {
        // Without delta coding the comparison is not called; it is there to fill the parameter.
        SerializeDelta(
            value, [](bool, bool) { return false; }, [this](bool v) { m_Stream->Write(v); },
            [this](bool& v) { return m_Stream->Read(v); });
        return;
    }
    // Delta coding: the bit always goes, only a change counts as written.
    const bool old = TakeBaseValue<bool>();
    if (m_IsReading)
    {
        bool read = old;
        if (!m_Stream->Read(read))
        {
            m_ReadOk = false;
            read = old;
        }
        AppendState(read);
        value = read;
        return;
    }
    // A separate changed bit would cost as much as the value itself, so the bool goes directly.
    m_Stream->Write(value);
    AppendState(value);
    if (value != old)
        m_WriteHappened = true;
}

template<class T>
void BitstreamPacker::SerializeScalar(T& value)
{
    SerializeDelta(
        value, [](const T& a, const T& b) { return a == b; }, [this](const T& v) { WriteScalar(*m_Stream, v); },
        [this](T& v) { return ReadScalar(*m_Stream, v); });
}

void BitstreamPacker::SerializeChar(char& value)
{
    SerializeScalar(value);
}

void BitstreamPacker::SerializeShort(int16_t& value)
{
    SerializeScalar(value);
}

void BitstreamPacker::SerializeInt(int32_t& value)
{
    SerializeScalar(value);
}

// The tolerance is measured from the last agreed value, not from the previous call's value. A NaN
// fails the comparison and therefore counts as changed.
void BitstreamPacker::SerializeFloat(float& value, float maxDelta)
{
    SerializeDelta(
        value, [maxDelta](float v, float o) { return std::fabs(v - o) <= maxDelta; },
        [this](float v) { WriteScalar(*m_Stream, v); }, [this](float& v) { return ReadScalar(*m_Stream, v); });
}

// Each component is coded on its own: if just x changes, delta coding costs three changed bits and
// one plain float.
void BitstreamPacker::SerializeVector3(Vector3f& value, float maxDelta)
{
    SerializeFloat(value.x, maxDelta);
    SerializeFloat(value.y, maxDelta);
    SerializeFloat(value.z, maxDelta);
}

// Components within maxDelta keep their old values while others are replaced, and the result is
// not normalised here.
void BitstreamPacker::SerializeQuaternion(Quaternionf& value, float maxDelta)
{
    SerializeFloat(value.x, maxDelta);
    SerializeFloat(value.y, maxDelta);
    SerializeFloat(value.z, maxDelta);
    SerializeFloat(value.w, maxDelta);
}

void BitstreamPacker::SerializeViewID(NetworkViewID& value)
{
    SerializeDelta(
        value, [](const NetworkViewID& a, const NetworkViewID& b) { return a == b; },
        [this](const NetworkViewID& v) { v.Write(*m_Stream); }, [this](NetworkViewID& v) { return v.Read(*m_Stream); });
}

// A plain read that fails gives the empty string, whereas the other plain values keep what the
// caller passed in. With delta coding a failed read falls back to the base's text.
void BitstreamPacker::SerializeString(CoreString& value)
{
    if (!IsDeltaCoding())
    {
        if (m_IsReading)
        {
            if (!ReadPlainString(value))
            {
                value.assign("");
                m_ReadOk = false;
            }
        }
        else
        {
            WritePlainString(value);
            m_WriteHappened = true;
        }
        return;
    }
    const CoreString old = TakeBaseString();
    if (m_IsReading)
    {
        CoreString result = old;
        bool changed = false;
        if (!m_Stream->Read(changed))
            m_ReadOk = false;
        else if (changed && !ReadPlainString(result))
        {
            result = old;
            m_ReadOk = false;
        }
        AppendString(result);
        value = result;
        return;
    }
    // Compared and kept as the receiver gets it, so both bases agree.
    CoreString sent = value;
    // Of a 5000-byte text the first 4096 bytes are compared and kept, so a change beyond them does
    // not count as a change. The caller's own string is not shortened.
    if (sent.size() > kMaxStringCharacters)
        sent.assign(value.c_str(), kMaxStringCharacters);
    if (sent == old)
    {
        m_Stream->Write(false);
        AppendString(old);
        return;
    }
    m_Stream->Write(true);
    WritePlainString(sent);
    AppendString(sent);
    m_WriteHappened = true;
}

// Touches neither the base nor the new state, so raw bytes may sit between delta-coded values
// without shifting their slots. Each write counts as something written, even if the bytes are the
// same as last time.
void BitstreamPacker::SerializeBytes(char* data, uint32_t count)
{
    if (m_IsReading)
    {
        if (!m_Stream->Read(data, count))
            m_ReadOk = false;
        return;
    }
    m_Stream->Write(data, count);
    m_WriteHappened = true;
}
