/*
 * Defines how GUI styles are read and written, with one Transfer template per type serving each
 * format. GUIStyle::Transfer goes through its states, offsets and plain fields in a fixed order,
 * and only the texture and font references take a different form in JSON. The instantiations at
 * the end make the templates usable from other source files.
 */
#include "Runtime/IMGUI/Records/GUIStyle.h"

#include <type_traits>

#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

const char kTexture2DReferenceTypeName[] = "PPtr<Texture2D>";
const char kFontReferenceTypeName[] = "PPtr<Font>";

namespace
{
// Entry i names states[i], so this order must match the order of the style's state array.
const char* const kStateNames[GUIStyle::kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                        "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
// In JSON a style's references have the instance form {"instanceID": id}.
struct InstanceReference
{
    int32_t instanceID = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(instanceID, "instanceID");
    }
};

template<class TransferFunction>
constexpr bool kIsJson = std::is_same_v<TransferFunction, JSONWrite> || std::is_same_v<TransferFunction, JSONRead>;

// A present reference member always sets the reference: to 0 when it has no
// "instanceID" or is no object.
template<class TransferFunction, class Reference>
void TransferStyleReference(TransferFunction& transfer, Reference& reference, const char* name)
{
    // Decided at compile time: JSON goes through the instance form, and other formats transfer the
    // reference directly.
    if constexpr (kIsJson<TransferFunction>)
    {
        InstanceReference form;
        if constexpr (TransferFunction::IsWriting())
            form.instanceID = reference.GetInstanceID();
        // Passes the reference's own type name, so the helper struct does not appear as the
        // field's type.
        transfer.TransferWithTypeString(form, name, Reference::GetTypeString(), kNoTransferFlags);
        if constexpr (TransferFunction::IsReading())
        {
            // An absent member leaves the reference as it was. For a member with no id, form still
            // holds its initial 0, and that is what gets assigned.
            if (transfer.DidReadLastField())
                reference = PPtr<Object>::FromInstanceID(form.instanceID);
        }
    }
    else
        transfer.Transfer(reference, name);
}
} // namespace

template<class TransferFunction>
void RectOffset::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(left, "m_Left");
    transfer.Transfer(right, "m_Right");
    transfer.Transfer(top, "m_Top");
    transfer.Transfer(bottom, "m_Bottom");
}

template<class TransferFunction>
void GUIStyleState::Transfer(TransferFunction& transfer)
{
    TransferStyleReference(transfer, background, "m_Background");
    transfer.Transfer(textColor, "m_TextColor");
}

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "m_Name");
    for (int i = 0; i < kStateCount; ++i)
        transfer.Transfer(states[i], kStateNames[i]);
    transfer.Transfer(border, "m_Border");
    transfer.Transfer(margin, "m_Margin");
    transfer.Transfer(padding, "m_Padding");
    transfer.Transfer(overflow, "m_Overflow");
    TransferStyleReference(transfer, font, "m_Font");
    transfer.Transfer(fontSize, "m_FontSize");
    transfer.Transfer(fontStyle, "m_FontStyle");
    transfer.Transfer(alignment, "m_Alignment");
    transfer.Transfer(wordWrap, "m_WordWrap");
    transfer.Transfer(richText, "m_RichText");
    // Pads after the flags, so the next field starts aligned. Moving this call, or reordering the
    // fields, would change the layout of binary data.
    transfer.Align();
    transfer.Transfer(textClipping, "m_TextClipping");
    transfer.Transfer(imagePosition, "m_ImagePosition");
    transfer.Transfer(contentOffset, "m_ContentOffset");
    transfer.Transfer(fixedWidth, "m_FixedWidth");
    transfer.Transfer(fixedHeight, "m_FixedHeight");
    transfer.Transfer(stretchWidth, "m_StretchWidth");
    transfer.Transfer(stretchHeight, "m_StretchHeight");
    transfer.Align();
}

// The template bodies are visible only in this source file, so a transfer type used elsewhere
// needs an instantiation here to link.
INSTANTIATE_TEMPLATE_TRANSFER(RectOffset)
INSTANTIATE_TEMPLATE_TRANSFER(GUIStyleState)
INSTANTIATE_TEMPLATE_TRANSFER(GUIStyle)

// Script fields of these types convert to and from JSON.
template void RectOffset::Transfer<JSONWrite>(JSONWrite&);
template void RectOffset::Transfer<JSONRead>(JSONRead&);
// This also instantiates the JSON transfer of GUIStyleState, which the style calls for its states.
template void GUIStyle::Transfer<JSONWrite>(JSONWrite&);
template void GUIStyle::Transfer<JSONRead>(JSONRead&);
