// ProceduralMaterial: its stored form and migrations, its inputs (clamping,
// look-ups, the kit push) and its life (rebuilds, animation, freezing,
// instance copies, the merge of a render's results).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Procedural/ProceduralTestSupport.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Support/LogCapture.h"

namespace
{
using proceduraltest::ProceduralFixture;

// The procedural fields of an older stored form: version 2 stored one side,
// "m_MaximumSize"; `withBehaviour` adds "m_LoadingBehavior".
struct OldProceduralMaterial
{
    // Selects the size fields that Transfer writes: one side up to version 2, separate width and
    // height above that.
    int32_t version = 2;
    int32_t m_MaximumSize = 10;
    // Width and height differ, so a reader that mixed them up would be noticed.
    int32_t m_Width = 64;
    int32_t m_Height = 32;
    uint32_t m_Flags = 0;
    bool withBehaviour = false;
    int32_t m_LoadingBehavior = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (version <= 2)
            transfer.Transfer(m_MaximumSize, "m_MaximumSize");
        else
        {
            transfer.Transfer(m_Width, "m_Width");
            transfer.Transfer(m_Height, "m_Height");
        }
        transfer.Transfer(m_Flags, "m_Flags");
        // When this is false the field is missing from the stored form altogether, not merely
        // zero, so the reader has to derive the behaviour from the flags.
        if (withBehaviour)
            transfer.Transfer(m_LoadingBehavior, "m_LoadingBehavior");
    }
};

// Uses the name as the label too; a test that needs them to differ sets the label afterwards. The
// range has no effect unless the flags include kSubstanceInputClamp.
SubstanceInput MakeInput(const char* name, int32_t type, int32_t internalType, uint32_t flags = 0, float minimum = 0,
                         float maximum = 0)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.type = type;
    input.internalType = internalType;
    input.flags = flags;
    input.minimum = minimum;
    input.maximum = maximum;
    return input;
}

