/*
 * Holds the text of an asset, moves it through the serialization streams, and reduces text the
 * scripting runtime cannot turn into a string.
 */
#include "Runtime/Mono/TextAsset.h"

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(TextAsset, 49)
IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

namespace
{
// GetScriptClassName returns a reference, so the empty name needs an object that outlives the
// call.
const CoreString kNoClassName;

// Whether the runtime makes a string of the text. The plain entry answers
// null for text it cannot decode (the wrapper entry aborts instead).
bool RuntimeAcceptsText(const CoreString& text)
{
    const MonoFunctionTable& mono = g_MonoFunctions;
    return mono.mono_string_new(mono.mono_domain_get(), text.c_str()) != nullptr;
}
} // namespace

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", TransferMetaFlags(0x4000001));
    transfer.Transfer(m_PathName, "m_PathName", kMetaHideInEditor);
}

bool TextAsset::SetScriptText(const CoreString& text, bool skipCheck)
{
    m_Script = text;
    // The order matters: the runtime is called last, once it is known to be loaded and a manager
    // exists.
    if (skipCheck || !IsMonoLoaded() || GetMonoManagerPtr() == nullptr || RuntimeAcceptsText(text))
        return true;
    CoreString kept;
    for (char c : text)
    {
        // Without the cast, a signed char would make byte 0xE9 equal -23 and let it pass; as
        // unsigned it is 233 and is dropped.
        if (static_cast<unsigned char>(c) < 127)
            kept.push_back(c);
    }
    m_Script = kept;
    return true;
}

const CoreString& TextAsset::GetScriptClassName() const
{
    return kNoClassName;
}
