// The internal calls of OrvexEngine.WebCamTexture and OrvexEngine.
// MovieTexture, registered by the audio module after the mixer's tables
// (the webcam table, then the movie table). Play, pause, stop and the
// playing state are one function each for both tables. The webcam's pixel
// reads refuse a camera that does not run or cannot be read; a rectangle
// from a script is clamped to the image before it is read (the part outside
// stays zero), and every size product is computed in 64 bits. A null
// wrapper or one without a native texture raises NullReferenceException and
// does nothing else. Main thread.

#include <algorithm>
#include <vector>

#include "Bindings/AudioBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TexturePixels.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "Runtime/Video/Textures/WebCamTexture.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingFunction;

// The element of a WebCamDevice array (the managed structure's layout).
struct ScriptWebCamDevice
{
    MonoString* name;
    int32_t flags;
};
static_assert(sizeof(ScriptWebCamDevice) == 16, "a string reference and an int, padded");

void VideoTexture_Play(MonoObject* self)
{
    if (BaseVideoTexture* texture = GetRef<BaseVideoTexture>(self))
        texture->Play();
}

void VideoTexture_Pause(MonoObject* self)
{
    if (BaseVideoTexture* texture = GetRef<BaseVideoTexture>(self))
        texture->Pause();
}

void VideoTexture_Stop(MonoObject* self)
{
    if (BaseVideoTexture* texture = GetRef<BaseVideoTexture>(self))
        texture->Stop();
}

bool VideoTexture_get_isPlaying(MonoObject* self)
{
    const BaseVideoTexture* texture = GetRef<BaseVideoTexture>(self);
    return texture != nullptr && texture->IsPlaying();
}

// ---- MovieTexture ------------------------------------------------------------------------

MonoObject* MovieTexture_get_audioClip(MonoObject* self)
{
    const MovieTexture* movie = GetRef<MovieTexture>(self);
    return movie != nullptr ? Scripting::ScriptingWrapperForInstanceID(movie->GetAudioClipInstanceID()) : nullptr;
}

bool MovieTexture_get_loop(MonoObject* self)
{
    const MovieTexture* movie = GetRef<MovieTexture>(self);
    return movie != nullptr && movie->GetLoop();
}

void MovieTexture_set_loop(MonoObject* self, uint8_t loop)
{
    if (MovieTexture* movie = GetRef<MovieTexture>(self))
        movie->GetMoviePlayback().SetLoop(loop != 0);
}

bool MovieTexture_get_isReadyToPlay(MonoObject* self)
{
    MovieTexture* movie = GetRef<MovieTexture>(self);
    return movie != nullptr && movie->IsReadyToPlay();
}

float MovieTexture_get_duration(MonoObject* self)
{
    const MovieTexture* movie = GetRef<MovieTexture>(self);
    return movie != nullptr ? movie->GetDuration() : 0.0f;
}

// ---- WebCamTexture -----------------------------------------------------------------------

