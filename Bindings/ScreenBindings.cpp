// The internal calls of OrvexEngine.Screen and OrvexEngine.RenderBufferHelper
// (the graphics group). Screen answers from the player's screen manager
// (Platform/Windows/ScreenManagerWin.h): resolutions, sizes, dpi, the
// full-screen state (a request only when it changes what is current or
// pending), the autorotation bits (portrait 1, portrait upside down 2,
// landscape left 4, landscape right 8), the orientation and the sleep
// timeout; without a manager the getters answer 0 (false) and the setters do
// nothing. RenderBufferHelper reads and writes the load and store action
// bytes of a render buffer's surface (a null surface reads 0 and takes
// nothing) and asks the device for its native pointer. Main thread.

#include <cstdint>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// The managed Resolution (sequential: width, height, refresh rate).
static_assert(sizeof(ScreenResolution) == 12, "three 32-bit integers");

void Screen_get_currentResolution(ScreenResolution* out)
{
    ScreenManagerWin* screen = GetScreenManager();
    // Both branches have to yield the same type, so the fallback is a default-constructed
    // resolution; the script's out value is written in either case.
    Bindings::WriteStruct(screen != nullptr ? screen->GetCurrentResolution() : ScreenResolution(), out);
}

void Screen_SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
{
    // The managed bool becomes an explicit 1 or 0 because the request takes an integer for the
    // full-screen state.
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->RequestResolution(width, height, fullscreen ? 1 : 0, preferredRefreshRate);
}

// Every mode the manager lists, in its order.
MonoArray* Screen_get_resolutions()
{
    // Stays empty without a manager, so the script then gets an array of length 0 and can loop
    // over it without a test of its own.
    std::vector<ScreenResolution> modes;
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->GetResolutions(modes, 0);
    // The modes go over as one block of structs, which is why the size of ScreenResolution is
    // asserted above: it has to match the managed Resolution element for element.
    return Bindings::NewValueArray(Scripting::FindEngineClass("Resolution"), modes.data(), modes.size());
}

int32_t Screen_get_width()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_get_height()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float Screen_get_dpi()
{
    const ScreenManagerWin* screen = GetScreenManager();
    // A script that divides by the dpi has to allow for 0, the answer when there is no manager.
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

bool Screen_get_fullScreen()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr && screen->IsFullscreen();
}

// The current state is the pending request when there is one.
void Screen_set_fullScreen(bool value)
{
    ScreenManagerWin* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    // A negative value means that no request is pending; otherwise 1 is full screen and any other
    // value is windowed.
    const int32_t requested = screen->GetRequestedFullScreen();
    const bool current = requested >= 0 ? requested == 1 : screen->IsFullscreen();
    // Compared with the state the screen is heading for: in a window with a full-screen request
    // pending, setting true does nothing, while setting false issues a new request even though the
    // screen is still windowed.
    if (current != value)
        screen->RequestFullScreen(value);
}

// The bit is a template parameter because each internal call needs a function address of its own
// and the managed property passes no bit.
template<int32_t Bit>
bool Screen_get_autorotate()
{
    const ScreenManagerWin* screen = GetScreenManager();
    // With autorotation bits 5 (1 + 4), the instances for 1 and 4 answer true and those for 2 and
    // 8 answer false.
    return screen != nullptr && (screen->GetAutorotation() & Bit) != 0;
}

// Passes just its own bit with the new value, so no caller has to read the current bits and
// combine them first.
template<int32_t Bit>
void Screen_set_autorotate(bool value)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetAutorotation(Bit, value);
}

int32_t Screen_get_orientation()
{
    const ScreenManagerWin* screen = GetScreenManager();
    // The orientation crosses as a plain integer in both directions, with no mapping or range
    // check on this side.
    return screen != nullptr ? screen->GetOrientation() : 0;
}

void Screen_set_orientation(int32_t orientation)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetOrientation(orientation);
}

int32_t Screen_get_sleepTimeout()
{
    const ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr ? screen->GetSleepTimeout() : 0;
}

void Screen_set_sleepTimeout(int32_t timeout)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetSleepTimeout(timeout);
}

int32_t RenderBufferHelper_GetLoadAction(RenderSurfaceBase* surface)
{
    // The action is stored as a byte and widened to the integer the managed side expects.
    return surface != nullptr ? surface->loadAction : 0;
}

