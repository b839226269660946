#include "Runtime/GI/GIWiring.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIOutputFormat.h"

void InstallGIWiring()
{
    LoadGIModule();
    if (IsGfxDevice())
        SelectGIOutputFormat();
}