void WebCamTexture_Internal_CreateWebCamTexture(MonoObject* self, MonoString* device, int32_t requestedWidth,
                                                int32_t requestedHeight, int32_t requestedFPS)
{
    Bindings::StringArgument name(device);
    WebCamTexture* texture = CreateWebCamTextureFromProvider(name.c_str());
    if (texture == nullptr)
        texture = static_cast<WebCamTexture*>(
            Object::Produce(&WebCamTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return;
    texture->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeAfterLoad(Bindings::kAwakeFromScript);
    texture->SetRequestedWidth(requestedWidth);
    texture->SetRequestedHeight(requestedHeight);
    texture->SetRequestedFPS(static_cast<float>(requestedFPS));
    texture->SetDevice(name.Get().empty() ? texture->GetDeviceName().c_str() : name.c_str());
}

MonoString* WebCamTexture_get_deviceName(MonoObject* self)
{
    const WebCamTexture* texture = GetRef<WebCamTexture>(self);
    return texture != nullptr ? Bindings::NewString(texture->GetDeviceName()) : nullptr;
}

void WebCamTexture_set_deviceName(MonoObject* self, MonoString* name)
{
    WebCamTexture* texture = GetRef<WebCamTexture>(self);
    Bindings::StringArgument text(name);
    if (texture != nullptr)
        texture->SetDevice(text.c_str());
}

template<class T, T (WebCamTexture::*Getter)() const>
T WebCam_Get(MonoObject* self)
{
    const WebCamTexture* texture = GetRef<WebCamTexture>(self);
    return texture != nullptr ? (texture->*Getter)() : T();
}

template<class T, void (WebCamTexture::*Setter)(T)>
void WebCam_Set(MonoObject* self, T value)
{
    if (WebCamTexture* texture = GetRef<WebCamTexture>(self))
        (texture->*Setter)(value);
}

MonoArray* WebCamTexture_get_devices()
{
    const dynamic_array<WebCamDeviceEntry> devices = GetWebCamDevices(true);
    MonoClass* element = GetAudioScriptingClasses().webCamDevice;
    MonoArray* array = element != nullptr ? Scripting::NewArray(element, devices.size()) : nullptr;
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < devices.size(); ++i)
    {
        auto* slot = reinterpret_cast<ScriptWebCamDevice*>(
            Scripting::GetArrayElementPtr(array, i, int(sizeof(ScriptWebCamDevice))));
        slot->name = Bindings::NewString(devices[i].name);
        slot->flags = devices[i].flags;
    }
    return array;
}

// A running, readable camera; otherwise the reason is logged.
bool PixelChecksPass(const WebCamTexture& texture)
{
    if (!texture.IsRunning())
    {
        ORVEX_REPORT_TEXT(kLogModeError, texture.GetInstanceID(), "Cannot get pixels when webcam is not running");
        return false;
    }
    if (!texture.IsReadable())
    {
        ORVEX_REPORT_TEXT(kLogModeError, texture.GetInstanceID(), "Cannot get pixels when webcam is non-readable");
        return false;
    }
    return true;
}

// The image (ARGB rows, bottom-up) when the texture has one.
bool HasImage(const WebCamTexture& texture)
{
    return texture.GetImageBuffer() != nullptr && texture.GetDataWidth() > 0 && texture.GetDataHeight() > 0;
}

size_t ImageBytes(const WebCamTexture& texture)
{
    return size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()) * 4u;
}

void WebCamTexture_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBAf* color)
{
    WebCamTexture* texture = GetRef<WebCamTexture>(self);
    ColorRGBAf result(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr && PixelChecksPass(*texture) && HasImage(*texture))
    {
        result = GetPixelWrapped(texture->GetImageBuffer(), ImageBytes(*texture), texture->GetDataWidth(),
                                 texture->GetDataHeight(), kTexFormatARGB32, true, x, y, texture->GetInstanceID());
    }
    Bindings::WriteStruct(result, color);
}

// The w x h colours from (x, y): the part inside the image is read, the
// rest stays zero.
void ReadClampedRect(const WebCamTexture& texture, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBAf* out)
{
    const int64_t left = std::max<int64_t>(x, 0), bottom = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + w, texture.GetDataWidth());
    const int64_t top = std::min<int64_t>(int64_t(y) + h, texture.GetDataHeight());
    if (right <= left || top <= bottom)
        return;
    const int32_t width = int32_t(right - left), height = int32_t(top - bottom);
    std::vector<ColorRGBAf> inside(size_t(width) * size_t(height));
    if (!ReadPixelsRect(texture.GetImageBuffer(), ImageBytes(texture), texture.GetDataWidth(),
                        texture.GetDataHeight(), kTexFormatARGB32, int32_t(left), int32_t(bottom), width, height,
                        inside.data(), texture.GetInstanceID()))
        return;
    for (int32_t row = 0; row < height; ++row)
        std::copy_n(inside.data() + size_t(row) * size_t(width), size_t(width),
                    out + size_t(bottom - y + row) * size_t(w) + size_t(left - x));
}

