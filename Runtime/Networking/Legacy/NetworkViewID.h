#pragma once

// The identifier that names one network view the same way on every peer.
// Scene identifiers (kind 1) are stored with the scene and told apart per
// level by the level prefix; allocated identifiers (kind 0) come from the
// batches the server hands out. All three words zero is the unassigned
// identifier.
//
// Packed wire form, most significant bit first (N-bit fields hold the low
// N bits):
//   short scene      0 0 prefix(4) id(10)       id < 1024, prefix <= 15
//   short allocated  0 1 id(14)                 id <= 16383
//   long scene       1 0 0 prefix(15) id(14)    id <= 16383, prefix <= 32767
//   long allocated   1 0 1 id(29)               id <= 536870911
// A 1 in the long form's second bit (a wider form) is never written; a
// reader meeting it reads no fields and gives id 0 of the kind bit.

#include <cstdint>

namespace orvexrak
{
class BitStream;
}

class NetworkViewID
{
public:
    enum { kAllocated = 0, kScene = 1 };
    // Enough for either text form.
    enum { kTextCapacity = 128 };

    NetworkViewID() = default;
    static NetworkViewID Scene(uint32_t id, uint32_t levelPrefix);
    static NetworkViewID Allocated(uint32_t id);
    static NetworkViewID GetUnassigned() { return NetworkViewID(); }
    static NetworkViewID FromWords(uint32_t levelPrefix, uint32_t id, uint32_t type);

    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    uint32_t GetIndex() const { return m_ID; }
    uint32_t GetType() const { return m_Type; }
    bool IsSceneID() const { return m_Type == kScene; }
    bool IsUnassigned() const { return m_LevelPrefix == 0 && m_ID == 0 && m_Type == 0; }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }

    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    // "SceneID: %u Level Prefix: %u" for a scene identifier, "AllocatedID: %u"
    // otherwise, into buffer (kTextCapacity characters); returns buffer.
    const char* ToString(char* buffer) const;

    // Whether the identifier has a packed form (both long forms' limits).
    bool HasWireForm() const;
    // The packed form (16 or 32 bits). An identifier beyond the long forms
    // has none: the unassigned identifier's 16 bits go instead, so the
    // fields after it still parse, and the answer is false.
    bool Write(orvexrak::BitStream& stream) const;
    // False, with the identifier unassigned, when fewer than 16 bits remain
    // or a long form is cut off.
    bool Read(orvexrak::BitStream& stream);

    // The view's stored "m_ViewID": the level prefix is not stored (a loaded
    // scene identifier takes the manager's current prefix).
    static const char* GetTypeString() { return "NetworkViewID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
    }

private:
    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = 0;
};
