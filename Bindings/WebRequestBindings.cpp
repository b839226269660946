// The web request module: its registration (start-up and shutdown are the
// request runtime's, Runtime/Web/Requests/WebRequest.h) and the internal
// calls of OrvexEngine.Networking's DownloadHandler, UploadHandler and
// OrvexWebRequest script classes.
//
// Every script object keeps its native object in its first field, set by the
// creating call and cleared by the destroying one. Each call but those looks
// the pointer up first and raises NullReferenceException "<class> has
// already been destroyed" (the class its managed name begins with) when the
// object or the pointer is missing. A setter of a request that was sent
// raises InvalidOperationException with the setter's own text; a refusal of
// the request runtime raises InvalidOperationException with the code's text.
//
// A handler's script object holds one reference of the native handler and is
// bound to it by a weak handle; each request using the handler holds another
// reference, so a handler whose script object went away lives on until its
// request lets go. The handler getters answer the bound script object.
//
// Threading: the script's thread (main), but for the destroying calls, which
// the finalizer thread runs too: a handler let go there is abandoned on the
// main thread (background worker queue), as the script handlers' poll list
// is the main thread's.

#include "Bindings/WebRequestBindings.h"

#include <cstdint>
#include <cstring>

#include "Bindings/AsyncOperationBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/DownloadHandlerAssetBundle.h"
#include "Runtime/Web/Requests/DownloadHandlerScript.h"
#include "Runtime/Web/Requests/DownloadHandlerTexture.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Bindings/WebRequestBindingSupport.h"

using namespace WebRequestBindingSupport;

namespace
{
#define ORVEX_DESTROYED(name) name " has already been destroyed"
constexpr const char* kRequestDestroyed = ORVEX_DESTROYED("OrvexWebRequest");
constexpr const char* kUploadDestroyed = ORVEX_DESTROYED("UploadHandler");

// --- OrvexWebRequest ------------------------------------------------------------------------

OrvexWebRequest* Request(MonoObject* self)
{
    return static_cast<OrvexWebRequest*>(Bindings::GetNativePointerOrRaise(self, kRequestDestroyed));
}

// The sent check: false, with the exception raised, unless modifiable.
bool RefuseSent(OrvexWebRequest& request, const char* text)
{
    if (request.GetState() == kWebRequestModifiable && !request.IsSent())
        return false;
    Scripting::RaiseInvalidOperationException("%s", text);
    return true;
}

void RaiseOnFailure(WebRequestError code)
{
    if (code == kWebErrorOK)
        return;
    const char* text = GetWebRequestErrorText(code);
    Scripting::RaiseInvalidOperationException("%s", text != nullptr ? text : "Unknown Error");
}

bool HasSendingStarted(const OrvexWebRequest& request)
{
    const WebRequestState state = request.GetState();
    return state == kWebRequestSending || state == kWebRequestDone || state == kWebRequestFailed;
}

constexpr const char* kMethodSent = "OrvexWebRequest has already been sent and its request method can no longer be "
                                    "altered";

void InternalCreate(MonoObject* self)
{
    OrvexWebRequest* request = CreateWebRequest();
    if (request == nullptr)
        ORVEX_ERROR("Unable to initialize OrvexWebRequest");
    Scripting::SetCachedNativePointer(self, request);
}

void InternalDestroy(MonoObject* self)
{
    auto* request = static_cast<OrvexWebRequest*>(Bindings::GetNativePointer(self));
    if (request == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    request->Abort();
    request->Release();
}

MonoObject* InternalBegin(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr ||
        RefuseSent(*request, "OrvexWebRequest has already been sent; cannot begin sending the request again"))
        return nullptr;
    // The first reference is the script object's, the second the request's
    // (dropped by the completion).
    WebRequestAsyncOperation* operation = WebRequestAsyncOperation::Create(*request);
    operation->Retain();
    request->SetAsyncOperation(operation);
    const WebRequestError code = request->Begin();
    if (code != kWebErrorOK)
    {
        request->SetAsyncOperation(nullptr);
        operation->Release();
        operation->Release();
        RaiseOnFailure(code);
        return nullptr;
    }
    return Bindings::NewManagedOperation(GetCoreScriptingClasses().asyncOperation, operation);
}

void InternalAbort(MonoObject* self)
{
    if (OrvexWebRequest* request = Request(self))
        request->Abort();
}

void InternalSetMethod(MonoObject* self, int32_t method)
{
    OrvexWebRequest* request = Request(self);
    if (request != nullptr && !RefuseSent(*request, kMethodSent))
        RaiseOnFailure(request->SetMethod(method));
}

void InternalSetCustomMethod(MonoObject* self, MonoString* method)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr || RefuseSent(*request, kMethodSent))
        return;
    Bindings::StringArgument text(method);
    RaiseOnFailure(request->SetCustomMethod(text.Get()));
}

