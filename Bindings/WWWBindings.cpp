// The internal calls of OrvexEngine.WWW, Hash128 and OrvexEventQueueSystem
// (three classes of one core group, each with its own registrar).
//
// WWW: the managed object owns one reference of its native transfer (WWW.h)
// in its first field, from InitWWW or the cached form until DestroyWWW clears
// the field and drops it; every instance call on a cleared object raises
// NullReferenceException "WWW class has already been disposed.". A cached
// transfer (WWWCached.h) offers only its asset bundle: the data calls log and
// answer null. Downloaded pictures decode into textures (Runtime/Textures/
// ImageDecoding.h). The request headers come from the script: CR or LF in a name
// or value, and ':' in a name, are refused before a transfer is made, so no
// script can add header lines of its own.
//
// Main thread, but for DestroyWWW, which the finalizer thread runs too.

#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/PlayerLoop/NativeInputSystem.h"
#include "Runtime/PlayerLoop/WWWCached.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Web/DownloadStream.h"
#include "Runtime/Web/WWW.h"

namespace
{
constexpr const char* kDisposed = "WWW class has already been disposed.";

WWW* GetTransfer(MonoObject* self)
{
    return static_cast<WWW*>(Bindings::GetNativePointerOrRaise(self, kDisposed));
}

// The data calls' refusal of a cached transfer; true when refused.
bool RefuseCached(WWW& transfer)
{
    if (transfer.GetKind() != kWWWKindCached)
        return false;
    ORVEX_ERROR("WWWCached data can only be accessed using the assetBundle property!");
    return true;
}

MonoClass* ByteClass()
{
    return Scripting::FindCorlibClass("Byte", "System");
}

bool HasLineBreak(const CoreString& text)
{
    return std::strpbrk(text.c_str(), "\r\n") != nullptr;
}

// Names and values alternate; a trailing unpaired element is ignored and a
// later equal name replaces the value in place. False, with the exception
// raised, for a name or value that would break the request's header lines.
bool ReadHeaders(MonoArray* array, WWWHeaders& headers)
{
    const uintptr_t length = array != nullptr ? Scripting::GetArrayLength(array) : 0;
    for (uintptr_t i = 0; i + 1 < length; i += 2)
    {
        Bindings::StringArgument name(reinterpret_cast<MonoString*>(Scripting::GetArrayElementObject(array, i)));
        Bindings::StringArgument value(reinterpret_cast<MonoString*>(Scripting::GetArrayElementObject(array, i + 1)));
        if (HasLineBreak(name.Get()) || HasLineBreak(value.Get()) || std::strchr(name.c_str(), ':') != nullptr)
        {
            Scripting::RaiseArgumentException("Invalid request header \"%s\": header names and values cannot hold "
                                              "line breaks, nor names ':'",
                                              name.c_str());
            return false;
        }
        WWWHeader* found = nullptr;
        for (WWWHeader& header : headers)
            if (header.name == name.Get())
                found = &header;
        if (found != nullptr)
            found->value = value.Get();
        else
            headers.push_back(WWWHeader{name.Get(), value.Get()});
    }
    return true;
}

void InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headerArray)
{
    WWWHeaders headers(kMemWebRequest);
    if (!ReadHeaders(headerArray, headers))
        return;
    Bindings::StringArgument address(url);
    dynamic_array<uint8_t> post(kMemWebRequest);
    if (postData != nullptr)
        Bindings::CopyArrayArgument(postData, post);
    WWW* transfer = WWW::Create(address.c_str(), postData != nullptr ? post.data() : nullptr, post.size(), headers,
                                false, Hash128(), 0);
    Scripting::SetCachedNativePointer(self, transfer);
}

void CreateCached(MonoObject* self, MonoString* url, const Hash128* hash, uint32_t crc)
{
    Bindings::StringArgument address(url);
    WWW* transfer = ORVEX_NEW(WWWCached, kMemWebRequest, address.c_str(), Bindings::ReadStruct(hash), crc);
    Scripting::SetCachedNativePointer(self, transfer);
}

MonoString* GetURL(MonoString* url)
{
    Bindings::StringArgument address(url);
    WWW* transfer = WWW::Create(address.c_str(), nullptr, 0, WWWHeaders(kMemWebRequest), false, Hash128(), 0);
    // A transfer of another scheme would not be done yet: wait for it first.
    transfer->BlockUntilDone();
    MonoString* text = Scripting::NewStringUTF8("");
    if (transfer->CanReadData())
    {
        const uint8_t* data = transfer->GetData();
        if (data != nullptr)
            text = Scripting::NewStringWithLength(reinterpret_cast<const char*>(data),
                                                  static_cast<uint32_t>(transfer->GetSize()));
    }
    transfer->Release();
    return text;
}

