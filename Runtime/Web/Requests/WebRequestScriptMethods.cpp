#include "Runtime/Web/Requests/WebRequestScriptMethods.h"

#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
constexpr const char* kAssembly = "OrvexEngine.dll";

WebRequestScriptMethods s_Methods;
bool s_Filled = false;
bool s_Registered = false;

void ClearMethods()
{
    s_Methods = WebRequestScriptMethods();
    s_Filled = false;
}

// The fill runs on first use: a domain whose engine assembly lacks the
// classes leaves the methods empty until the next reload.
void FillNothing() {}
} // namespace

const WebRequestScriptMethods& GetWebRequestScriptMethods()
{
    if (!s_Filled && IsMonoLoaded())
    {
        const char* handler = "DownloadHandler";
        const char* networking = "OrvexEngine.Networking";
        s_Methods.receiveData = Scripting::FindMethod(kAssembly, networking, handler, "ReceiveData");
        s_Methods.getProgress = Scripting::FindMethod(kAssembly, networking, handler, "GetProgress");
        s_Methods.completeContent = Scripting::FindMethod(kAssembly, networking, handler, "CompleteContent");
        s_Methods.receiveContentLength = Scripting::FindMethod(kAssembly, networking, handler, "ReceiveContentLength");
        s_Methods.redirectTo = Scripting::FindMethod(kAssembly, "OrvexEngineInternal", "WebRequestUtils", "RedirectTo");
        s_Filled = s_Methods.redirectTo || s_Methods.receiveData;
    }
    return s_Methods;
}

void RegisterWebRequestScriptMethods()
{
    if (s_Registered)
        return;
    s_Registered = true;
    Scripting::RegisterClassCache(&FillNothing, &ClearMethods);
}
