// The internal call of OrvexEngine.ColorUtility (its own core group): colour
// text through ParseHtmlColor (Runtime/Core/Math/ColorConversion.h). Any
// thread.

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
// The colour is written whether or not the text parses.
bool DoTryParseHtmlColor(MonoString* text, ColorRGBA32* out)
{
    Bindings::StringArgument html(text);
    ColorRGBA32 color;
    const bool valid = ParseHtmlColor(html.c_str(), color);
    Bindings::WriteStruct(color, out);
    return valid;
}

const char* const kColorUtilityCallNames[] = {
    "OrvexEngine.ColorUtility::DoTryParseHtmlColor",
    nullptr,
};
const void* const kColorUtilityCallFunctions[] = {
    reinterpret_cast<const void*>(&DoTryParseHtmlColor),
    nullptr,
};
static_assert(sizeof(kColorUtilityCallNames) == sizeof(kColorUtilityCallFunctions), "one function per name");

void RegisterColorUtilityBindings()
{
    RegisterInternalCallTable(InternalCallTable{kColorUtilityCallNames, kColorUtilityCallFunctions});
}

const CoreInternalCallRegistration s_ColorUtility(kCallsColorUtility, RegisterColorUtilityBindings);
} // namespace
