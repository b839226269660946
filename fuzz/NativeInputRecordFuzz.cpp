// Script records for the native input queue (SendInput): the bytes are cut
// into records by a length byte each. Whatever the bytes: a record is taken
// only with a whole header, never beyond the bytes it came with, and the
// flush hands over exactly the accepted records back to back, each with its
// size field telling its stored length.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/PlayerLoop/NativeInputSystem.h"
#include "fuzz/FuzzSupport.h"

namespace
{
std::vector<uint8_t> g_Block;
int32_t g_Count = -1;

void Keep(int32_t count, const void* events)
{
    g_Count = count;
    g_Block.clear();
    const uint8_t* at = static_cast<const uint8_t*>(events);
    FUZZ_CHECK((count == 0) == (at == nullptr));
    size_t offset = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        NativeInputEventHeader header;
        std::memcpy(&header, at + offset, sizeof(header));
        FUZZ_CHECK(header.size >= static_cast<int32_t>(sizeof(header)));
        g_Block.insert(g_Block.end(), at + offset, at + offset + header.size);
        offset += static_cast<size_t>(header.size);
    }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetNativeInputSystem();
    NativeInputCallbacks callbacks;
    callbacks.notifyEvents = &Keep;
    SetNativeInputCallbacks(callbacks);
    std::vector<uint8_t> expected;
    int32_t accepted = 0;
    size_t at = 0;
    while (at < size)
    {
        size_t wanted = data[at];
        ++at;
        size_t length = std::min(wanted, size - at);
        const uint8_t* record = data + at;
        bool taken = QueueNativeInputEvent(record, length);
        int32_t sizeField = 0;
        if (length >= 8)
            std::memcpy(&sizeField, record + 4, sizeof(sizeField));
        FUZZ_CHECK(taken == (length >= sizeof(NativeInputEventHeader) &&
                             sizeField >= static_cast<int32_t>(sizeof(NativeInputEventHeader))));
        if (taken)
        {
            size_t stored = std::min(static_cast<size_t>(sizeField), length);
            size_t first = expected.size();
            expected.insert(expected.end(), record, record + stored);
            int32_t storedSize = static_cast<int32_t>(stored);
            std::memcpy(expected.data() + first + 4, &storedSize, sizeof(storedSize));
            ++accepted;
        }
        at += length;
    }
    FlushNativeInputEvents();
    FUZZ_CHECK(g_Count == accepted);
    FUZZ_CHECK(g_Block == expected);
    ResetNativeInputSystem();
    return 0;
}
