/*
 * Walks the image in 4x4 steps, gathers each block into a 64-byte scratch buffer, fills the part
 * beyond the image edge from valid texels and hands the result to stb_dxt. The output pointer
 * moves on by one compressed block each time, so blocks are written without gaps.
 */
#include "Runtime/Textures/DXTCompression.h"

#include <cstring>

#include <stb_dxt.h>

void CompressImageDXT(int width, int height, const uint8_t* source, uint8_t* destination, bool withAlpha,
                      bool dither)
{
    if (width <= 0 || height <= 0)
        return;
    const int mode = dither ? STB_DXT_HIGHQUAL : STB_DXT_NORMAL;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint8_t block[64];
    for (int y = 0; y < height; y += 4)
    {
        const int rows = height - y < 4 ? height - y : 4;
        for (int x = 0; x < width; x += 4)
        {
            // A full block needs x + 3 inside the image: at x = 4, width 7 gives 3 columns and
            // width 8 gives 4. This keeps the copy within its source row.
            const int columns = x + 3 < width ? 4 : width - x;
            for (int r = 0; r < rows; ++r)
            {
                uint8_t* out = block + r * 16;
                std::memcpy(out, source + static_cast<size_t>(y + r) * rowBytes + static_cast<size_t>(x) * 4,
                            static_cast<size_t>(columns) * 4);
                switch (columns)
                {
                case 1:
                    std::memcpy(out + 4, out, 4);
                    std::memcpy(out + 8, out, 8);
                    break;
                case 2:
                    std::memcpy(out + 8, out, 8);
                    break;
                case 3:
                    std::memcpy(out + 12, out + 4, 4);
                    break;
                default:
                    break;
                }
            }
            // Ascending order matters, because a row may come from one filled just before: with
            // rows = 1, row 3 copies row 2, which by then holds row 0.
            for (int r = rows; r < 4; ++r)
                std::memcpy(block + r * 16, block + (r - rows) * 16, 16);
            // With alpha the encoder writes the alpha block first, then the
            // colour block.
            stb_compress_dxt_block(destination, block, withAlpha ? 1 : 0, mode);
            destination += withAlpha ? 16 : 8;
        }
    }
}