// Takes a non-const object because writing is not free of side effects: it clears bookkeeping
// flags on a ProceduralMaterial.
std::vector<uint8_t> WriteObject(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToMemory(buffer, object, 0);
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// ReadObjectFromMemory is given a dynamic_array, so the bytes are copied into one first. The
// buffer ends with this call.
void ReadObject(Object& object, const std::vector<uint8_t>& bytes, TransferFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    for (uint8_t byte : bytes)
        buffer.push_back(byte);
    ReadObjectFromMemory(object, buffer, flags);
}

class ProceduralMaterialTest : public ProceduralFixture
{
protected:
    // A material without textures or inputs, so the first input a test adds is at index 0.
    ProceduralMaterial* MakeBare(const char* name = "Bare")
    {
        ProceduralMaterial* material = MakeMaterial(name, 0, false);
        material->GetData().inputs.clear();
        return material;
    }
};

// ---------------------------------------------------------------------------
// Stored form

TEST_F(ProceduralMaterialTest, OlderFormsMigrateSizeAndLoadingBehaviour)
{
    // Bit 0x1 decides only where no behaviour is stored: version 2 gives Generate with it and
    // DoNothing without it. In the third row the bit is set, but the stored DoNothing wins.
    const struct
    {
        int32_t version;
        uint32_t flags;
        bool withBehaviour;
        int32_t expectedBehaviour;
        int32_t expectedSide;
    } cases[] = {
        {2, 0x1, false, kProceduralLoadingGenerate, 10},
        {2, 0x0, false, kProceduralLoadingDoNothing, 10},
        {3, 0x1, true, kProceduralLoadingDoNothing, 64},
        {3, 0x1 | 0x1000, true, kProceduralLoadingBakeAndDiscard, 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " flags " << c.flags);
        OldProceduralMaterial old;
        old.version = c.version;
        old.m_Flags = c.flags;
        old.withBehaviour = c.withBehaviour;
        // Reaches the stored form only for the rows with withBehaviour; in the version 2 rows the
        // expected value has to come from the migration.
        old.m_LoadingBehavior = c.expectedBehaviour;
        StoredObject stored(old, "ProceduralMaterial");
        ProceduralMaterial* material = MakeBare();
        stored.Read([&](TypeTreeMatchingReader& reader) { material->TransferMatchingRead(reader); });
        EXPECT_EQ(c.expectedSide, material->GetWidth());
        // Version 2 has a single side, used for both dimensions, so 10 becomes 10 x 10. Version 3
        // gives 64 x 32.
        EXPECT_EQ(c.version <= 2 ? c.expectedSide : 32, material->GetHeight());
        EXPECT_EQ(c.expectedBehaviour, material->GetLoadingBehavior());
        // Only the lowest bit is dropped after migration: 0x1001 becomes 0x1000.
        EXPECT_EQ(c.flags & ~0x1u, material->GetFlags()) << "the old bit is not kept";
        EXPECT_TRUE(material->GetGenerateMipmaps()) << "absent: true";
    }
}

TEST_F(ProceduralMaterialTest, StoredFormClearsBookkeepingAndReadsBackTheSameEverywhere)
{
    ProceduralMaterial* source = MakeBare("Stone");
    // One flag that is bookkeeping and one that is a setting: only kProceduralReadable may come
    // back from the stored form.
    source->SetFlags(kProceduralCachedInputChanged | kProceduralReadable);
    SubstanceInput input = MakeInput("roughness", kProceduralFloat, kSubstanceInputFloat,
                                     kSubstanceInputCached | kSubstanceInputModified, 0, 1);
    input.value.scalar[0] = 0.25f;
    // Out of order and with a repeat, so 7, 3, 7 must come back as 3, 7.
    input.alteredTexturesUID.push_back(7);
    input.alteredTexturesUID.push_back(3);
    input.alteredTexturesUID.push_back(7);
    SubstanceEnumItem item;
    item.value = 4;
    item.text = "four";
    input.enumValues.push_back(item);
    source->GetData().inputs.push_back(input);
    const std::vector<uint8_t> written = WriteObject(*source);
    EXPECT_EQ(0u, source->GetFlags() & kProceduralCachedInputChanged) << "cleared by the write";

    ProceduralMaterial* native = MakeBare("Loaded");
    ReadObject(*native, written);
    EXPECT_EQ(kProceduralReadable, native->GetFlags());
    ASSERT_EQ(1u, native->GetData().inputs.size());
    const SubstanceInput& loaded = native->GetData().inputs[0];
    EXPECT_EQ(0u, loaded.flags & kSubstanceInputCached);
    // A loaded input is marked to be forced, because a kit handle made later does not have its
    // value yet.
    EXPECT_NE(0u, loaded.flags & kSubstanceInputForce);
    EXPECT_FLOAT_EQ(0.25f, loaded.value.scalar[0]);
    ASSERT_EQ(2u, loaded.alteredTexturesUID.size()) << "a set: sorted, unique";
    EXPECT_EQ(3u, loaded.alteredTexturesUID[0]);
    EXPECT_EQ(std::string("Stone"), native->GetData().prototypeName.c_str())
        << "an empty prototype name takes the object's name";

    // Read, write, read again: the same bytes natively, through the
    // converting reader, and byte-swapped along the class's type tree.
    const std::vector<uint8_t> again = fuzzobjects::Write(*native);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*native, tree, 0);
    // Reversing bytes needs the width of each value, which the swapper takes from the type tree.
    fuzzobjects::TreeSwapper swapper(again);
    ASSERT_TRUE(swapper.Run(tree));
    // If swapping changed nothing, the swapped rows would pass without testing anything.
    ASSERT_NE(again, swapper.Result());
    const struct
    {
        const char* reader;
        bool converting;
        bool swapped;
    } readers[] = {{"native", false, false}, {"swapped", false, true}, {"converting", true, false},
                   {"converting swapped", true, true}};
    for (const auto& r : readers)
    {
        SCOPED_TRACE(r.reader);
        // A new object for each reader, so nothing left by an earlier read can hide a field that
        // was not restored.
        ProceduralMaterial* reread = MakeBare("Again");
        const std::vector<uint8_t>& bytes = r.swapped ? swapper.Result() : again;
        if (r.converting)
            EXPECT_TRUE(fuzzobjects::ReadMatching(*reread, tree, bytes, r.swapped ? uint32_t(kTransferSwapBytes) : 0u));
        else
            EXPECT_TRUE(fuzzobjects::Read(*reread, bytes, r.swapped));
        // The baseline was written by the loaded object, not by the source: the first load sorts
        // the set, fills the prototype name and sets the force flag. After that the form must not
        // change any more.
        EXPECT_EQ(again, fuzzobjects::Write(*reread));
    }
}

