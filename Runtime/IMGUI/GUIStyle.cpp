/*
 * Defines the serialized form of styles: one `Transfer` template per type lists the fields, and a
 * style nests its eight states and four offsets. The order and the names of the calls are the data
 * layout, so changing either changes what existing data reads as. `clipOffset` is not transferred.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

const char kTexture2DReferenceTypeName[] = "PPtr<Texture2D>";
const char kFontReferenceTypeName[] = "PPtr<Font>";

namespace
{
// In the order of `states`: the four plain looks, then the same four for a control that is on.
const char* const kStateNames[GUIStyle::kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                        "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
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
    transfer.Transfer(background, "m_Background");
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
    transfer.Transfer(font, "m_Font");
    transfer.Transfer(fontSize, "m_FontSize");
    transfer.Transfer(fontStyle, "m_FontStyle");
    transfer.Transfer(alignment, "m_Alignment");
    transfer.Transfer(wordWrap, "m_WordWrap");
    transfer.Transfer(richText, "m_RichText");
    // The two flags before this are smaller than the ints and floats around them, so the stream is
    // padded before the next field; the `Align` at the end does the same after the stretch flags.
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

// The template bodies are visible only here, so each type has to be instantiated here for other
// code to link.
INSTANTIATE_TEMPLATE_TRANSFER(RectOffset)
INSTANTIATE_TEMPLATE_TRANSFER(GUIStyleState)
INSTANTIATE_TEMPLATE_TRANSFER(GUIStyle)
