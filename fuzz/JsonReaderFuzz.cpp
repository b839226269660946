// The JSON reader over arbitrary text: whatever parses as an object is read
// into a record of every field kind (the GUI style records included), written, rendered and read again. The
// property: the second reading renders exactly as the first, and the text the
// writer renders always parses back as an object (with NaN and the
// infinities). Floats only: a long double may read back a unit in the last
// place off (JSONRead.h).

#include <string>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/Serialization/Json/JsonSerialization.h"
#include "fuzz/FuzzSupport.h"

namespace
{
struct Inner
{
    int32_t count = 0;
    CoreString name;
    static const char* GetTypeString() { return "Inner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(name, "name");
    }
};

struct Record
{
    int32_t i = 0;
    uint32_t u = 0;
    int16_t s16 = 0;
    uint8_t flag = 0;
    int64_t hex = 0;
    uint64_t big = 0;
    float f = 0;
    bool b = false;
    CoreString text;
    dynamic_array<int32_t> values;
    dynamic_array<CoreString> texts;
    dynamic_array<Vector3f> points;
    dynamic_array<Inner> inners;
    Inner inner;
    Rectf rect;
    ColorRGBAf color;
    Matrix4x4f matrix;
    BitField mask;
    Gradient gradient;
    AnimationCurve curve;
    RectOffset offset;
    GUIStyle style;

    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(i, "i");
        transfer.Transfer(u, "u");
        transfer.Transfer(s16, "s16");
        transfer.Transfer(flag, "flag", kMetaTreatIntegerAsBoolean);
        transfer.Transfer(hex, "hex", kMetaTransferUsingFlowMappingStyle);
        transfer.Transfer(big, "big");
        transfer.Transfer(f, "f");
        transfer.Transfer(b, "b");
        transfer.Transfer(text, "text");
        transfer.Transfer(values, "values");
        transfer.Transfer(texts, "texts");
        transfer.Transfer(points, "points");
        transfer.Transfer(inners, "inners");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(rect, "rect");
        transfer.Transfer(color, "color");
        transfer.Transfer(matrix, "matrix");
        transfer.Transfer(mask, "mask");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(style, "style");
    }
};

std::string Render(Record& record)
{
    CoreString text;
    JsonSerialization::ToJson(record, text, false);
    return std::string(text.c_str(), text.size());
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text ends at its first zero byte, as a C string does.
    CoreString text(reinterpret_cast<const char*>(data), CoreString::size_type(size));
    text.Resize(CoreString::size_type(std::strlen(text.c_str())));
    CoreString error;
    Record first;
    if (!JsonSerialization::FromJsonOverwrite(text, first, error))
    {
        FUZZ_CHECK(error.size() != 0);
        return 0;
    }
    const std::string rendered = Render(first);

    CoreString again(rendered.c_str());
    Record second;
    FUZZ_CHECK(JsonSerialization::FromJsonOverwrite(again, second, error));
    FUZZ_CHECK(Render(second) == rendered);

    // The pretty form holds the same document.
    CoreString pretty;
    JsonSerialization::ToJson(first, pretty, true);
    Record third;
    FUZZ_CHECK(JsonSerialization::FromJsonOverwrite(pretty, third, error));
    FUZZ_CHECK(Render(third) == rendered);
    return 0;
}
