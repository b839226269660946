// Visibility expressions of procedural inputs as material files carry them:
// the bytes (cut at the first zero) are parsed and evaluated over the fixture
// material. Whatever the text: every input reference of the sequence points
// at one of the material's inputs with a component it has, and evaluating
// never reads past the value stack (the sanitizer flavour sees it).

#include <string>

#include "Runtime/Procedural/VisibleIf.h"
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
    proceduralfuzz::FillFixtureMaterial(*s_Material->object);
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ProceduralMaterial& material = *s_Material->object;
    const VisibleIfSequence sequence = ParseVisibleIf(text.c_str(), material);
    const std::vector<SubstanceInput>& inputs = material.GetData().inputs;
    for (const VisibleIfToken& token : sequence)
    {
        FUZZ_CHECK(token.kind <= kVisibleIfOperator);
        if (token.kind == kVisibleIfInput)
        {
            FUZZ_CHECK(token.input >= inputs.data() && token.input < inputs.data() + inputs.size());
            FUZZ_CHECK(token.code >= kVisibleIfComponentX && token.code <= kVisibleIfComponentW);
            FUZZ_CHECK(token.code - 16 <= GetInternalTypeComponentCount(token.input->internalType));
        }
        if (token.kind == kVisibleIfOperator)
            FUZZ_CHECK(token.code != kVisibleIfCloseGroup);
    }
    EvaluateVisibleIf(sequence);
    material.GetData().inputs[2].visibleIf = text.c_str();
    IsProceduralPropertyVisible(material, "tint");
    return 0;
}

// procedural_visibleif: the expression text: the table of the evaluator's
// cases (operators, unary signs, both reference forms, components, groups
// and every error path), a name past the scanner's width and deep groups.
void SeedProceduralVisibleIf(const std::filesystem::path& folder)
{
    const char* const expressions[] = {
        "input.a > 0.5 && !input.b", "-input.a < 2", "3 -1", "3 - -1", "input[\"$outputsize\"].y == 8",
        "input.tint.w", "input.b.w", "input.missing && input.a", "(input.a == 1", "input.a == 1)", "1 2", "&&",
        "!!input.a", "!(!input.a)", "true", " false ", "truex", "[input.cells.y * 2 >= 4] || input.Size",
        "1 / 0 != 2", "+", "input.", "input[\"a", "input[\"a\"", "input.a.",
    };
    int index = 0;
    for (const char* expression : expressions)
        FuzzSeed(folder, "procedural_visibleif", ("case-" + std::to_string(index++)).c_str(),
                 std::vector<uint8_t>(expression, expression + std::strlen(expression)));
    const std::string longName = "input." + std::string(300, 'n') + ".x";
    FuzzSeed(folder, "procedural_visibleif", "name-past-width", std::vector<uint8_t>(longName.begin(), longName.end()));
    const std::string deep = std::string(500, '(') + "input.a" + std::string(400, ')');
    FuzzSeed(folder, "procedural_visibleif", "groups-deep", std::vector<uint8_t>(deep.begin(), deep.end()));
}
FUZZ_SEEDS(SeedProceduralVisibleIf)
