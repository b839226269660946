// The shared-memory block's header as a hostile host may write it, against
// plain limits: at most 32 key events with codes 1..569, a mouse key among
// the seven buttons, a switch only to a size within 1..1280 x 1..720 other
// than the current one, and a capture only of the current size when its
// pixels fit the block.

#include <cstring>

#include "Platform/Windows/NScreenBridge.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NScreenHeader header;
    std::memset(&header, 0, sizeof(header));
    std::memcpy(&header, data, size < sizeof(header) ? size : sizeof(header));
    int32_t current[2] = {640, 480};
    if (size >= sizeof(header) + sizeof(current))
        std::memcpy(current, data + sizeof(header), sizeof(current));
    const NScreenFrame frame = ReadNScreenFrame(header, current[0], current[1]);
    FUZZ_CHECK(frame.keyCount >= 0 && frame.keyCount <= kNScreenMaxKeyEvents);
    for (int32_t i = 0; i < frame.keyCount; ++i)
        FUZZ_CHECK(frame.keys[i].code >= 1 && frame.keys[i].code <= 569);
    FUZZ_CHECK(frame.mouseKey == 0 || (frame.mouseKey >= 323 && frame.mouseKey <= 329));
    FUZZ_CHECK(!(frame.switchResolution && frame.capture));
    if (frame.switchResolution)
        FUZZ_CHECK(frame.width >= 1 && frame.width <= kNScreenMaxWidth && frame.height >= 1 &&
                   frame.height <= kNScreenMaxHeight && (frame.width != current[0] || frame.height != current[1]));
    if (frame.capture)
        FUZZ_CHECK(frame.width == current[0] && frame.height == current[1] && frame.width >= 1 && frame.height >= 1 &&
                   size_t(frame.width) * size_t(frame.height) * 4 <= kNScreenBlockBytes - kNScreenHeaderBytes);
    return 0;
}