// ---------------------------------------------------------------------------
// Inputs

TEST_F(ProceduralMaterialTest, SetValuesAreClampedByTheInputsRangeKindAndItems)
{
    SubstanceInput enumeration = MakeInput("pattern", kProceduralEnum, kSubstanceInputInteger);
    for (int32_t value : {1, 4, 9})
    {
        SubstanceEnumItem item;
        item.value = value;
        enumeration.enumValues.push_back(item);
    }
    // Integer inputs round as if one half were added and the fraction cut off: 2.6 becomes 3, but
    // -2.6 becomes -2.1 and then -2. The value 1.4 with range 2 to 5 ends at 2. An enum value is
    // matched by its whole part, so 4.9 is kept and finds item 4, while 5.0 matches no item and
    // falls back to the first, 1.
    const struct
    {
        SubstanceInput input;
        float set;
        float stored;
        // The expected position in the item list, or -1 for inputs that are not enums.
        int32_t enumIndex;
    } cases[] = {
        {MakeInput("clamped", kProceduralFloat, kSubstanceInputFloat, kSubstanceInputClamp, 0, 1), 1.5f, 1.0f, -1},
        {MakeInput("range", kProceduralFloat, kSubstanceInputInteger, kSubstanceInputClamp, 2, 5), 1.4f, 2.0f, -1},
        {MakeInput("free", kProceduralFloat, kSubstanceInputInteger), 2.6f, 3.0f, -1},
        {MakeInput("free", kProceduralFloat, kSubstanceInputInteger), -2.6f, -2.0f, -1},
        {enumeration, 4.9f, 4.9f, 1},
        {enumeration, 5.0f, 1.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.input.name.c_str() << " set " << c.set);
        ProceduralMaterial* material = MakeBare();
        material->GetData().inputs.push_back(c.input);
        material->SetProceduralFloat(c.input.name.c_str(), c.set);
        EXPECT_FLOAT_EQ(c.stored, material->GetProceduralFloat(c.input.name.c_str()));
        if (c.enumIndex >= 0)
        {
            // Returns the position of the item, not its value: item 4 is at index 1.
            EXPECT_EQ(c.enumIndex, material->GetProceduralEnum(c.input.name.c_str()));
        }
    }
}

TEST_F(ProceduralMaterialTest, LookupsAndModifiedMarks)
{
    ProceduralMaterial* material = MakeBare();
    SubstanceInput first = MakeInput("first", kProceduralFloat, kSubstanceInputFloat);
    // The first input's label equals the second one's name. A search that tried name and label
    // together, input by input, would stop at the wrong one.
    first.label = "second";
    material->GetData().inputs.push_back(first);
    material->GetData().inputs.push_back(MakeInput("second", kProceduralFloat, kSubstanceInputFloat));
    SubstanceInput image = MakeInput("image", kProceduralTexture, kSubstanceInputImage);
    image.label = "Image";
    material->GetData().inputs.push_back(image);

    EXPECT_EQ(&material->GetData().inputs[1], material->FindInput("second")) << "the name before the label";
    // Matches by label, since this input's name is the lower-case "image".
    EXPECT_EQ(&material->GetData().inputs[2], material->FindInput("Image"));

    // The reference stays valid because no input is added to the list after this.
    SubstanceInput& second = material->GetData().inputs[1];
    material->SetProceduralFloat("second", 0.5f);
    EXPECT_NE(0u, second.flags & kSubstanceInputModified);
    // Cleared by hand, so that a second set with the same value would show if it raised the mark
    // again.
    second.flags &= ~kSubstanceInputModified;
    material->SetProceduralFloat("second", 0.5f);
    EXPECT_EQ(0u, second.flags & kSubstanceInputModified) << "the same value is no change";

    ProceduralTexture* texture = MakeProceduralTexture();
    // Passes the label, which FindInput accepted above. This setter must not accept it, so the
    // input called "image" stays without a texture.
    material->SetProceduralTexture("Image", texture);
    EXPECT_EQ(nullptr, material->GetProceduralTexture("image")) << "texture inputs are set by name only";
}

