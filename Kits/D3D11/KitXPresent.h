#pragma once

// Puts 8-bit RGBA or BGRA pixels (rows `pitch` bytes apart) into an X
// window at (0, 0); false when the window is not a 24-bit or deeper
// TrueColor window or the image cannot be made. Apart from the kit's other
// code because Xlib's macros take some of its words.
//
// Threading: the thread that owns the display connection.

#include <cstdint>

namespace d3d11kit
{
bool PutPixelsIntoXWindow(void* display, uint64_t window, const uint8_t* pixels, uint32_t width, uint32_t height,
                          uint32_t pitch, bool bgra);
} // namespace d3d11kit
