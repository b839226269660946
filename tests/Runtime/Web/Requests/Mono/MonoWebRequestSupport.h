#pragma once

// The web request suites that need the scripting runtime: the engine
// assembly (WebRequestUtils.RedirectTo, the DownloadHandler virtuals) and the
// fixture assembly loaded into the one test domain; Drain also runs the
// script handlers' poll (player-loop order 14).

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Web/Requests/DownloadHandlerScript.h"
#include "Support/MonoTestDomain.h"
#include "../WebRequestSupport.h"
#include "../../../../Bindings/EngineAssemblyCalls.h"

class MonoWebRequestFixture : public WebRequestFixture
{
protected:
    void SetUp() override
    {
        WebRequestFixture::SetUp();
        // The object model's handle services over the runtime.
        InstallScriptingRuntimeHooks();
        ASSERT_NE(EngineAssemblyCalls::EngineImage(), nullptr);
    }

    static void DrainAndPoll()
    {
        Drain();
        PollDownloadHandlerScripts();
    }

    static void WaitUntilDoneWithPoll(OrvexWebRequest* request)
    {
        for (int i = 0; i < 5000 && !(request->IsDone() && request->GetReferenceCount() <= 1); ++i)
            DrainAndPoll();
        DrainAndPoll();
        EXPECT_TRUE(request->IsDone());
    }

    static MonoClass* FixtureClass(const char* name)
    {
        static MonoImage* image = nullptr;
        if (image == nullptr)
        {
            MonoAssembly* assembly =
                g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), ORVEX_WEB_FIXTURE_PATH);
            image = assembly != nullptr ? g_MonoFunctions.mono_assembly_get_image(assembly) : nullptr;
        }
        return image != nullptr ? g_MonoFunctions.mono_class_from_name(image, "", name) : nullptr;
    }
};
