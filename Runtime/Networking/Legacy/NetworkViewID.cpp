/*
 * Builds view identifiers, prints them and converts them to and from a packed form of 16 or 32
 * bits. Writing picks the shortest layout whose ranges hold the id and, for scene ids, the level
 * prefix; leading tag bits tell the reader which layout follows. Write and Read must therefore
 * agree on tags, field widths and field order, and changing one side alone breaks decoding between
 * peers.
 */
#include "Runtime/Networking/Legacy/NetworkViewID.h"

#include <cstdio>

#include "Kits/RakNet/include/BitStream.h"

namespace
{
// An exclusive bound, the first id too large for 10 bits; the limits below are inclusive maxima of
// their fields.
const uint32_t kShortSceneIDLimit = 1024;
const uint32_t kShortScenePrefixMax = 15;
const uint32_t kShortAllocatedMax = 16383;
const uint32_t kLongSceneIDMax = 16383;
const uint32_t kLongScenePrefixMax = 32767;
const uint32_t kLongAllocatedMax = 536870911;

// Bits above the given width are dropped silently, so callers check the range first.
void WriteField(orvexrak::BitStream& stream, uint32_t value, int bits)
{
    for (int bit = bits - 1; bit >= 0; --bit)
        stream.Write(((value >> bit) & 1u) != 0);
}

// The caller has checked that the bits remain.
uint32_t ReadField(orvexrak::BitStream& stream, int bits)
{
    uint32_t value = 0;
    for (int bit = 0; bit < bits; ++bit)
    {
        bool set = false;
        stream.Read(set);
        value = (value << 1) | (set ? 1u : 0u);
    }
    return value;
}
} // namespace

NetworkViewID NetworkViewID::Scene(uint32_t id, uint32_t levelPrefix)
{
    NetworkViewID result;
    result.m_LevelPrefix = levelPrefix;
    result.m_ID = id;
    result.m_Type = kScene;
    return result;
}

NetworkViewID NetworkViewID::FromWords(uint32_t levelPrefix, uint32_t id, uint32_t type)
{
    NetworkViewID result;
    result.m_LevelPrefix = levelPrefix;
    result.m_ID = id;
    result.m_Type = type;
    return result;
}

// The level prefix stays 0 and the type stays kAllocated from the defaults.
NetworkViewID NetworkViewID::Allocated(uint32_t id)
{
    NetworkViewID result;
    result.m_ID = id;
    return result;
}

const char* NetworkViewID::ToString(char* buffer) const
{
    if (IsSceneID())
        std::snprintf(buffer, kTextCapacity, "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        std::snprintf(buffer, kTextCapacity, "AllocatedID: %u", m_ID);
    return buffer;
}

bool NetworkViewID::HasWireForm() const
{
    if (IsSceneID())
        return m_ID <= kLongSceneIDMax && m_LevelPrefix <= kLongScenePrefixMax;
    return m_ID <= kLongAllocatedMax;
}

bool NetworkViewID::Write(orvexrak::BitStream& stream) const
{
    if (!HasWireForm())
    {
        // Recurses only once, because the unassigned identifier fits the short allocated form: tag
        // 01 and fourteen zero bits.
        GetUnassigned().Write(stream);
        return false;
    }
    if (IsSceneID())
    {
        // Both values must fit: id 5 with prefix 2 packs as 00 0010 0000000101, while id 5 with
        // prefix 16 needs the long form.
        if (m_ID < kShortSceneIDLimit && m_LevelPrefix <= kShortScenePrefixMax)
        {
            WriteField(stream, 0, 2);
            WriteField(stream, m_LevelPrefix, 4);
            WriteField(stream, m_ID, 10);
        }
        else
        {
            WriteField(stream, 0x4, 3); // 1 0 0
            WriteField(stream, m_LevelPrefix, 15);
            WriteField(stream, m_ID, 14);
        }
    }
    else if (m_ID <= kShortAllocatedMax)
    {
        WriteField(stream, 0x1, 2); // 0 1
        WriteField(stream, m_ID, 14);
    }
    else
    {
        WriteField(stream, 0x5, 3); // 1 0 1
        WriteField(stream, m_ID, 29);
    }
    return true;
}

bool NetworkViewID::Read(orvexrak::BitStream& stream)
{
    *this = GetUnassigned();
    // Even the shortest form takes 16 bits, so this one check covers both short layouts.
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    if (ReadField(stream, 1) == 0)
    {
        if (ReadField(stream, 1) == 0)
        {
            m_Type = kScene;
            m_LevelPrefix = ReadField(stream, 4);
            m_ID = ReadField(stream, 10);
        }
        else
            m_ID = ReadField(stream, 14);
        return true;
    }
    const bool wider = ReadField(stream, 1) != 0;
    // Two tag bits are already consumed, so 30 more complete the 32-bit form.
    if (stream.GetNumberOfUnreadBits() < 30)
        return false;
    const bool allocated = ReadField(stream, 1) != 0;
    if (wider)
    {
        m_Type = allocated ? kAllocated : kScene;
        return true;
    }
    if (allocated)
        m_ID = ReadField(stream, 29);
    else
    {
        m_Type = kScene;
        m_LevelPrefix = ReadField(stream, 15);
        m_ID = ReadField(stream, 14);
    }
    return true;
}