TEST_F(ProceduralMaterialTest, BakeAndDiscardInputsCannotBeSet)
{
    LogCapture log;
    ProceduralMaterial* material = MakeBare("Baked");
    material->SetLoadingBehavior(kProceduralLoadingBakeAndDiscard);
    material->GetData().inputs.push_back(MakeInput("level", kProceduralFloat, kSubstanceInputFloat));
    material->SetProceduralFloat("level", 0.75f);
    EXPECT_EQ(1, log.Count("ProceduralMaterial Baked is in 'BakeAndDiscard' mode and its inputs cannot be set."));
    // A refused set changes neither the value nor the modified mark, so there is nothing for a
    // later push to pick up.
    EXPECT_FLOAT_EQ(0.0f, material->GetProceduralFloat("level"));
    EXPECT_EQ(0u, material->GetData().inputs[0].flags & kSubstanceInputModified);
}

// With a fixed size and seed, the seed is built into the linked handle. A new seed therefore
// cannot simply be queued: the flag and the handle go, while the package stays so that it can be
// linked again.
TEST_F(ProceduralMaterialTest, ChangingTheSeedOfAFixedPackageDropsTheHandle)
{
    ProceduralMaterial* material = MakeMaterial("Seeded", 1, true);
    ProceduralMaterialData& data = material->GetData();
    SubstancePackageData* package = ORVEX_NEW(SubstancePackageData, kMemSubstance);
    // The data takes a reference of its own, so the creator's can be released right after. The
    // count of 1 at the end shows that the data is still the holder.
    data.SetPackageData(package);
    package->Release();
    data.inputs.push_back(MakeInput("$randomseed", kProceduralFloat, kSubstanceInputInteger));
    data.flags |= kProceduralSizeAndSeedFixed;
    ASSERT_NE(nullptr, data.GetHandle());
    material->SetProceduralFloat("$randomseed", 12.0f);
    EXPECT_EQ(0u, data.flags & kProceduralSizeAndSeedFixed);
    EXPECT_EQ(nullptr, data.GetHandle());
    EXPECT_EQ(package, data.package);
    EXPECT_EQ(1, package->refCount.load());
    // Forces the value into the next handle, which will not have received it.
    EXPECT_NE(0u, data.inputs[0].flags & kSubstanceInputForce);
}

TEST_F(ProceduralMaterialTest, HintPassQueuesOnlyChangedOrCachedInputsAndNoFixedSpecialOnes)
{
    ProceduralMaterial* material = MakeMaterial("Pushed", 1, false);
    ProceduralMaterialData& data = material->GetData();
    // Static storage keeps the bytes alive longer than the handle made from them, whether or not
    // the kit goes on pointing into them.
    static const std::vector<uint32_t> package = SubstanceKitMakeLinkedPackage(
        R"({"graphs": [{"inputs": [{"uid": 1, "identifier": "plain", "internalType": 0},
                                   {"uid": 2, "identifier": "modified", "internalType": 0},
                                   {"uid": 3, "identifier": "cached", "internalType": 0},
                                   {"uid": 4, "identifier": "$randomseed", "internalType": 4}],
                        "outputs": [{"uid": 100, "format": 0, "generator": {"kind": "gradient"}}]}]})");
    SubstanceLinkedData* linked = NewSubstanceLinkedData();
    ASSERT_EQ(0u, substanceHandleInit(&linked->handle, GetSubstanceSystem()->GetContext(), package.data(), 0, nullptr));
    // From here the data holds the linked record, and releasing the local reference leaves the
    // handle alive.
    data.SetLinkedData(linked);
    linked->Release();
    data.flags |= kProceduralSizeAndSeedFixed;
    data.inputs.push_back(MakeInput("plain", kProceduralFloat, kSubstanceInputFloat));
    data.inputs.push_back(MakeInput("modified", kProceduralFloat, kSubstanceInputFloat, kSubstanceInputModified));
    data.inputs.push_back(MakeInput("cached", kProceduralFloat, kSubstanceInputFloat, kSubstanceInputCached));
    // Modified, and so due for a push, but it is one of the special inputs that the fixed flag
    // keeps out.
    data.inputs.push_back(MakeInput("$randomseed", kProceduralFloat, kSubstanceInputInteger, kSubstanceInputModified));
    // The inputs were added in the order of the package above, so position and kit index agree.
    for (uint32_t i = 0; i < data.inputs.size(); ++i)
        data.inputs[i].internalIndex = i;
    SubstanceKitResetControl();
    bool changed = false;
    std::vector<uint32_t> outputs;
    // Two hints: "modified" and "cached". "plain" has no mark and the seed is fixed.
    ProceduralMaterial::PushInputsToKit(data, changed, true, outputs);
    EXPECT_EQ(2, SubstanceKitGetHintCount());
    EXPECT_TRUE(changed);
    // The push uses up the modified mark, which is why this input does not count in the second
    // pass.
    EXPECT_EQ(0u, data.inputs[1].flags & kSubstanceInputModified);

    // With the force bit the special input is pushed too.
    SubstanceKitResetControl();
    data.inputs[3].flags |= kSubstanceInputForce;
    ProceduralMaterial::PushInputsToKit(data, changed, true, outputs);
    EXPECT_EQ(2, SubstanceKitGetHintCount()) << "the cached input and the forced seed";
}

