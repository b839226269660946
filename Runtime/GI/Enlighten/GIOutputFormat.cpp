#include "Runtime/GI/Enlighten/GIOutputFormat.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
const int32_t kFallbackOutputFormat = 4;
int32_t g_OutputFormat = kFallbackOutputFormat;
} // namespace

void SelectGIOutputFormat()
{
    g_OutputFormat =
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float] ? int32_t(kTexFormatRGB9e5Float)
                                                                        : kFallbackOutputFormat;
}

int32_t GetGIOutputFormat()
{
    return g_OutputFormat;
}

bool IsGIOutputFormatRGB9e5()
{
    return g_OutputFormat == kTexFormatRGB9e5Float;
}