// Cancelling (Dispose, main thread) aborts first; the release never waits
// for a reader, which holds a reference of its own until the player loop
// joins it. A cached transfer's last release unloads a bundle nobody took:
// from the finalizer thread the release waits for the main thread.
void DestroyWWW(MonoObject* self, bool cancel)
{
    WWW* transfer = static_cast<WWW*>(Bindings::GetNativePointer(self));
    if (transfer == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    if (cancel)
        transfer->Abort();
    transfer->ReleaseFromAnyThread();
}

bool GetIsDone(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    return transfer != nullptr && transfer->IsDone();
}

float GetProgress(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    return transfer != nullptr ? transfer->GetProgress() : 0.0f;
}

float GetUploadProgress(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    return transfer != nullptr ? transfer->GetUploadProgress() : 0.0f;
}

int32_t GetBytesDownloaded(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    return transfer != nullptr ? static_cast<int32_t>(transfer->GetDownloadedBytes()) : 0;
}

int32_t GetSize(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    if (transfer == nullptr || !transfer->CanReadData())
        return 0;
    return static_cast<int32_t>(transfer->GetSize());
}

MonoString* GetUrl(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    return transfer != nullptr ? Scripting::NewStringUTF8(transfer->GetUrl()) : nullptr;
}

MonoString* GetError(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    if (transfer == nullptr)
        return nullptr;
    const CoreString error = transfer->GetError();
    return error.empty() ? nullptr : Bindings::NewString(error);
}

MonoString* GetResponseHeadersString(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    return transfer != nullptr ? Bindings::NewString(transfer->GetResponseHeaders()) : nullptr;
}

int32_t GetThreadPriority(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    return transfer != nullptr ? transfer->GetPriority() : 0;
}

void SetThreadPriority(MonoObject* self, int32_t priority)
{
    if (WWW* transfer = GetTransfer(self))
        transfer->SetPriority(priority);
}

MonoArray* GetBytes(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    if (transfer == nullptr || RefuseCached(*transfer))
        return nullptr;
    if (transfer->GetError().empty() && !transfer->CanReadData())
        return Scripting::NewArray(ByteClass(), 0);
    const uint8_t* data = transfer->GetData();
    return Bindings::NewValueArray(ByteClass(), data, data != nullptr ? transfer->GetSize() : 0);
}

// A new Texture2D with the downloaded picture (PNG or JPEG); data that cannot
// be read yet, or do not decode, leave the decoder's fallback picture in it.
MonoObject* GetTexture(MonoObject* self, bool markNonReadable)
{
    WWW* transfer = GetTransfer(self);
    if (transfer == nullptr || RefuseCached(*transfer))
        return nullptr;
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    const bool readable = transfer->CanReadData();
    const uint8_t* data = readable ? transfer->GetData() : nullptr;
    LoadImageIntoTexture(*texture, data, data != nullptr ? transfer->GetSize() : 0, kImageCompressionNone,
                         markNonReadable);
    return Scripting::ScriptingWrapperFor(texture);
}

// The downloaded picture into the script's texture; a texture in one of the
// DXT formats is compressed again.
void LoadIntoTexture(MonoObject* self, MonoObject* textureObject)
{
    WWW* transfer = GetTransfer(self);
    if (transfer == nullptr || RefuseCached(*transfer) || !transfer->CanReadData())
        return;
    Texture2D* texture = Bindings::GetRef<Texture2D>(textureObject);
    if (texture == nullptr)
        return;
    const TextureFormat format = texture->GetTextureFormat();
    const bool dxt = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
    const int32_t mode = dxt ? kImageCompressionHighQuality : kImageCompressionNone;
    const uint8_t* data = transfer->GetData();
    LoadImageIntoTexture(*texture, data, data != nullptr ? transfer->GetSize() : 0, mode, false);
}

// Without an audio module there is neither clip nor movie to make.
// A clip of the download made by the audio module (null without one, or
// when it refuses the URL's type); the clip reads the bytes through a
// download stream over the transfer. The module's operation has no
// compressed flag: a downloaded clip that is not streamed is decompressed.
MonoObject* GetAudioClipInternal(MonoObject* self, bool threeD, bool stream, bool, int32_t audioType)
{
    WWW* transfer = GetTransfer(self);
    if (transfer == nullptr || RefuseCached(*transfer))
        return nullptr;
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (audio == nullptr)
        return nullptr;
    DownloadStream* download = CreateWWWDownloadStream(*transfer);
    Object* clip = audio->CreateAudioClipFromStream(download, transfer->GetUrl(), threeD, stream, audioType);
    return clip != nullptr ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}

// The bundle the transfer's data makes (a cached transfer's own way to its
// data), or null.
MonoObject* GetAssetBundle(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    AssetBundle* bundle = transfer != nullptr ? transfer->GetAssetBundle() : nullptr;
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

// A movie texture of the download made by the audio module (none is made
// in this build).
MonoObject* GetMovieTextureInternal(MonoObject* self)
{
    WWW* transfer = GetTransfer(self);
    if (transfer == nullptr || RefuseCached(*transfer))
        return nullptr;
    AudioModuleInterface* audio = GetAudioModuleInterface();
    Texture* texture = audio != nullptr ? audio->CreateMovieTexture(transfer) : nullptr;
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

const char* const kWWWNames[] = {
    "OrvexEngine.WWW::InitWWW",
    "OrvexEngine.WWW::INTERNAL_CALL_WWW",
    "OrvexEngine.WWW::GetURL",
    "OrvexEngine.WWW::DestroyWWW",
    "OrvexEngine.WWW::get_isDone",
    "OrvexEngine.WWW::get_progress",
    "OrvexEngine.WWW::get_uploadProgress",
    "OrvexEngine.WWW::get_bytesDownloaded",
    "OrvexEngine.WWW::get_size",
    "OrvexEngine.WWW::get_url",
    "OrvexEngine.WWW::get_error",
    "OrvexEngine.WWW::get_responseHeadersString",
    "OrvexEngine.WWW::get_threadPriority",
    "OrvexEngine.WWW::set_threadPriority",
    "OrvexEngine.WWW::get_bytes",
    "OrvexEngine.WWW::get_assetBundle",
    "OrvexEngine.WWW::GetAudioClipInternal",
    "OrvexEngine.WWW::GetMovieTextureInternal",
    "OrvexEngine.WWW::GetTexture",
    "OrvexEngine.WWW::LoadImageIntoTexture",
    nullptr,
};
const void* const kWWWFunctions[] = {
    reinterpret_cast<const void*>(&InitWWW),
    reinterpret_cast<const void*>(&CreateCached),
    reinterpret_cast<const void*>(&GetURL),
    reinterpret_cast<const void*>(&DestroyWWW),
    reinterpret_cast<const void*>(&GetIsDone),
    reinterpret_cast<const void*>(&GetProgress),
    reinterpret_cast<const void*>(&GetUploadProgress),
    reinterpret_cast<const void*>(&GetBytesDownloaded),
    reinterpret_cast<const void*>(&GetSize),
    reinterpret_cast<const void*>(&GetUrl),
    reinterpret_cast<const void*>(&GetError),
    reinterpret_cast<const void*>(&GetResponseHeadersString),
    reinterpret_cast<const void*>(&GetThreadPriority),
    reinterpret_cast<const void*>(&SetThreadPriority),
    reinterpret_cast<const void*>(&GetBytes),
    reinterpret_cast<const void*>(&GetAssetBundle),
    reinterpret_cast<const void*>(&GetAudioClipInternal),
    reinterpret_cast<const void*>(&GetMovieTextureInternal),
    reinterpret_cast<const void*>(&GetTexture),
    reinterpret_cast<const void*>(&LoadIntoTexture),
    nullptr,
};
static_assert(sizeof(kWWWNames) == sizeof(kWWWFunctions), "one function per name");

// The managed Hash128: four 32-bit words, the bytes in memory order.
MonoString* Hash128ToText(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3)
{
    Hash128 hash;
    hash.hashData.u32[0] = word0;
    hash.hashData.u32[1] = word1;
    hash.hashData.u32[2] = word2;
    hash.hashData.u32[3] = word3;
    return Bindings::NewString(Hash128ToString(hash));
}

void ParseHash128(MonoString* text, Hash128* result)
{
    Bindings::StringArgument digits(text);
    Bindings::WriteStruct(Hash128FromString(digits.Get()), result);
}

const char* const kHash128Names[] = {
    "OrvexEngine.Hash128::Internal_Hash128ToString",
    "OrvexEngine.Hash128::INTERNAL_CALL_Parse",
    nullptr,
};
const void* const kHash128Functions[] = {
    reinterpret_cast<const void*>(&Hash128ToText),
    reinterpret_cast<const void*>(&ParseHash128),
    nullptr,
};
static_assert(sizeof(kHash128Names) == sizeof(kHash128Functions), "one function per name");

void GetGlobalEventQueue(void** result)
{
    *result = GetNativeInputEventQueue();
}

const char* const kEventQueueNames[] = {
    "OrvexEngine.OrvexEventQueueSystem::INTERNAL_CALL_GetGlobalEventQueue",
    nullptr,
};
const void* const kEventQueueFunctions[] = {
    reinterpret_cast<const void*>(&GetGlobalEventQueue),
    nullptr,
};
static_assert(sizeof(kEventQueueNames) == sizeof(kEventQueueFunctions), "one function per name");

void RegisterWWWBindings()
{
    RegisterInternalCallTable(InternalCallTable{kWWWNames, kWWWFunctions});
}

void RegisterHash128Bindings()
{
    RegisterInternalCallTable(InternalCallTable{kHash128Names, kHash128Functions});
}

void RegisterEventQueueBindings()
{
    RegisterInternalCallTable(InternalCallTable{kEventQueueNames, kEventQueueFunctions});
}

const CoreInternalCallRegistration s_Hash128(kCallsWWW, RegisterHash128Bindings, "Hash128");
const CoreInternalCallRegistration s_WWW(kCallsWWW, RegisterWWWBindings, "WWW");
const CoreInternalCallRegistration s_EventQueue(kCallsWWW, RegisterEventQueueBindings, "OrvexEventQueueSystem");
} // namespace
