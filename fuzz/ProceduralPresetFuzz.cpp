// Preset texts as scripts assign them, applied to the fixture material
// (restored before each text). Whatever the text: applying answers false
// only for a text whose first line lacks the version and then changes
// nothing; every input's value stays what its clamping allows; the written
// preset of the result applies again.

#include <cmath>
#include <string>

#include "Runtime/Procedural/ProceduralPresets.h"
#include "fuzz/ProceduralFuzzSupport.h"
#include "fuzz/SeedSupport.h"

using namespace fuzzobjects;

namespace
{
TypedObjectHolder<ProceduralMaterial>* s_Material = nullptr;

void Setup()
{
    Initialize();
    s_Material = new TypedObjectHolder<ProceduralMaterial>();
}

bool SameValues(const std::vector<SubstanceInput>& a, const std::vector<SubstanceInput>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(a[i].value.scalar, b[i].value.scalar, sizeof(a[i].value.scalar)) != 0)
            return false;
    return true;
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProceduralMaterial& material = *s_Material->object;
    proceduralfuzz::FillFixtureMaterial(material);
    const std::vector<SubstanceInput> before = material.GetData().inputs;
    const char* text = reinterpret_cast<const char*>(data);
    const bool applied = material.SetPreset(text, size);
    proceduralfuzz::FinishQueuedWork();
    size_t position = 0;
    const std::string first = ReadPresetLine(text, size, position);
    FUZZ_CHECK(applied == (first.find("formatversion=\"1.0\"") != std::string::npos));
    const std::vector<SubstanceInput>& inputs = material.GetData().inputs;
    if (!applied)
        FUZZ_CHECK(SameValues(before, inputs));
    for (const SubstanceInput& input : inputs)
    {
        SubstanceValue clamped = input.value;
        ClampInputValue(input, clamped);
        const int32_t count = std::max<int32_t>(GetInternalTypeComponentCount(input.internalType), 0);
        for (int32_t c = 0; c < count; ++c)
            FUZZ_CHECK(std::isnan(input.value.scalar[c]) || clamped.scalar[c] == input.value.scalar[c]);
    }
    const CoreString written = material.GetPreset();
    FUZZ_CHECK(material.SetPreset(written.c_str(), written.size()));
    proceduralfuzz::FinishQueuedWork();
    return 0;
}

// procedural_preset: the text: the fixture's own preset, one changing every
// input by name and by label, the excluded identifiers, lines of other types
// and counts, attributes without quotes, a line far past any buffer, a huge
// value list, a text without the version line and one cut inside a line.
void SeedProceduralPreset(const std::filesystem::path& folder)
{
    TypedObjectHolder<ProceduralMaterial> material;
    proceduralfuzz::FillFixtureMaterial(*material.object);
    const CoreString own = material.object->GetPreset();
    auto seed = [&](const char* name, const std::string& text) {
        FuzzSeed(folder, "procedural_preset", name, std::vector<uint8_t>(text.begin(), text.end()));
    };
    seed("own", own.c_str());
    const std::string head = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
    seed("every-input", head +
                            " <presetinput identifier=\"Amount\" type=\"0\" value=\"5\"/>\n"
                            " <presetinput identifier=\"b\" type=\"4\" value=\"0\"/>\n"
                            " <presetinput identifier=\"tint\" type=\"3\" value=\"1,,0.25,-3\"/>\n"
                            " <presetinput identifier=\"cells\" type=\"8\" value=\"40,-2\"/>\n"
                            " <presetinput identifier=\"Size\" type=\"8\" value=\"11,11\"/>\n"
                            " <presetinput identifier=\"$outputsize\" type=\"8\" value=\"9,9\"/>\n"
                            " <presetinput identifier=\"$randomseed\" type=\"4\" value=\"77\"/>\n"
                            " <presetinput identifier=\"image\" type=\"5\" value=\"\"/>\n"
                            " </sbspreset>\n</sbspresets>\n");
    seed("wrong-kinds", head + " <presetinput identifier=\"a\" type=\"4\" value=\"1\"/>\n"
                               " <presetinput identifier=\"tint\" type=\"3\" value=\"1,2\"/>\n"
                               " <presetinput identifier=a type=0 value=1/>\n"
                               " <presetinput identifier=\"a\" identifier=\"b\" type=\"0\" value=\"1\"/>\n");
    seed("long-line", head + " <presetinput identifier=\"" + std::string(70000, 'x') + "\" type=\"0\" value=\"1\"/>\n");
    std::string huge = head + " <presetinput identifier=\"tint\" type=\"3\" value=\"";
    for (int i = 0; i < 20000; ++i)
        huge += "1e39,";
    seed("huge-list", huge + "\"/>\n");
    seed("no-version", "<sbspresets count=\"1\">\n <presetinput identifier=\"a\" type=\"0\" value=\"1\"/>\n");
    seed("cut", head + " <presetinput identifier=\"a\" type=\"0\" value=\"0.");
}
FUZZ_SEEDS(SeedProceduralPreset)