// ---------------------------------------------------------------------------
// Life

TEST_F(ProceduralMaterialTest, NotRenderedAtLoadRendersOnlyOnRequest)
{
    ProceduralMaterial* material = MakeMaterial("Idle");
    material->SetLoadingBehavior(kProceduralLoadingDoNothing);
    ASSERT_TRUE(Pump());
    // Pumping alone must not start a render with this loading behaviour.
    EXPECT_EQ(0, work.renders.load());
    material->RebuildTextures();
    // The material counts as processing from the request on, before any work has run; the pump
    // below brings the count back to zero.
    EXPECT_EQ(1, material->GetProcessingCount());
    ASSERT_TRUE(Pump());
    EXPECT_EQ(1, work.renders.load());
    EXPECT_EQ(0, material->GetProcessingCount());
}

// The rate is in milliseconds: 42 means 0.042 s between renders. With steps of 0.01 s, frame 5
// (0.05) is the first past it, then 0.10 is the first past 0.092, which gives every fifth frame.
TEST_F(ProceduralMaterialTest, AnimationRendersAtItsRateAndAtOnceWhenTimeGoesBack)
{
    ProceduralMaterial* material = MakeMaterial("Animated");
    material->GetData().inputs.push_back(MakeInput("$time", kProceduralFloat, kSubstanceInputFloat));
    ASSERT_EQ(42, material->GetAnimationUpdateRate());
    std::vector<int> renderedFrames;
    for (int frame = 1; frame <= 20; ++frame)
    {
        const int before = work.renders.load();
        material->UpdateAnimation(frame * 0.01f);
        // Each frame is pumped to its end, so a render is counted for the frame that asked for it.
        ASSERT_TRUE(Pump());
        if (work.renders.load() != before)
            renderedFrames.push_back(frame);
    }
    EXPECT_EQ((std::vector<int>{5, 10, 15, 20}), renderedFrames);
    const int before = work.renders.load();
    // Earlier than the last render at 0.20, so the interval cannot have passed. Going back in time
    // renders at once, or a restarted animation would stand still until it caught up.
    material->UpdateAnimation(0.19f);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(before + 1, work.renders.load());
    EXPECT_FLOAT_EQ(0.19f, material->GetProceduralFloat("$time"));
}

// The hook is a lambda without captures, so it needs a place it can reach by name to leave its
// messages.
std::vector<std::string>& FrozenErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