int32_t InternalGetMethod(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr ? request->GetMethod() : 0;
}

MonoString* InternalGetCustomMethod(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr ? Bindings::NewString(request->GetCustomMethod()) : nullptr;
}

int32_t InternalGetError(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr && request->GetState() == kWebRequestFailed ? request->GetResult() : 0;
}

MonoString* GetErrorText(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr || request->GetState() != kWebRequestFailed)
        return nullptr;
    const char* text = GetWebRequestErrorText(request->GetResult());
    return Scripting::NewStringUTF8(text != nullptr ? text : "Unknown Error");
}

bool GetUseHttpContinue(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr && request->GetUse100Continue();
}

void SetUseHttpContinue(MonoObject* self, bool use)
{
    OrvexWebRequest* request = Request(self);
    if (request != nullptr &&
        !RefuseSent(*request, "OrvexWebRequest has already been sent and its 100-Continue setting cannot be altered"))
        RaiseOnFailure(request->SetUse100Continue(use));
}

MonoString* InternalGetUrl(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr ? Bindings::NewString(request->GetUrl()) : nullptr;
}

void InternalSetUrl(MonoObject* self, MonoString* url)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr || RefuseSent(*request, "OrvexWebRequest has already been sent and its URL cannot be altered"))
        return;
    Bindings::StringArgument text(url);
    RaiseOnFailure(request->SetUrl(text.Get()));
}

int64_t GetResponseCode(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr ? static_cast<int64_t>(request->GetResponseCode()) : 0;
}

float GetUploadProgress(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr || !HasSendingStarted(*request))
        return -1.0f;
    return request->GetUploadProgress();
}

bool GetIsModifiable(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr && request->GetState() == kWebRequestModifiable;
}

bool GetIsDone(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr && request->IsDone();
}

bool GetIsError(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr && request->GetState() == kWebRequestFailed;
}

float GetDownloadProgress(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr || !HasSendingStarted(*request))
        return -1.0f;
    return request->GetDownloadProgress();
}

uint64_t GetUploadedBytes(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr ? uint64_t(request->GetUploadedBytes()) : 0;
}

uint64_t GetDownloadedBytes(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr ? uint64_t(request->GetDownloadedBytes()) : 0;
}

int32_t GetRedirectLimit(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr ? request->GetRedirectLimit() : 0;
}

// The limit is refused before the request's state is read.
void SetRedirectLimit(MonoObject* self, int32_t limit)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr)
        return;
    if (limit > OrvexWebRequest::kMaxRedirectLimit)
    {
        Scripting::RaiseArgumentException("Cannot set a redirect limit higher than %d redirects",
                                          OrvexWebRequest::kMaxRedirectLimit);
        return;
    }
    if (!RefuseSent(*request, "OrvexWebRequest has already been sent and its redirect limit cannot be altered"))
        RaiseOnFailure(request->SetRedirectLimit(limit));
}

bool GetChunkedTransfer(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    return request != nullptr && request->GetChunkedTransfer();
}

void SetChunkedTransfer(MonoObject* self, bool chunked)
{
    OrvexWebRequest* request = Request(self);
    if (request != nullptr && !RefuseSent(*request, "OrvexWebRequest has already been sent and its chunked transfer "
                                                    "encoding setting cannot be altered"))
        RaiseOnFailure(request->SetChunkedTransfer(chunked));
}

MonoString* GetRequestHeader(MonoObject* self, MonoString* name)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr)
        return nullptr;
    Bindings::StringArgument key(name);
    CoreString value(kMemWebRequest);
    return request->GetRequestHeader(key.Get(), value) ? Bindings::NewString(value) : nullptr;
}

void InternalSetRequestHeader(MonoObject* self, MonoString* name, MonoString* value)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr ||
        RefuseSent(*request, "OrvexWebRequest has already been sent and its request headers cannot be altered"))
        return;
    Bindings::StringArgument key(name);
    Bindings::StringArgument text(value);
    RaiseOnFailure(request->SetRequestHeader(key.Get(), text.Get()));
}

