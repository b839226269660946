#pragma once

// Typed values over one kit bit stream, plain or delta-coded against the
// state the same view sent or received last time. With delta coding every
// value but a bool goes behind one "changed" bit, and an unchanged value
// costs only that bit; both sides keep the values they agreed on (the new
// state) as the base of the next pass.
//
// The base and the new state hold the values in call order, little-endian:
// bool 1 byte, char 1, short 2, int 4, float 4, view id 12 (prefix, id,
// kind), string a 32-bit length then its UTF-8 bytes. A slot beyond the end
// of the base reads as 0 (the unassigned view id, the empty string).

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvexrak
{
class BitStream;
}
struct Vector3f;
struct Quaternionf;
class NetworkViewID;

class BitstreamPacker
{
public:
    // The most characters a string carries; longer ones are cut.
    enum { kMaxStringCharacters = 4096 };

    // Plain coding when newState is null; the base may be absent (null, 0).
    // Neither the stream nor the arrays are owned.
    BitstreamPacker(orvexrak::BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* base,
                    uint32_t baseSize, bool reading);

    bool IsReading() const { return m_IsReading; }
    bool IsWriting() const { return !m_IsReading; }
    // Something was written that the receiver did not already have.
    bool HasWritten() const { return m_WriteHappened; }
    // No read ran past the stream.
    bool HasReadOk() const { return m_ReadOk; }
    bool IsDeltaCoding() const { return m_NewState != nullptr; }
    orvexrak::BitStream& GetStream() { return *m_Stream; }

    void SerializeBool(bool& value);
    void SerializeChar(char& value);
    void SerializeShort(int16_t& value);
    void SerializeInt(int32_t& value);
    // A change of at most maxDelta (inclusive) counts as unchanged.
    void SerializeFloat(float& value, float maxDelta = 0.0F);
    void SerializeVector3(Vector3f& value, float maxDelta = 0.0F);
    void SerializeQuaternion(Quaternionf& value, float maxDelta = 0.0F);
    void SerializeViewID(NetworkViewID& value);
    void SerializeString(CoreString& value);
    // count raw bytes, never delta-coded (the caller writes the count).
    void SerializeBytes(char* data, uint32_t count);

private:
    template<class T, class Same, class WritePlain, class ReadPlain>
    void SerializeDelta(T& value, Same same, WritePlain writePlain, ReadPlain readPlain);
    template<class T>
    void SerializeScalar(T& value);
    template<class T>
    T TakeBaseValue();
    template<class T>
    void AppendState(const T& value);
    CoreString TakeBaseString();
    void AppendString(const CoreString& value);
    void GrowNewState(uint32_t size);
    bool ReadPlainString(CoreString& value);
    void WritePlainString(const CoreString& value);

    orvexrak::BitStream* m_Stream;
    uint32_t m_BaseReadOffset = 0;
    const uint8_t* m_Base;
    uint32_t m_BaseSize;
    dynamic_array<uint8_t>* m_NewState;
    uint32_t m_NewStateWriteOffset = 0;
    bool m_WriteHappened = false;
    bool m_IsReading;
    bool m_ReadOk = true;
};
