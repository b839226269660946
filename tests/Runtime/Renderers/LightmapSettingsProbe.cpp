// Writes lightmap settings with a realtime GI scene mapping through the
// tools' serialized-file writer, or rereads such a file through the player's
// serialized-file reader and writes the settings again
// (lightmap_settings_check.py compares the two files and walks the fields
// with the independent reader).
//
//   lightmap-settings-probe write <out>
//   lightmap-settings-probe reread <in> <out>

#include "Runtime/Renderers/LightmapSettings.h"
#include "tests/Runtime/Renderers/LightmapSettingsSample.h"
#include "tests/Support/SerializedFileProbe.h"

namespace
{
// The sample mapping, one lightmap without textures, lightmaps mode 0,
// albedo boost 2.5, the reset shadow-mask mode (2).
bool Write(const char* output)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        Object::Produce(&LightmapSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->Reset();
    FillSampleSceneMapping(settings->GetSceneMapping());
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(1);
    settings->SetLightmaps(lightmaps);
    settings->SetLightmapsMode(0);
    settings->GetGISettings().m_AlbedoBoost = 2.5f;
    const bool written = WriteProbeObject(*settings, output);
    DestroyAndFreeObject(settings);
    return written;
}
} // namespace

int main(int argc, char** argv)
{
    return RunSerializedFileProbe<LightmapSettings>(argc, argv, "lightmap-settings-probe", &Write);
}
