// A native plug-in for the preload tests. It finds the test's recorder
// through the interface registry it is handed and reports its load and every
// graphics device event it receives, tagged with ORVEX_PROBE_PLUGIN_TAG. With
// ORVEX_PROBE_PLUGIN_RENDER it also reports render events and offers three
// audio-effect definitions.

#include <cstdint>
#include <cstdio>

#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"

namespace
{
struct ProbeRecorder
{
    void (*record)(const char* text);
};

ProbeRecorder* s_Recorder = nullptr;

void Record(const char* text)
{
    if (s_Recorder != nullptr)
        s_Recorder->record(text);
}
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) void OrvexPluginLoad(PluginInterfaceRegistry* registry)
    {
        s_Recorder =
            static_cast<ProbeRecorder*>(registry->GetInterfaceSplit(0x5052454C4F414450ull, 0x524F424531323334ull));
        Record(ORVEX_PROBE_PLUGIN_TAG ":load");
    }

    __attribute__((visibility("default"))) void OrvexSetGraphicsDevice(void* device, int32_t renderer,
                                                                       int32_t eventType)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "%s:device(%s,%d,%d)", ORVEX_PROBE_PLUGIN_TAG,
                      device == nullptr ? "null" : "set", renderer, eventType);
        Record(text);
    }

#ifdef ORVEX_PROBE_PLUGIN_RENDER
    __attribute__((visibility("default"))) void OrvexRenderEvent(int32_t eventId)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%s:render(%d)", ORVEX_PROBE_PLUGIN_TAG, eventId);
        Record(text);
    }

    __attribute__((visibility("default"))) int32_t OrvexGetAudioEffectDefinitions(void** definitions)
    {
        // An array of three definition pointers, as the audio host reads it
        // (null entries: the host skips them).
        static void* s_Definitions[3] = {};
        *definitions = s_Definitions;
        return 3;
    }
#endif
}