void RenderBufferHelper_SetLoadAction(RenderSurfaceBase* surface, int32_t action)
{
    // The cast keeps the low 8 bits only, so an action has to lie in 0 to 255 to read back
    // unchanged; 256 would be stored as 0.
    if (surface != nullptr)
        surface->loadAction = uint8_t(action);
}

int32_t RenderBufferHelper_GetStoreAction(RenderSurfaceBase* surface)
{
    return surface != nullptr ? surface->storeAction : 0;
}

void RenderBufferHelper_SetStoreAction(RenderSurfaceBase* surface, int32_t action)
{
    // Narrowed to a byte in the same way as the load action.
    if (surface != nullptr)
        surface->storeAction = uint8_t(action);
}

// The pointer comes back through the out parameter, which is written in both cases; the device is
// asked only when there is a surface.
void RenderBufferHelper_GetNativeRenderBufferPtr(RenderSurfaceBase* surface, void** out)
{
    *out = surface != nullptr ? GetGfxDevice().GetNativeRenderBufferPtr(surface) : nullptr;
}

void RegisterScreenBindings()
{
    // Each entry keeps a name beside its function, so the two cannot drift apart. The get and set
    // instances of one autorotate property must use the same bit, or a script would write one
    // orientation and read another.
    const BindingEntry screen[] = {
        {"get_currentResolution", BindingFunction(&Screen_get_currentResolution)},
        {"SetResolution", BindingFunction(&Screen_SetResolution)},
        {"get_resolutions", BindingFunction(&Screen_get_resolutions)},
        {"get_width", BindingFunction(&Screen_get_width)},
        {"get_height", BindingFunction(&Screen_get_height)},
        {"get_dpi", BindingFunction(&Screen_get_dpi)},
        {"get_fullScreen", BindingFunction(&Screen_get_fullScreen)},
        {"set_fullScreen", BindingFunction(&Screen_set_fullScreen)},
        {"get_autorotateToPortrait", BindingFunction(&Screen_get_autorotate<1>)},
        {"set_autorotateToPortrait", BindingFunction(&Screen_set_autorotate<1>)},
        {"get_autorotateToPortraitUpsideDown", BindingFunction(&Screen_get_autorotate<2>)},
        {"set_autorotateToPortraitUpsideDown", BindingFunction(&Screen_set_autorotate<2>)},
        {"get_autorotateToLandscapeLeft", BindingFunction(&Screen_get_autorotate<4>)},
        {"set_autorotateToLandscapeLeft", BindingFunction(&Screen_set_autorotate<4>)},
        {"get_autorotateToLandscapeRight", BindingFunction(&Screen_get_autorotate<8>)},
        {"set_autorotateToLandscapeRight", BindingFunction(&Screen_set_autorotate<8>)},
        {"get_orientation", BindingFunction(&Screen_get_orientation)},
        {"set_orientation", BindingFunction(&Screen_set_orientation)},
        {"get_sleepTimeout", BindingFunction(&Screen_get_sleepTimeout)},
        {"set_sleepTimeout", BindingFunction(&Screen_set_sleepTimeout)},
    };
    // The entries carry bare method names; the class name is given once here.
    RegisterBindings("OrvexEngine.Screen", screen);
}

void RegisterRenderBufferHelperBindings()
{
    const BindingEntry helper[] = {
        {"GetLoadAction", BindingFunction(&RenderBufferHelper_GetLoadAction)},
        {"SetLoadAction", BindingFunction(&RenderBufferHelper_SetLoadAction)},
        {"GetStoreAction", BindingFunction(&RenderBufferHelper_GetStoreAction)},
        {"SetStoreAction", BindingFunction(&RenderBufferHelper_SetStoreAction)},
        {"INTERNAL_CALL_GetNativeRenderBufferPtr", BindingFunction(&RenderBufferHelper_GetNativeRenderBufferPtr)},
    };
    RegisterBindings("OrvexEngine.RenderBufferHelper", helper);
}

// Both registrations belong to the same graphics group, so the third argument names the class each
// one covers.
const CoreInternalCallRegistration s_Screen(kCallsGraphics, RegisterScreenBindings, "Screen");
const CoreInternalCallRegistration s_RenderBufferHelper(kCallsGraphics, RegisterRenderBufferHelperBindings,
                                                        "RenderBufferHelper");
} // namespace
