#pragma once

// The script methods web requests call, one cache per script domain: the
// four virtuals of OrvexEngine.Networking.DownloadHandler ("ReceiveData",
// "GetProgress", "CompleteContent", "ReceiveContentLength") and the static
// OrvexEngineInternal.WebRequestUtils.RedirectTo, all in "OrvexEngine.dll".
// Filled on first use with Scripting::FindMethod once the scripting runtime
// is loaded; cleared with the other class caches when the domain unloads
// (registered through Scripting::RegisterClassCache by
// RegisterWebRequestScriptMethods).
//
// Threading: main thread.

#include "Runtime/Mono/ScriptingApi.h"

struct WebRequestScriptMethods
{
    ScriptingMethod receiveData;
    ScriptingMethod getProgress;
    ScriptingMethod completeContent;
    ScriptingMethod receiveContentLength;
    ScriptingMethod redirectTo;
};

// Empty methods while no scripting runtime is loaded.
const WebRequestScriptMethods& GetWebRequestScriptMethods();
// Once per process.
void RegisterWebRequestScriptMethods();