MonoString* GetResponseHeader(MonoObject* self, MonoString* name)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr)
        return nullptr;
    Bindings::StringArgument key(name);
    CoreString value(kMemWebRequest);
    return request->GetResponseHeader(key.Get(), value) ? Bindings::NewString(value) : nullptr;
}

// Null until the request is done or the download handler has had bytes.
MonoArray* InternalGetResponseHeaderKeys(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr)
        return nullptr;
    DownloadHandler* download = request->GetDownloadHandler();
    if (!request->IsDone() && (download == nullptr || !download->HasReceivedData()))
        return nullptr;
    if (request->GetResponseCount() == 0)
        return nullptr;
    const dynamic_array<CoreString> names = request->GetResponseHeaderNames();
    return names.empty() ? nullptr : Bindings::NewStringArray(names);
}

MonoObject* GetUploadHandler(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    UploadHandler* handler = request != nullptr ? request->GetUploadHandler() : nullptr;
    return handler != nullptr ? BoundScriptObject(handler->GetScriptObject(), kUploadDestroyed) : nullptr;
}

void SetUploadHandler(MonoObject* self, MonoObject* handlerObject)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr || RefuseSent(*request, "OrvexWebRequest has already been sent; cannot modify the upload "
                                                   "handler"))
        return;
    UploadHandler* handler = nullptr;
    if (handlerObject != nullptr &&
        (handler = static_cast<UploadHandler*>(Bindings::GetNativePointerOrRaise(handlerObject, kUploadDestroyed))) ==
            nullptr)
        return;
    RaiseOnFailure(request->SetUploadHandler(handler));
}

MonoObject* GetDownloadHandler(MonoObject* self)
{
    OrvexWebRequest* request = Request(self);
    DownloadHandler* handler = request != nullptr ? request->GetDownloadHandler() : nullptr;
    return handler != nullptr ? BoundScriptObject(handler->GetScriptObject(), kDownloadDestroyed) : nullptr;
}

void SetDownloadHandler(MonoObject* self, MonoObject* handlerObject)
{
    OrvexWebRequest* request = Request(self);
    if (request == nullptr || RefuseSent(*request, "OrvexWebRequest has already been sent; cannot modify the "
                                                   "download handler"))
        return;
    DownloadHandler* handler = nullptr;
    if (handlerObject != nullptr &&
        (handler = static_cast<DownloadHandler*>(
             Bindings::GetNativePointerOrRaise(handlerObject, kDownloadDestroyed))) == nullptr)
        return;
    RaiseOnFailure(request->SetDownloadHandler(handler));
}

// --- DownloadHandler and its subclasses ------------------------------------------------------

void InternalCreateBuffer(MonoObject* self)
{
    BindDownloadHandler(self, DownloadHandlerBuffer::Create());
}

void InternalCreateScript(MonoObject* self)
{
    BindDownloadHandler(self, DownloadHandlerScript::Create());
}

void InternalCreateTexture(MonoObject* self, bool readable)
{
    BindDownloadHandler(self, DownloadHandlerTexture::Create(readable));
}

void InternalCreateAssetBundle(MonoObject* self, MonoString* url, uint32_t crc)
{
    Bindings::StringArgument address(url);
    BindDownloadHandler(self, DownloadHandlerAssetBundle::Create(address.Get(), crc));
}

void InternalCreateCachedAssetBundle(MonoObject* self, MonoString* url, const Hash128* hash, uint32_t crc)
{
    Bindings::StringArgument address(url);
    BindDownloadHandler(self, DownloadHandlerAssetBundle::CreateCached(address.Get(), Bindings::ReadStruct(hash), crc));
}