MonoArray* WebCamTexture_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    WebCamTexture* texture = GetRef<WebCamTexture>(self);
    if (texture == nullptr)
        return nullptr;
    const int64_t count = int64_t(width) * int64_t(height);
    if (width < 0 || height < 0 || count > INT32_MAX)
        return nullptr;
    MonoArray* colors = Scripting::NewArray(Scripting::FindEngineClass("Color"), uintptr_t(count));
    if (colors == nullptr || !PixelChecksPass(*texture) || !HasImage(*texture) || count == 0)
        return colors;
    auto* out = static_cast<ColorRGBAf*>(
        const_cast<void*>(Bindings::ValueArrayElements(colors, uint64_t(count), sizeof(ColorRGBAf))));
    if (out != nullptr)
        ReadClampedRect(*texture, x, y, width, height, out);
    return colors;
}

MonoArray* WebCamTexture_GetPixels32(MonoObject* self, MonoArray* colors)
{
    WebCamTexture* texture = GetRef<WebCamTexture>(self);
    if (texture == nullptr)
        return nullptr;
    const int32_t w = texture->GetDataWidth(), h = texture->GetDataHeight();
    const int64_t count = int64_t(w) * int64_t(h);
    if (colors == nullptr)
    {
        if (w < 0 || h < 0 || count > INT32_MAX)
            return nullptr;
        colors = Scripting::NewArray(Scripting::FindEngineClass("Color32"), uintptr_t(count));
        if (colors == nullptr)
            return nullptr;
    }
    const uint64_t length = Scripting::GetArrayLength(colors);
    if (int64_t(length) != count)
    {
        ORVEX_REPORT(kLogModeError, texture->GetInstanceID(),
                     "Input color array length needs to match width * height, but %d != %d * %d", int32_t(length), w,
                     h);
        return nullptr;
    }
    if (!PixelChecksPass(*texture))
        return colors;
    const uint64_t needed = uint64_t(GetRowBytesFromWidthAndFormat(w, kTexFormatRGBA32)) * uint64_t(h);
    if (length * sizeof(ColorRGBA32) < needed)
    {
        ORVEX_REPORT_TEXT(kLogModeError, texture->GetInstanceID(), "Buffer is too small to get image data");
        return colors;
    }
    if (!HasImage(*texture) || count == 0)
        return colors;
    void* out = const_cast<void*>(Bindings::ValueArrayElements(colors, length, sizeof(ColorRGBA32)));
    ImageReference source(w, h, GetRowBytesFromWidthAndFormat(w, kTexFormatARGB32), kTexFormatARGB32,
                          texture->GetImageBuffer());
    ImageReference destination(w, h, GetRowBytesFromWidthAndFormat(w, kTexFormatRGBA32), kTexFormatRGBA32, out);
    destination.BlitImage(source, kImageBlitCopy);
    return colors;
}

bool WebCamTexture_get_didUpdateThisFrame(MonoObject* self)
{
    const WebCamTexture* texture = GetRef<WebCamTexture>(self);
    return texture != nullptr && texture->DidUpdateThisFrame();
}

int32_t WebCamTexture_get_videoRotationAngle(MonoObject* self)
{
    const WebCamTexture* texture = GetRef<WebCamTexture>(self);
    return texture != nullptr ? texture->GetVideoRotationAngle() : 0;
}

bool WebCamTexture_get_videoVerticallyMirrored(MonoObject* self)
{
    const WebCamTexture* texture = GetRef<WebCamTexture>(self);
    return texture != nullptr && texture->IsVideoVerticallyMirrored();
}

#define ORVEX_WEBCAM "OrvexEngine.WebCamTexture::"
#define ORVEX_MOVIE "OrvexEngine.MovieTexture::"

