#pragma once

// What the web layer asks of the operating system through the shell: the
// current user's proxy list ("http=HOST:PORT;https=HOST:PORT", or a plain
// "HOST:PORT;HOST:PORT" list) as UTF-8. Filled by the shell's start-up steps
// (Platform/Windows/ShellStartupSteps.cpp); without it there is no list.
//
// Threading: set on the main thread before any transfer starts; read by the
// transfers' worker threads.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/HookMembers.h"

struct WebPlatformServices
{
    // False when the system has no proxy list.
    bool (*getProxyList)(CoreString& list) = nullptr;
};
// Null restores the defaults.
void SetWebPlatformServices(const WebPlatformServices* services);
const WebPlatformServices& GetWebPlatformServices();
ORVEX_HOOK_PROVIDERS(WebPlatformServices, "the shell's start-up steps (orvex_platform)")
ORVEX_HOOK_MEMBERS(WebPlatformServices, getProxyList)