void InternalDestroyDownloadHandler(MonoObject* self)
{
    auto* handler = static_cast<DownloadHandler*>(Bindings::GetNativePointer(self));
    if (handler == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    AbandonDownloadHandler(handler);
}

bool GetDownloadHandlerIsDone(MonoObject* self)
{
    auto* handler = DownloadHandlerOf<DownloadHandler>(self, kDownloadDestroyed);
    return handler != nullptr && handler->IsDone();
}

MonoArray* GetBufferData(MonoObject* self)
{
    auto* handler = DownloadHandlerOf<DownloadHandlerBuffer>(self, ORVEX_DESTROYED("DownloadHandlerBuffer"));
    return handler != nullptr ? ReceivedBytes(*handler) : nullptr;
}

MonoString* GetBufferText(MonoObject* self)
{
    auto* handler = DownloadHandlerOf<DownloadHandlerBuffer>(self, ORVEX_DESTROYED("DownloadHandlerBuffer"));
    if (handler == nullptr)
        return nullptr;
    dynamic_array<uint8_t> bytes(kMemWebRequest);
    handler->CopyReceivedBytes(bytes);
    return Scripting::NewStringWithLength(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
}

void SetPreallocatedBuffer(MonoObject* self, MonoArray* buffer)
{
    if (auto* handler = DownloadHandlerOf<DownloadHandlerScript>(self, ORVEX_DESTROYED("DownloadHandlerScript")))
        handler->SetPreallocatedBuffer(buffer);
}

MonoObject* GetTexture(MonoObject* self)
{
    auto* handler = DownloadHandlerOf<DownloadHandlerTexture>(self, ORVEX_DESTROYED("DownloadHandlerTexture"));
    if (handler == nullptr)
        return nullptr;
    const char* refusal = nullptr;
    Texture2D* texture = handler->GetTexture(&refusal);
    if (refusal != nullptr)
    {
        Scripting::RaiseInvalidOperationException("%s", refusal);
        return nullptr;
    }
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

MonoArray* GetTextureData(MonoObject* self)
{
    auto* handler = DownloadHandlerOf<DownloadHandlerTexture>(self, ORVEX_DESTROYED("DownloadHandlerTexture"));
    return handler != nullptr ? ReceivedBytes(*handler) : nullptr;
}

MonoObject* GetAssetBundle(MonoObject* self)
{
    auto* handler =
        DownloadHandlerOf<DownloadHandlerAssetBundle>(self, ORVEX_DESTROYED("DownloadHandlerAssetBundle"));
    AssetBundle* bundle = handler != nullptr ? handler->GetAssetBundle() : nullptr;
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

// --- UploadHandler and UploadHandlerRaw --------------------------------------------------------

UploadHandlerRaw* RawHandler(MonoObject* self)
{
    return static_cast<UploadHandlerRaw*>(
        Bindings::GetNativePointerOrRaise(self, ORVEX_DESTROYED("UploadHandlerRaw")));
}

void InternalCreateRaw(MonoObject* self, MonoArray* data)
{
    const uintptr_t length = data != nullptr ? Scripting::GetArrayLength(data) : 0;
    if (length == 0)
    {
        Scripting::RaiseArgumentException("Cannot create a data handler without payload data");
        return;
    }
    UploadHandlerRaw* handler =
        UploadHandlerRaw::Create(Scripting::GetArrayElementPtr(data, 0, 1), static_cast<uint32_t>(length));
    Scripting::SetCachedNativePointer(self, handler);
    handler->GetScriptObject().Acquire(self, kGCHandleWeak);
    handler->OnBindScriptingObject(self);
}

void InternalDestroyUploadHandler(MonoObject* self)
{
    auto* handler = static_cast<UploadHandler*>(Bindings::GetNativePointer(self));
    if (handler == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    AbandonUploadHandler(handler);
}

MonoString* GetContentType(MonoObject* self)
{
    UploadHandlerRaw* handler = RawHandler(self);
    return handler != nullptr ? Bindings::NewString(handler->GetContentType()) : nullptr;
}

void SetContentType(MonoObject* self, MonoString* type)
{
    if (UploadHandlerRaw* handler = RawHandler(self))
    {
        Bindings::StringArgument text(type);
        handler->SetContentType(text.Get());
    }
}

MonoArray* GetRawData(MonoObject* self)
{
    UploadHandlerRaw* handler = RawHandler(self);
    if (handler == nullptr)
        return nullptr;
    return Bindings::NewValueArray(Scripting::FindCorlibClass("Byte", "System"), handler->GetData(),
                                   handler->GetData() != nullptr ? handler->GetRemainingBytes() : 0);
}

float GetRawProgress(MonoObject* self)
{
    UploadHandlerRaw* handler = RawHandler(self);
    return handler != nullptr ? handler->GetProgress() : 0.0f;
}

// --- the tables ----------------------------------------------------------------------------------

#define ORVEX_CALL(function) reinterpret_cast<const void*>(&function)

const char* const kDownloadHandlerNames[] = {
    "OrvexEngine.Networking.DownloadHandler::InternalCreateBuffer",
    "OrvexEngine.Networking.DownloadHandler::InternalCreateScript",
    "OrvexEngine.Networking.DownloadHandler::InternalCreateTexture",
    "OrvexEngine.Networking.DownloadHandler::InternalCreateAssetBundle",
    "OrvexEngine.Networking.DownloadHandler::INTERNAL_CALL_InternalCreateAssetBundle",
    "OrvexEngine.Networking.DownloadHandler::InternalDestroy",
    "OrvexEngine.Networking.DownloadHandler::get_isDone",
    "OrvexEngine.Networking.DownloadHandlerBuffer::InternalGetData",
    "OrvexEngine.Networking.DownloadHandlerBuffer::InternalGetText",
    "OrvexEngine.Networking.DownloadHandlerScript::InternalSetPreallocatedBuffer",
    "OrvexEngine.Networking.DownloadHandlerTexture::InternalGetTexture",
    "OrvexEngine.Networking.DownloadHandlerTexture::InternalGetData",
    "OrvexEngine.Networking.DownloadHandlerAssetBundle::get_assetBundle",
    nullptr,
};
const void* const kDownloadHandlerFunctions[] = {
    ORVEX_CALL(InternalCreateBuffer),
    ORVEX_CALL(InternalCreateScript),
    ORVEX_CALL(InternalCreateTexture),
    ORVEX_CALL(InternalCreateAssetBundle),
    ORVEX_CALL(InternalCreateCachedAssetBundle),
    ORVEX_CALL(InternalDestroyDownloadHandler),
    ORVEX_CALL(GetDownloadHandlerIsDone),
    ORVEX_CALL(GetBufferData),
    ORVEX_CALL(GetBufferText),
    ORVEX_CALL(SetPreallocatedBuffer),
    ORVEX_CALL(GetTexture),
    ORVEX_CALL(GetTextureData),
    ORVEX_CALL(GetAssetBundle),
    nullptr,
};
static_assert(sizeof(kDownloadHandlerNames) == sizeof(kDownloadHandlerFunctions), "one function per name");

const char* const kUploadHandlerNames[] = {
    "OrvexEngine.Networking.UploadHandler::InternalCreateRaw",
    "OrvexEngine.Networking.UploadHandler::InternalDestroy",
    "OrvexEngine.Networking.UploadHandlerRaw::InternalGetContentType",
    "OrvexEngine.Networking.UploadHandlerRaw::InternalSetContentType",
    "OrvexEngine.Networking.UploadHandlerRaw::InternalGetData",
    "OrvexEngine.Networking.UploadHandlerRaw::InternalGetProgress",
    nullptr,
};
const void* const kUploadHandlerFunctions[] = {
    ORVEX_CALL(InternalCreateRaw),
    ORVEX_CALL(InternalDestroyUploadHandler),
    ORVEX_CALL(GetContentType),
    ORVEX_CALL(SetContentType),
    ORVEX_CALL(GetRawData),
    ORVEX_CALL(GetRawProgress),
    nullptr,
};
static_assert(sizeof(kUploadHandlerNames) == sizeof(kUploadHandlerFunctions), "one function per name");

const char* const kRequestNames[] = {
    "OrvexEngine.Networking.OrvexWebRequest::InternalCreate",
    "OrvexEngine.Networking.OrvexWebRequest::InternalDestroy",
    "OrvexEngine.Networking.OrvexWebRequest::InternalBegin",
    "OrvexEngine.Networking.OrvexWebRequest::InternalAbort",
    "OrvexEngine.Networking.OrvexWebRequest::InternalSetMethod",
    "OrvexEngine.Networking.OrvexWebRequest::InternalSetCustomMethod",
    "OrvexEngine.Networking.OrvexWebRequest::InternalGetMethod",
    "OrvexEngine.Networking.OrvexWebRequest::InternalGetCustomMethod",
    "OrvexEngine.Networking.OrvexWebRequest::InternalGetError",
    "OrvexEngine.Networking.OrvexWebRequest::get_error",
    "OrvexEngine.Networking.OrvexWebRequest::get_useHttpContinue",
    "OrvexEngine.Networking.OrvexWebRequest::set_useHttpContinue",
    "OrvexEngine.Networking.OrvexWebRequest::InternalGetUrl",
    "OrvexEngine.Networking.OrvexWebRequest::InternalSetUrl",
    "OrvexEngine.Networking.OrvexWebRequest::get_responseCode",
    "OrvexEngine.Networking.OrvexWebRequest::get_uploadProgress",
    "OrvexEngine.Networking.OrvexWebRequest::get_isModifiable",
    "OrvexEngine.Networking.OrvexWebRequest::get_isDone",
    "OrvexEngine.Networking.OrvexWebRequest::get_isError",
    "OrvexEngine.Networking.OrvexWebRequest::get_downloadProgress",
    "OrvexEngine.Networking.OrvexWebRequest::get_uploadedBytes",
    "OrvexEngine.Networking.OrvexWebRequest::get_downloadedBytes",
    "OrvexEngine.Networking.OrvexWebRequest::get_redirectLimit",
    "OrvexEngine.Networking.OrvexWebRequest::set_redirectLimit",
    "OrvexEngine.Networking.OrvexWebRequest::get_chunkedTransfer",
    "OrvexEngine.Networking.OrvexWebRequest::set_chunkedTransfer",
    "OrvexEngine.Networking.OrvexWebRequest::GetRequestHeader",
    "OrvexEngine.Networking.OrvexWebRequest::InternalSetRequestHeader",
    "OrvexEngine.Networking.OrvexWebRequest::GetResponseHeader",
    "OrvexEngine.Networking.OrvexWebRequest::InternalGetResponseHeaderKeys",
    "OrvexEngine.Networking.OrvexWebRequest::get_uploadHandler",
    "OrvexEngine.Networking.OrvexWebRequest::set_uploadHandler",
    "OrvexEngine.Networking.OrvexWebRequest::get_downloadHandler",
    "OrvexEngine.Networking.OrvexWebRequest::set_downloadHandler",
    nullptr,
};
const void* const kRequestFunctions[] = {
    ORVEX_CALL(InternalCreate),
    ORVEX_CALL(InternalDestroy),
    ORVEX_CALL(InternalBegin),
    ORVEX_CALL(InternalAbort),
    ORVEX_CALL(InternalSetMethod),
    ORVEX_CALL(InternalSetCustomMethod),
    ORVEX_CALL(InternalGetMethod),
    ORVEX_CALL(InternalGetCustomMethod),
    ORVEX_CALL(InternalGetError),
    ORVEX_CALL(GetErrorText),
    ORVEX_CALL(GetUseHttpContinue),
    ORVEX_CALL(SetUseHttpContinue),
    ORVEX_CALL(InternalGetUrl),
    ORVEX_CALL(InternalSetUrl),
    ORVEX_CALL(GetResponseCode),
    ORVEX_CALL(GetUploadProgress),
    ORVEX_CALL(GetIsModifiable),
    ORVEX_CALL(GetIsDone),
    ORVEX_CALL(GetIsError),
    ORVEX_CALL(GetDownloadProgress),
    ORVEX_CALL(GetUploadedBytes),
    ORVEX_CALL(GetDownloadedBytes),
    ORVEX_CALL(GetRedirectLimit),
    ORVEX_CALL(SetRedirectLimit),
    ORVEX_CALL(GetChunkedTransfer),
    ORVEX_CALL(SetChunkedTransfer),
    ORVEX_CALL(GetRequestHeader),
    ORVEX_CALL(InternalSetRequestHeader),
    ORVEX_CALL(GetResponseHeader),
    ORVEX_CALL(InternalGetResponseHeaderKeys),
    ORVEX_CALL(GetUploadHandler),
    ORVEX_CALL(SetUploadHandler),
    ORVEX_CALL(GetDownloadHandler),
    ORVEX_CALL(SetDownloadHandler),
    nullptr,
};
static_assert(sizeof(kRequestNames) == sizeof(kRequestFunctions), "one function per name");

ModuleEntryPoints WebRequestEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterWebRequestInternalCalls;
    entries.initialize = &InitializeWebRequests;
    entries.cleanup = &ShutdownWebRequests;
    return entries;
}

const ModuleRegistration s_WebRequestsModule(kModuleWebRequests, WebRequestEntryPoints());
} // namespace

void RegisterWebRequestInternalCalls()
{
    RegisterInternalCallTable(InternalCallTable{kDownloadHandlerNames, kDownloadHandlerFunctions});
    RegisterInternalCallTable(InternalCallTable{kUploadHandlerNames, kUploadHandlerFunctions});
    RegisterInternalCallTable(InternalCallTable{kRequestNames, kRequestFunctions});
}

// The macros of this file end with it.
#undef ORVEX_CALL
#undef ORVEX_DESTROYED