const char* const kWebCamNames[] = {
    ORVEX_WEBCAM "Internal_CreateWebCamTexture",
    ORVEX_WEBCAM "INTERNAL_CALL_Play",
    ORVEX_WEBCAM "INTERNAL_CALL_Pause",
    ORVEX_WEBCAM "INTERNAL_CALL_Stop",
    ORVEX_WEBCAM "get_isPlaying",
    ORVEX_WEBCAM "get_deviceName",
    ORVEX_WEBCAM "set_deviceName",
    ORVEX_WEBCAM "get_requestedFPS",
    ORVEX_WEBCAM "set_requestedFPS",
    ORVEX_WEBCAM "get_requestedWidth",
    ORVEX_WEBCAM "set_requestedWidth",
    ORVEX_WEBCAM "get_requestedHeight",
    ORVEX_WEBCAM "set_requestedHeight",
    ORVEX_WEBCAM "get_devices",
    ORVEX_WEBCAM "INTERNAL_CALL_GetPixel",
    ORVEX_WEBCAM "GetPixels",
    ORVEX_WEBCAM "GetPixels32",
    ORVEX_WEBCAM "get_videoRotationAngle",
    ORVEX_WEBCAM "get_videoVerticallyMirrored",
    ORVEX_WEBCAM "get_didUpdateThisFrame",
    nullptr,
};
const void* const kWebCamFunctions[] = {
    BindingFunction(&WebCamTexture_Internal_CreateWebCamTexture),
    BindingFunction(&VideoTexture_Play),
    BindingFunction(&VideoTexture_Pause),
    BindingFunction(&VideoTexture_Stop),
    BindingFunction(&VideoTexture_get_isPlaying),
    BindingFunction(&WebCamTexture_get_deviceName),
    BindingFunction(&WebCamTexture_set_deviceName),
    BindingFunction(&WebCam_Get<float, &WebCamTexture::GetRequestedFPS>),
    BindingFunction(&WebCam_Set<float, &WebCamTexture::SetRequestedFPS>),
    BindingFunction(&WebCam_Get<int32_t, &WebCamTexture::GetRequestedWidth>),
    BindingFunction(&WebCam_Set<int32_t, &WebCamTexture::SetRequestedWidth>),
    BindingFunction(&WebCam_Get<int32_t, &WebCamTexture::GetRequestedHeight>),
    BindingFunction(&WebCam_Set<int32_t, &WebCamTexture::SetRequestedHeight>),
    BindingFunction(&WebCamTexture_get_devices),
    BindingFunction(&WebCamTexture_INTERNAL_CALL_GetPixel),
    BindingFunction(&WebCamTexture_GetPixels),
    BindingFunction(&WebCamTexture_GetPixels32),
    BindingFunction(&WebCamTexture_get_videoRotationAngle),
    BindingFunction(&WebCamTexture_get_videoVerticallyMirrored),
    BindingFunction(&WebCamTexture_get_didUpdateThisFrame),
    nullptr,
};
static_assert(sizeof(kWebCamNames) == sizeof(kWebCamFunctions), "one function for each name");

const char* const kMovieNames[] = {
    ORVEX_MOVIE "INTERNAL_CALL_Play",
    ORVEX_MOVIE "INTERNAL_CALL_Stop",
    ORVEX_MOVIE "INTERNAL_CALL_Pause",
    ORVEX_MOVIE "get_audioClip",
    ORVEX_MOVIE "get_loop",
    ORVEX_MOVIE "set_loop",
    ORVEX_MOVIE "get_isPlaying",
    ORVEX_MOVIE "get_isReadyToPlay",
    ORVEX_MOVIE "get_duration",
    nullptr,
};
const void* const kMovieFunctions[] = {
    BindingFunction(&VideoTexture_Play),          BindingFunction(&VideoTexture_Stop),
    BindingFunction(&VideoTexture_Pause),         BindingFunction(&MovieTexture_get_audioClip),
    BindingFunction(&MovieTexture_get_loop),      BindingFunction(&MovieTexture_set_loop),
    BindingFunction(&VideoTexture_get_isPlaying), BindingFunction(&MovieTexture_get_isReadyToPlay),
    BindingFunction(&MovieTexture_get_duration),  nullptr,
};
static_assert(sizeof(kMovieNames) == sizeof(kMovieFunctions), "one function for each name");
} // namespace

InternalCallTable GetWebCamTextureCalls()
{
    return InternalCallTable{kWebCamNames, kWebCamFunctions};
}

InternalCallTable GetMovieTextureCalls()
{
    return InternalCallTable{kMovieNames, kMovieFunctions};
}

// The macros of this file end with it.
#undef ORVEX_MOVIE
#undef ORVEX_WEBCAM
