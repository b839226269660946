/*
 * Stores, clamps and looks up the inputs of a procedural material and queues their values to the
 * Substance kit. A setter finds its input and hands the new value to the SubstanceSystem or, when
 * there is none, straight to ApplyInputValue, which clamps it, stores it and raises flags on the
 * input and the material. PushInputsToKit later reads those flags in a value pass and a hint pass.
 * The hint pass clears them, so for one change the value pass has to come first. Texture inputs
 * also use a parallel array, textureInputs, indexed by how many texture inputs come earlier in the
 * list.
 */
#include "Runtime/Procedural/ProceduralInputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/Substance/SubstanceKit.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    // The scalars are written as four separate fields, not as an array, and the bracketed strings
    // are their stored names.
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    // The stored type string says Texture2D although the member is assigned as a PPtr<Object>.
    transfer.TransferWithTypeString(texture, "texture", "PPtr<Texture2D>", kNoTransferFlags);
}

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
}

namespace
{
// A stored count past its bound fails the read.
template<class TransferFunction, class Array>
void BoundAfterRead(TransferFunction& transfer, Array& array, size_t bound)
{
    // The check exists only in reading instantiations. Writers and other transfers compile to
    // nothing here, so GetCachedReader is needed only from transfers that read.
    if constexpr (TransferFunction::IsReading())
    {
        if (array.size() > bound)
        {
            // The oversized array is emptied before the corruption is reported, so later code in
            // the same read, such as the sort of the altered outputs, sees no elements rather than
            // an excessive number.
            array.clear_dealloc();
            transfer.GetCachedReader().ReportCorruption();
        }
    }
}
} // namespace

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(label, "label");
    transfer.Transfer(group, "group");
    transfer.Transfer(visibleIf, "visibleIf");
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    BoundAfterRead(transfer, componentLabels, kMaxStoredComponentLabels);
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    // Stored under the type "set" but held as a flat array, which is why reading has to restore
    // order and uniqueness itself further down.
    transfer.TransferWithTypeString(alteredTexturesUID, "alteredTexturesUID", "set", kNoTransferFlags);
    BoundAfterRead(transfer, alteredTexturesUID, kMaxStoredAlteredOutputs);
    transfer.Transfer(enumValues, "enumValues");
    BoundAfterRead(transfer, enumValues, kMaxStoredEnumItems);
    if constexpr (TransferFunction::IsReading())
    {
        // std::unique drops only adjacent duplicates, so the sort must come first. For example, 7,
        // 3, 7 becomes 3, 7, 7 and then 3, 7.
        std::sort(alteredTexturesUID.begin(), alteredTexturesUID.end());
        alteredTexturesUID.resize_uninitialized(static_cast<size_t>(
            std::unique(alteredTexturesUID.begin(), alteredTexturesUID.end()) - alteredTexturesUID.begin()));
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(SubstanceValue)
INSTANTIATE_TEMPLATE_TRANSFER(SubstanceEnumItem)
INSTANTIATE_TEMPLATE_TRANSFER(SubstanceInput)

bool SubstanceInput::IsSpecialSizeOrSeed() const
{
    // An exact, case-sensitive match on the name; the label plays no part.
    return std::strcmp(name.c_str(), "$outputsize") == 0 || std::strcmp(name.c_str(), "$randomseed") == 0;
}

// ---------------------------------------------------------------------------
// Values

int32_t GetInternalTypeComponentCount(int32_t internalType)
{
    // Types 0 to 3 are floats with 1 to 4 components. Type 4 is a single integer, and 8 to 10 are
    // integers with 2 to 4 components, so type 9 gives 9 - 6 = 3. Everything else gives -1, which
    // callers must handle before using the count as a size.
    switch (internalType)
    {
    case 0: case 1: case 2: case 3:
        return internalType + 1;
    case 4:
        return 1;
    case 8: case 9: case 10:
        return internalType - 6;
    default:
        return -1;
    }
}

bool IsIntegerInternalType(int32_t internalType)
{
    return internalType == 4 || internalType == 8 || internalType == 9 || internalType == 10;
}

// Brings a value into the range its input accepts, in place. Components past the type's count are
// left alone, and a type without numeric components passes through unchanged because its count of
// -1 makes the loop run zero times.
void ClampInputValue(const SubstanceInput& input, SubstanceValue& value)
{
    // An enum without items has nothing to match against and falls through to the numeric path
    // below.
    if (input.type == kProceduralEnum && !input.enumValues.empty())
    {
        // Matching ignores the fraction, and a match returns with the scalar as it was given. With
        // items 10 and 20, a value of 20.7 matches 20 and stays 20.7; the code that reads it
        // truncates again.
        const int32_t v = static_cast<int32_t>(std::trunc(static_cast<double>(value.scalar[0])));
        for (const SubstanceEnumItem& item : input.enumValues)
            if (item.value == v)
                return;
        // An unknown value falls back to the first item: with items 10 and 20, a value of 35
        // becomes 10.
        value.scalar[0] = static_cast<float>(input.enumValues[0].value);
        return;
    }
    const int32_t count = GetInternalTypeComponentCount(input.internalType);
    const bool integer = IsIntegerInternalType(input.internalType);
    for (int32_t c = 0; c < count; ++c)
    {
        double component = value.scalar[c];
        if (integer)
        {
            component = std::trunc(component + 0.5);
            if ((input.flags & kSubstanceInputClamp) != 0)
            {
                // The bounds are truncated too, so that a clamped integer stays whole: a maximum
                // of 4.7 limits the component to 4.
                const double lo = std::trunc(static_cast<double>(input.minimum));
                const double hi = std::trunc(static_cast<double>(input.maximum));
                if (component < lo)
                    component = lo;
                else if (component > hi)
                    component = hi;
            }
        }
        else if ((input.flags & kSubstanceInputClamp) != 0)
        {
            if (static_cast<double>(input.minimum) > component)
                component = input.minimum;
            else if (component > static_cast<double>(input.maximum))
                component = input.maximum;
        }
        value.scalar[c] = static_cast<float>(component);
    }
}

ProceduralPropertyDescription DescribeInput(const SubstanceInput& input)
{
    ProceduralPropertyDescription description;
    description.name = input.name;
    description.label = input.label;
    description.group = input.group;
    description.type = input.type;
    // The minimum and maximum are filled in either way, but the setters enforce them only when
    // this is true.
    description.hasRange = (input.flags & kSubstanceInputClamp) != 0;
    description.minimum = input.minimum;
    description.maximum = input.maximum;
    description.step = input.step;
    for (const SubstanceEnumItem& item : input.enumValues)
        description.enumOptions.push_back(item.text);
    for (const CoreString& label : input.componentLabels)
        description.componentLabels.push_back(label);
    return description;
}

// ---------------------------------------------------------------------------
// The material's operations

const SubstanceInput* ProceduralMaterial::FindInput(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    // All names are tried before any label, so a label can never hide another input's name. If one
    // input is labelled "scale" and a later one is named "scale", the later one is found. Among
    // equal names or equal labels the first input wins.
    for (const SubstanceInput& input : m_Data.inputs)
        if (std::strcmp(input.name.c_str(), key) == 0)
            return &input;
    for (const SubstanceInput& input : m_Data.inputs)
        if (std::strcmp(input.label.c_str(), key) == 0)
            return &input;
    return nullptr;
}

SubstanceInput* ProceduralMaterial::FindInput(const char* key)
{
    // Casting the const away is valid because this overload runs only on a non-const material,
    // whose inputs are themselves not const.
    return const_cast<SubstanceInput*>(static_cast<const ProceduralMaterial*>(this)->FindInput(key));
}

// Stores a clamped copy of the requested value and records what the next push has to send. The
// input must be an element of this material's own list, since the flags of the whole list may be
// changed along with it.
void ProceduralMaterial::ApplyInputValue(SubstanceInput& input, const SubstanceValue& requested)
{
    SubstanceValue value = requested;
    ClampInputValue(input, value);
    bool changed = false;
    if (input.type == kProceduralTexture)
    {
        if (value.texture != input.value.texture)
            input.value.texture = value.texture;
        // Assigning a texture counts as a change even when the reference is the same, unlike the
        // numeric branch, which compares first.
        changed = true;
    }
    else
    {
        // The count of -1 for non-numeric types is raised to 0. Converted to size_t as it is, it
        // would become a huge length for the memcmp and memcpy below.
        const int32_t count = std::max<int32_t>(GetInternalTypeComponentCount(input.internalType), 0);
        // Compares bytes, after clamping. A request outside the range that clamps to the current
        // value is therefore no change, while 0.0 against -0.0 is one.
        if (std::memcmp(value.scalar, input.value.scalar, sizeof(float) * size_t(count)) != 0)
        {
            std::memcpy(input.value.scalar, value.scalar, sizeof(float) * size_t(count));
            changed = true;
        }
    }
    if (changed)
    {
        input.flags |= kSubstanceInputModified;
        if (m_Data.loadingBehavior == kProceduralLoadingCache ||
            m_Data.loadingBehavior == kProceduralLoadingDoNothingAndCache)
        {
            m_Data.flags |= kProceduralCachedInputChanged | kProceduralFullRebuild;
            // With a caching behaviour one change forces every input, so the next value pass does
            // not skip inputs that were not modified themselves.
            for (SubstanceInput& each : m_Data.inputs)
                each.flags |= kSubstanceInputForce;
        }
    }
    // While the fixed flag is set, PushInputsToKit does not send the size and seed inputs to the
    // kit. Setting one of them therefore clears the flag and drops the linked data.
    if ((m_Data.flags & kProceduralSizeAndSeedFixed) != 0 && input.IsSpecialSizeOrSeed())
    {
        m_Data.flags &= ~kProceduralSizeAndSeedFixed;
        ReleaseLinkedData();
        // A new reference on the archive's package bytes, so that the next
        // render links again with the new value.
        SubstancePackageData* package = m_Data.package;
        if (package != nullptr)
        {
            package->AddRef();
            // The local reference taken above keeps the package alive during this call, even if
            // the material's own reference to the same object is dropped first.
            m_Data.SetPackageData(package);
            package->Release();
        }
    }
}

namespace
{
// A frozen material is tested first, and CanSetInputs is then not asked.
bool CanSet(const ProceduralMaterial& material, const char* operation)
{
    return !material.ErrorIfFrozen(operation) && material.CanSetInputs();
}

// Shared tail of the numeric setters. A name that matches no input is ignored without an error.
void SetValue(ProceduralMaterial& material, const char* name, const SubstanceValue& value)
{
    SubstanceInput* input = material.FindInput(name);
    if (input == nullptr)
        return;
    // With a system present, it decides how the value is applied. Only without one is the value
    // applied directly, and then not to a material flagged invalid.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetInputValue(material, *input, value);
    else if ((material.GetFlags() & kProceduralInvalid) == 0)
        material.ApplyInputValue(*input, value);
}
} // namespace

bool ProceduralMaterial::HasProceduralProperty(const char* name) const
{
    return FindInput(name) != nullptr;
}

bool ProceduralMaterial::GetProceduralBoolean(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    // Strictly greater, so a stored 0.5 reads as false, as does a missing input.
    return input != nullptr && input->value.scalar[0] > 0.5f;
}

void ProceduralMaterial::SetProceduralBoolean(const char* name, bool value)
{
    if (!CanSet(*this, "SetProceduralBoolean"))
        return;
    SubstanceValue v;
    v.scalar[0] = value ? 1.0f : 0.0f;
    SetValue(*this, name, v);
}

float ProceduralMaterial::GetProceduralFloat(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

void ProceduralMaterial::SetProceduralFloat(const char* name, float value)
{
    if (!CanSet(*this, "SetProceduralFloat"))
        return;
    SubstanceValue v;
    v.scalar[0] = value;
    SetValue(*this, name, v);
}

// Fills all four elements of out whatever the input's component count, with zeros when the input
// is not found.
void ProceduralMaterial::GetProceduralVector(const char* name, float out[4]) const
{
    const SubstanceInput* input = FindInput(name);
    for (int c = 0; c < 4; ++c)
        out[c] = input != nullptr ? input->value.scalar[c] : 0.0f;
}

void ProceduralMaterial::SetProceduralVector(const char* name, const float value[4])
{
    if (!CanSet(*this, "SetProceduralVector"))
        return;
    SubstanceValue v;
    // All four floats are read from the caller's array, but ApplyInputValue keeps only as many as
    // the type has: a two-component input ignores the last two.
    std::memcpy(v.scalar, value, sizeof(v.scalar));
    SetValue(*this, name, v);
}

void ProceduralMaterial::SetProceduralColor(const char* name, const float rgba[4])
{
    if (!CanSet(*this, "SetProceduralColor"))
        return;
    SubstanceValue v;
    std::memcpy(v.scalar, rgba, sizeof(v.scalar));
    SetValue(*this, name, v);
}

// Returns the position in the item list, not the item's value. With item values 10, 20 and 30, a
// stored 20 gives 1. An unknown input or a value that matches no item gives -1.
int32_t ProceduralMaterial::GetProceduralEnum(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return -1;
    const int32_t v = static_cast<int32_t>(std::trunc(static_cast<double>(input->value.scalar[0])));
    for (size_t i = 0; i < input->enumValues.size(); ++i)
        if (input->enumValues[i].value == v)
            return static_cast<int32_t>(i);
    return -1;
}

// The inverse of GetProceduralEnum: index 2 of the items 10, 20 and 30 stores 30. An index outside
// the list is ignored.
void ProceduralMaterial::SetProceduralEnum(const char* name, int32_t index)
{
    if (!CanSet(*this, "SetProceduralEnum"))
        return;
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr || index < 0 || static_cast<size_t>(index) >= input->enumValues.size())
        return;
    SubstanceValue v;
    v.scalar[0] = static_cast<float>(input->enumValues[size_t(index)].value);
    SetValue(*this, name, v);
}

Object* ProceduralMaterial::GetProceduralTexture(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && input->internalType == kSubstanceInputImage ? input->value.texture.Resolve() : nullptr;
}

// Unlike the other setters this does not fall back to labels, because it walks the list itself to
// count the slot. For the inputs float, texture A, texture B, setting B skips the float, counts A
// and arrives at slot 1.
void ProceduralMaterial::SetProceduralTexture(const char* name, Object* texture)
{
    if (!CanSet(*this, "SetProceduralTexture") || name == nullptr)
        return;
    // By name only; the slot is the number of texture inputs before it.
    size_t slot = 0;
    SubstanceInput* found = nullptr;
    for (SubstanceInput& input : m_Data.inputs)
    {
        if (std::strcmp(input.name.c_str(), name) == 0)
        {
            found = &input;
            break;
        }
        if (input.type == kProceduralTexture)
            ++slot;
    }
    // Rejects an input of another type as well as a slot that textureInputs does not hold, so the
    // write below stays within the array.
    if (found == nullptr || found->type != kProceduralTexture || slot >= m_Data.textureInputs.size())
        return;
    // The slot keeps an instance ID, with 0 standing for no texture, while the input's own value
    // keeps a reference; the two are set together.
    m_Data.textureInputs[slot].texture = texture != nullptr ? texture->GetInstanceID() : 0;
    SubstanceValue v;
    v.texture = PPtr<Object>(texture);
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetInputValue(*this, *found, v);
}

bool ProceduralMaterial::IsProceduralPropertyCached(const char* name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && (input->flags & kSubstanceInputCached) != 0;
}

// Only the frozen check applies here; CanSetInputs is not asked. The flag stays until it is
// cleared here, and while it is set each hint pass treats the input as if it had been modified.
void ProceduralMaterial::CacheProceduralProperty(const char* name, bool cached)
{
    if (ErrorIfFrozen("CacheProceduralProperty"))
        return;
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    if (cached)
        input->flags |= kSubstanceInputCached;
    else
        input->flags &= ~kSubstanceInputCached;
}

std::vector<ProceduralPropertyDescription> ProceduralMaterial::GetProceduralPropertyDescriptions() const
{
    std::vector<ProceduralPropertyDescription> descriptions;
    for (const SubstanceInput& input : m_Data.inputs)
        descriptions.push_back(DescribeInput(input));
    return descriptions;
}

// ---------------------------------------------------------------------------
// The kit push

void ProceduralMaterial::PushInputsToKit(ProceduralMaterialData& data, bool& changed, bool hintPass,
                                         std::vector<uint32_t>& outputUIDs)
{
    // The system may be absent. Errors are then dropped and the push itself still runs.
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceHandle* handle = data.GetHandle();
    const auto report = [&](const char* message, unsigned int code) {
        if (system != nullptr)
            system->PostError(message, data, code);
    };
    // Image inputs seen so far: the texture-input slot of the next one.
    size_t imageSlot = 0;
    // One call makes one pass over the inputs. The value pass queues values and collects the
    // outputs they alter but leaves the flags set; the hint pass queues hints and clears the
    // flags. Run first, the hint pass would make the value pass skip modified inputs. A failed
    // input is reported and the loop goes on with the next.
    for (SubstanceInput& input : data.inputs)
    {
        const bool special = (data.flags & kProceduralSizeAndSeedFixed) != 0 && input.IsSpecialSizeOrSeed();
        const bool force = (input.flags & kSubstanceInputForce) != 0;
        const bool image = input.internalType == kSubstanceInputImage;
        if (force)
            changed = true;
        if (special && !force)
        {
            // The bool adds 0 or 1. A skipped input must still be counted, or later images would
            // take the wrong slot.
            imageSlot += image;
            continue;
        }
        if (hintPass)
        {
            // A cached input is hinted even when it was not modified, and that also sets changed.
            if ((input.flags & (kSubstanceInputModified | kSubstanceInputCached)) != 0)
            {
                if ((input.flags & kSubstanceInputNoHint) == 0)
                {
                    // A hint names the input and its type but carries no value, hence the null
                    // pointer.
                    const unsigned int result = substanceHandleQueueInputValue(
                        handle, kSubstanceQueueHint, input.internalIndex, static_cast<unsigned int>(input.internalType),
                        nullptr, 0);
                    if (result != 0)
                        report("Failed to apply substance input as hint", result);
                }
                changed = true;
                input.flags &= ~kSubstanceInputModified;
            }
            if (force)
            {
                changed = true;
                input.flags &= ~kSubstanceInputForce;
            }
        }
        else if ((input.flags & kSubstanceInputModified) != 0 || force || image)
        {
            // A special input gets this far only when it is forced. Its value is not queued, yet
            // the outputs it alters are still collected below. Image inputs arrive here in every
            // value pass, modified or not.
            if (!special)
            {
                unsigned int result = 0;
                bool sent = true;
                if (input.internalType >= 0 && input.internalType <= 3)
                    result = substanceHandleQueueInputValue(handle, 0, input.internalIndex,
                                                            static_cast<unsigned int>(input.internalType),
                                                            input.value.scalar, 0);
                else if (IsIntegerInternalType(input.internalType))
                {
                    int32_t integers[4];
                    // Integer inputs are stored as floats, so they are converted into a local
                    // array before queuing; the kit is given integers for these types.
                    for (int c = 0; c < 4; ++c)
                        integers[c] = static_cast<int32_t>(std::trunc(static_cast<double>(input.value.scalar[c])));
                    result = substanceHandleQueueInputValue(handle, 0, input.internalIndex,
                                                            static_cast<unsigned int>(input.internalType), integers, 0);
                }
                else if (image && imageSlot < data.textureInputs.size())
                    result = substanceHandleQueueInputValue(handle, 0, input.internalIndex,
                                                            static_cast<unsigned int>(input.internalType),
                                                            &data.textureInputs[imageSlot].kitImage, 0);
                else if (image)
                {
                    report("Failed to apply substance input image", 0);
                    // The problem has already been reported, so this keeps the result check below
                    // from applying to an input that was never queued.
                    sent = false;
                }
                else
                {
                    report("Unsupported substance input type", 0);
                    sent = false;
                }
                if (sent && result != 0)
                    report("Failed to apply substance input", result);
            }
            // Adds each output once, in the order first met. The list is not cleared here, so UIDs
            // the caller already holds stay and are not repeated: with 5 present, altered outputs
            // 5 and 8 add only 8.
            for (uint32_t uid : input.alteredTexturesUID)
                if (std::find(outputUIDs.begin(), outputUIDs.end(), uid) == outputUIDs.end())
                    outputUIDs.push_back(uid);
        }
        imageSlot += image;
    }
}
