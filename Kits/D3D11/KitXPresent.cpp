/*
 * Copies the caller's pixels into a packed blue-green-red block, wraps that in an XImage and draws
 * it unscaled at the window's top-left corner; refusals before the allocation leave nothing to
 * release.
 */
#include "Kits/D3D11/KitXPresent.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace d3d11kit
{
bool PutPixelsIntoXWindow(void* display, uint64_t window, const uint8_t* pixels, uint32_t width, uint32_t height,
                          uint32_t pitch, bool bgra)
{
    Display* x = static_cast<Display*>(display);
    XWindowAttributes attributes;
    if (x == nullptr || pixels == nullptr || width == 0 || height == 0 ||
        XGetWindowAttributes(x, static_cast<Window>(window), &attributes) == 0 || attributes.depth < 24)
        return false;
    // 32-bit pixels of a little-endian TrueColor visual: blue, green, red,
    // unused.
    char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (bytes == nullptr)
        return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t column = 0; column < width; ++column)
        {
            // Source rows step by `pitch`, which may exceed width * 4; the copy has no row
            // padding.
            const uint8_t* in = pixels + static_cast<size_t>(y) * pitch + column * 4;
            char* out = bytes + (static_cast<size_t>(y) * width + column) * 4;
            // RGBA 10 20 30 40 is stored as 30 20 10 FF; BGRA keeps its order. Source alpha is
            // dropped either way.
            out[0] = static_cast<char>(bgra ? in[0] : in[2]);
            out[1] = static_cast<char>(in[1]);
            out[2] = static_cast<char>(bgra ? in[2] : in[0]);
            out[3] = static_cast<char>(0xFF);
        }
    XImage* image = XCreateImage(x, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0, bytes,
                                 width, height, 32, 0);
    if (image == nullptr)
    {
        // Without an image the block still belongs to this function; once one exists, the image
        // owns it, hence malloc.
        std::free(bytes);
        return false;
    }
    GC gc = XCreateGC(x, static_cast<Window>(window), 0, nullptr);
    XPutImage(x, static_cast<Window>(window), gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(x, gc);
    // Frees the pixels too.
    XDestroyImage(image);
    // Sends the buffered requests and waits until the server has processed them; False keeps
    // queued events.
    XSync(x, False);
    return true;
}
} // namespace d3d11kit
