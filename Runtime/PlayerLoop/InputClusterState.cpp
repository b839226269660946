// The input manager's cluster state record, written by the cluster-rendering
// master and read by the other nodes.

#include "Runtime/PlayerLoop/InputManager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"

namespace
{
// (570 + 31) / 32 gives 18 words, or 576 bits, so the last word ends in six bits that belong to no
// key.
constexpr size_t kKeyWordCount = (kKeyCodeCount + 31) / 32;

// One key bit array in its stored form: the number of valid bits, then the raw bytes of the words.
struct KeyBits
{
    int32_t bitCount = 0;
    dynamic_array<uint8_t> bytes{kMemInput};

    void From(const uint32_t* words)
    {
        bitCount = kKeyCodeCount;
        bytes.resize_initialized(kKeyWordCount * sizeof(uint32_t));
        std::memcpy(bytes.data(), words, bytes.size());
    }
    // The stored bits over the manager's 570; unused bits of the last word
    // cleared.
    void To(uint32_t* words) const
    {
        // Clearing first means that keys a shorter record does not cover read as up.
        std::memset(words, 0, kKeyWordCount * sizeof(uint32_t));
        // The count comes from the stream, so a negative one becomes 0 and one above 570 is cut. A
        // count of 10 copies (10 + 7) / 8 = 2 bytes, and the loop below then clears bits 10 to
        // 575, including the six surplus bits of the second byte.
        size_t bits = std::min<size_t>(std::max(bitCount, 0), kKeyCodeCount);
        // The count and the byte block are read separately, so the copy is also limited to the
        // bytes that really arrived.
        size_t copy = std::min<size_t>(bytes.size(), (bits + 7) / 8);
        std::memcpy(words, bytes.data(), copy);
        for (size_t bit = bits; bit < kKeyWordCount * 32; ++bit)
            ClearBit(words, bit);
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bitCount, "bitCount");
        transfer.Transfer(bytes, "bitblocks");
    }
};

// Both directions run through the one Transfer below, so the order of its calls is the stream
// layout. Writer and reader nodes must agree on it.
struct ClusterRecord
{
    // The manager's own axes when writing (nothing is copied), a fresh array
    // when reading (moved in once the whole record has read).
    dynamic_array<InputAxis>* axes = nullptr;
    dynamic_array<dynamic_array<float>> joysticks{kMemInput};
    KeyBits held;
    KeyBits pressed;
    KeyBits released;
    float mouseDelta[4] = {};
    float mousePosition[2] = {};
    int32_t reserved[2] = {};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The pointer must be set before any transfer; both callers do so right after creating the
        // record.
        transfer.Transfer(*axes, "axes");
        transfer.Transfer(joysticks, "joysticks");
        held.Transfer(transfer);
        pressed.Transfer(transfer);
        released.Transfer(transfer);
        for (float& value : mouseDelta)
            transfer.Transfer(value, "mouseDelta");
        for (float& value : mousePosition)
            transfer.Transfer(value, "mousePosition");
        for (int32_t& value : reserved)
            transfer.Transfer(value, "reserved");
    }
};
} // namespace

void InputManager::WriteClusterState(dynamic_array<uint8_t>& out) const
{
    ClusterRecord record;
    // The cast is needed because the same field receives the axes on reading. Writing turns key
    // codes into temporary names and leaves the axes as they are.
    record.axes = const_cast<dynamic_array<InputAxis>*>(&m_Axes);
    record.joysticks.resize_initialized(kJoystickRowCount);
    for (int32_t row = 0; row < kJoystickRowCount; ++row)
    {
        record.joysticks[row].resize_initialized(kJoystickAxisCount);
        std::copy(m_Joysticks[row], m_Joysticks[row] + kJoystickAxisCount, record.joysticks[row].begin());
    }
    record.held.From(m_HeldKeys);
    record.pressed.From(m_PressedKeys);
    record.released.From(m_ReleasedKeys);
    std::copy(m_MouseDelta, m_MouseDelta + 4, record.mouseDelta);
    std::copy(m_MousePosition, m_MousePosition + 2, record.mousePosition);
    std::copy(m_ClusterReserved, m_ClusterReserved + 2, record.reserved);

    out.clear();
    MemoryCacheWriter backend(out);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    record.Transfer(writer);
    // The cursor is buffered, so writing is completed only after the last field has been
    // transferred.
    cursor.CompleteWriting();
}

bool InputManager::ReadClusterState(const dynamic_array<uint8_t>& bytes)
{
    // The reader only reads the array it is given.
    MemoryCacheReader source(const_cast<dynamic_array<uint8_t>&>(bytes));
    BinaryStreamReader reader(0, nullptr, kMemInput);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    dynamic_array<InputAxis> axes(kMemInput);
    ClusterRecord record;
    record.axes = &axes;
    record.Transfer(reader);
    // This check has to stay ahead of the first member assignment: until here everything was read
    // into locals, so returning false leaves the manager's previous state whole.
    if (reader.GetCachedReader().HasFailed() || reader.GetCachedReader().End() > bytes.size())
        return false;

    m_Axes = std::move(axes);
    // The record may hold fewer rows or axes than the table. Zeroing first keeps old deflections
    // out of the gaps, and the limits below ignore surplus entries.
    for (auto& row : m_Joysticks)
        std::fill(row, row + kJoystickAxisCount, 0.0f);
    for (size_t row = 0; row < std::min<size_t>(record.joysticks.size(), kJoystickRowCount); ++row)
        for (size_t axis = 0; axis < std::min<size_t>(record.joysticks[row].size(), kJoystickAxisCount); ++axis)
            m_Joysticks[row][axis] = record.joysticks[row][axis];
    record.held.To(m_HeldKeys);
    record.pressed.To(m_PressedKeys);
    record.released.To(m_ReleasedKeys);
    std::copy(record.mouseDelta, record.mouseDelta + 4, m_MouseDelta);
    std::copy(record.mousePosition, record.mousePosition + 2, m_MousePosition);
    std::copy(record.reserved, record.reserved + 2, m_ClusterReserved);
    return true;
}