TEST_F(ProceduralMaterialTest, FrozenMaterialsRefuseRebuilds)
{
    // The list is static and survives a test, so it has to start empty.
    FrozenErrors().clear();
    SetProceduralFrozenErrorHook([](const char* message) { FrozenErrors().push_back(message); });
    ProceduralMaterial* material = MakeMaterial("Frozen");
    // Flag and registration are set by hand, giving the freeze an animated material to remove.
    material->SetFlags(material->GetFlags() | kProceduralAnimated);
    GetSubstanceSystem()->AddAnimatedMaterial(*material);
    ASSERT_EQ(1u, GetSubstanceSystem()->GetAnimatedMaterialCount());
    material->FreezeAndReleaseSourceData();
    EXPECT_EQ(0u, GetSubstanceSystem()->GetAnimatedMaterialCount()) << "nothing left to animate";
    // An update after the freeze is ignored silently; the list of errors is still empty below.
    material->UpdateAnimation(1.0f);
    EXPECT_TRUE(material->IsFrozen());
    EXPECT_EQ(nullptr, material->GetData().GetHandle());
    material->FreezeAndReleaseSourceData();
    EXPECT_TRUE(FrozenErrors().empty()) << "a second freeze does nothing";
    material->RebuildTextures();
    ASSERT_EQ(1u, FrozenErrors().size());
    EXPECT_EQ("ProceduralMaterial Frozen has been frozen with FreezeAndReleaseSourceData() and RebuildTextures() "
              "cannot be used anymore.",
              FrozenErrors()[0]);
    // The refused rebuild must not leave the material counted as processing.
    EXPECT_EQ(0, material->GetProcessingCount());
    // The hook is global, so it is removed before other tests run.
    SetProceduralFrozenErrorHook(nullptr);
}

TEST_F(ProceduralMaterialTest, InstanceCopySharesTexturesUntilItsFirstRebuild)
{
    ProceduralMaterial* source = MakeMaterial("Source", 2, false);
    ProceduralMaterial* copy = source->CreateInstanceCopy();
    ASSERT_NE(nullptr, copy);
    // Hands the copy to the fixture's list, since it was not made by the fixture's own helpers.
    m_Materials.push_back(copy);
    ASSERT_EQ(2u, copy->GetTextures().size());
    // Both materials refer to the same texture at this point; no clone exists yet.
    EXPECT_EQ(source->GetTextures()[0], copy->GetTextures()[0]);
    EXPECT_NE(0u, copy->GetFlags() & kProceduralInstanceCopy);
    // The first rebuild has to clone the textures, otherwise rendering the copy would overwrite
    // the images of the source.
    copy->RebuildTextures();
    for (size_t i = 0; i < 2; ++i)
    {
        ProceduralTexture* clone = copy->GetTextures()[i].Resolve();
        ASSERT_NE(nullptr, clone);
        EXPECT_NE(source->GetTextures()[i], copy->GetTextures()[i]);
        EXPECT_STREQ("Out (Clone)", clone->GetName());
        EXPECT_EQ(copy->GetInstanceID(), clone->GetOwnerMaterial());
        // The clones were created by the rebuild, so they too are put on a list of the fixture.
        m_Objects.push_back(clone);
    }
    // Once the copy has its own textures the sharing mark is gone.
    EXPECT_EQ(0u, copy->GetFlags() & kProceduralSharesClonedTextures);
}

// Holds a render halfway to change an input in the meantime. The render works with the earlier
// value, and merging its results must not put that back over the new one.
TEST_F(ProceduralMaterialTest, MergeKeepsAValueSetDuringTheRender)
{
    ProceduralMaterial* material = MakeMaterial("Merged");
    material->GetData().inputs.push_back(MakeInput("level", kProceduralFloat, kSubstanceInputFloat));
    work.gated = true;
    material->RebuildTextures();
    GetSubstanceSystem()->Update(false);
    // Waits until the render has begun; without this the value might be set before the job starts
    // and the test would prove nothing.
    work.entered.WaitForSignal();
    material->SetProceduralFloat("level", 0.625f);
    // Lets the render finish; before this the pump would have nothing to merge.
    work.gate.Signal();
    ASSERT_TRUE(Pump());
    // Setting the value during the render does not by itself start another one.
    EXPECT_EQ(1, work.renders.load());
    EXPECT_FLOAT_EQ(0.625f, material->GetProceduralFloat("level"));
    EXPECT_TRUE(material->GetTextures()[0].Resolve()->HasBeenGenerated());
}
} // namespace
