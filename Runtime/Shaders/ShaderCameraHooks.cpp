/*
 * Holds one process-wide hook record in which every entry is callable, so users of
 * GetShaderCameraHooks need no null checks on the function pointers.
 */
#include "Runtime/Shaders/ShaderCameraHooks.h"

namespace
{
Camera* NoCamera()
{
    return nullptr;
}

Rectf EmptyRect(const Camera&)
{
    return Rectf();
}

int32_t DefaultFormat(const Camera&)
{
    return 0;
}

const ShaderCameraHooks kDefaults = {&NoCamera, &EmptyRect, &EmptyRect, &DefaultFormat};
ShaderCameraHooks s_Hooks = kDefaults;

template<class T>
void Fill(T& slot, T given, T fallback)
{
    // The fallback is the built-in default, not the current entry: installing a record with a null
    // member also undoes an earlier hook there.
    slot = given != nullptr ? given : fallback;
}
} // namespace

void SetShaderCameraHooks(const ShaderCameraHooks* hooks)
{
    if (hooks == nullptr)
    {
        s_Hooks = kDefaults;
        return;
    }
    Fill(s_Hooks.getCurrentCamera, hooks->getCurrentCamera, kDefaults.getCurrentCamera);
    Fill(s_Hooks.getPixelRect, hooks->getPixelRect, kDefaults.getPixelRect);
    Fill(s_Hooks.getRenderTargetRect, hooks->getRenderTargetRect, kDefaults.getRenderTargetRect);
    Fill(s_Hooks.getTargetColorFormat, hooks->getTargetColorFormat, kDefaults.getTargetColorFormat);
}

const ShaderCameraHooks& GetShaderCameraHooks()
{
    return s_Hooks;
}
