// Property blocks, command buffers, the scriptable render loop and compute
// from a script (tests/Bindings/RenderingBindingsFixture.cs): each probe runs
// a group of calls and answers them as text, or hands back the object whose
// native record the test reads (recorded bytes, reference counts, sheets).

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/ScriptableRenderContext.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// A device whose compute buffers keep their bytes.
class BufferKeepingDevice : public NullGfxDevice
{
public:
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t) override
    {
        // Zero filled, so bytes that no script has written read back as 0; the transfer test
        // depends on this for its last element. Creating an ID again replaces the old contents.
        buffers[id].assign(count * stride, 0);
    }
    void DestroyComputeBuffer(ComputeBufferID id) override { buffers.erase(id); }
    // Offset and size are in bytes. The ID must have been created, and offset + size must lie
    // within its buffer, since the copy checks neither.
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override
    {
        transfers.push_back(size);
        std::memcpy(buffers[id].data() + offset, data, size);
    }
    void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) override
    {
        // Reads are logged in the same list as writes, so a test sees both directions in call
        // order.
        transfers.push_back(size);
        std::memcpy(out, buffers[id].data() + offset, size);
    }

    // Holds an entry from creation until destruction, so its size is the number of device buffers
    // still alive.
    std::map<ComputeBufferID, std::vector<uint8_t>> buffers;
    // Byte counts of the transfers, exactly as the engine passed them after its own trimming.
    std::vector<size_t> transfers;
};

// Runs each test on its own BufferKeepingDevice with the rendering calls registered for scripts.
// The aliases below only give the tests group names; they share this one fixture.
class RenderingBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        // SetUp runs for each test, but the internal calls are registered once per process.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            GetCoreInternalCallRegistrar(kCallsShader, "Shader")();
            GetCoreInternalCallRegistrar(kCallsMesh, "Mesh")();
            GetCoreInternalCallRegistrar(kCallsGraphics, "MaterialPropertyBlock")();
            GetCoreInternalCallRegistrar(kCallsCommandBuffer)();
            for (const char* name : {"Experimental.Rendering.ScriptableRenderContext", "Experimental.Rendering.CullResults",
                                     "Experimental.Rendering.VisibleLight",
                                     "Experimental.Rendering.VisibleReflectionProbe"})
                GetCoreInternalCallRegistrar(kCallsScriptableRenderLoop, name)();
            GetCoreInternalCallRegistrar(kCallsComputeShader, "ComputeShader")();
            GetCoreInternalCallRegistrar(kCallsComputeShader, "ComputeBuffer")();
        }
        FastPropertyName::StaticInitialize();
        // The previous pointers are read before any is replaced, because TearDown has to put them
        // back.
        m_Previous = GetGfxDevicePointer();
        m_PreviousMain = GetMainGfxDevice();
        // The main, the real and the current thread's device must all be this one, so that a call
        // reaches m_Device whichever of them it goes through.
        SetMainGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
    }
    void TearDown() override
    {
        SettleFinalizedCoroutines();
        // The meshes the scripts made for their draws.
        std::vector<Object*> meshes;
        // The meshes are gathered first and destroyed afterwards, so the search is over before
        // objects start to disappear.
        Object::FindObjectsOfType(Mesh::GetTypeStatic(), meshes);
        for (Object* mesh : meshes)
            DestroyObjectHighLevel(mesh, true);
        // The device is switched back only after the meshes are gone, so that their destruction
        // still runs on the test's device. It must happen before the fixture ends: m_Device is a
        // member, and the global pointers would outlive it.
        SetGfxDeviceForCurrentThread(m_Previous);
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(m_PreviousMain);
        ScriptBehaviourTest::TearDown();
    }

    // Adds a component to the holder object by class name. A failure is reported with the engine's
    // error text but does not stop the test, so callers check for null themselves. The cast is
    // unchecked: className must name a class that is a T.
    template<class T>
    T* Make(const char* className)
    {
        CoreString error;
        Component* made = AddComponentByClassName(*m_Holder, className, &error);
        EXPECT_NE(made, nullptr) << error.c_str();
        if (made != nullptr)
            m_Made.push_back(made->GetInstanceID());
        return static_cast<T*>(made);
    }

    // Produces an asset without a file by taking it through the steps of a load: produce, reset,
    // awake. The type record must describe a T, as the cast is unchecked.
    template<class T>
    T* NewAsset(const RuntimeTypeRecord& type)
    {
        Object* object = Object::Produce(&type, 0, kMemTexture, kObjectCreateRegisterLocked);
        object->Reset();
        object->AwakeAfterLoad(0);
        m_Made.push_back(object->GetInstanceID());
        return static_cast<T*>(object);
    }

    // Returns the pointer held by the script object without adding a reference. A test that goes
    // on reading the buffer after the script has let go must call AddRef first and Release at the
    // end.
    static CommandBuffer* Native(MonoObject* buffer)
    {
        return static_cast<CommandBuffer*>(Scripting::GetCachedNativePointer(buffer));
    }

    // GoogleTest builds a new fixture for each test, so the buffers and the transfer list start
    // empty.
    BufferKeepingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    GfxDevice* m_PreviousMain = nullptr;
};

using PropertyBlockBindings = RenderingBindingsTest;
using CommandBufferBindings = RenderingBindingsTest;
using RenderLoopBindings = RenderingBindingsTest;
using ComputeBindings = RenderingBindingsTest;

// The probes that answer text, with the answers a script must see.
struct TextCase
{
    const char* probe;
    const char* method;
    std::string expected;
};

// Runs the probes in list order. A mismatch is not fatal, so the remaining ones still run, and the
// failure names the probe and method.
void ExpectTexts(const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases)
        EXPECT_EQ(Text(CallStatic(c.probe, c.method)), c.expected) << c.probe << "." << c.method;
}

// The text a script sees when it calls a property block, command buffer or compute buffer whose
// native object has already been let go.
constexpr const char* kGetRef = "NullReferenceException: GetRef";
} // namespace

TEST_F(PropertyBlockBindings, ReadsBackWhatWasSetByKindAndAnswersDefaultsOtherwise)
{
    ExpectTexts({
        {"PropertyBlockProbe", "Empty", "True|0|0,0,0,0|True|True|True|True|True"},
        // A float is not a vector, nor a vector a float; a colour reads back as set.
        {"PropertyBlockProbe", "Kinds",
         "False|2.5|0,0,0,0|0|1,2,3,4|0.25,0.5,0.75,1|7|0"},
        {"PropertyBlockProbe", "Clear", "False|True|0|True"},
        {"PropertyBlockProbe", "Arrays",
         "1,2,3|2 2|1|0|16|True|ArgumentException: Zero-sized array is not allowed.|"
         "ArgumentNullException: Value cannot be null.\nParameter name: values|"
         "ArgumentNullException: Value cannot be null.\nParameter name: values"},
    });
}

TEST_F(PropertyBlockBindings, EveryCallAfterDisposeRaisesGetRefAndASecondDisposeIsHarmless)
{
    const std::string g = kGetRef;
    // Each refused call adds one GetRef text; the closing "done" comes from the second dispose,
    // which raises nothing.
    EXPECT_EQ(Text(CallStatic("PropertyBlockProbe", "Disposed")),
              g + "|" + g + "|" + g + "|" + g + "|" + g + "|" + g + "|" + g + "|" + g + "|" + g + "|" + g + "|done");
}

TEST_F(PropertyBlockBindings, OwnsOneReferenceOnItsSheet)
{
    MonoObject* block = CallStatic("PropertyBlockProbe", "Made");
    auto* sheet = static_cast<ShaderPropertySheet*>(Scripting::GetCachedNativePointer(block));
    ASSERT_NE(sheet, nullptr);
    // The count goes from 1 for the block alone to 2 with the test's reference, and back to 1 when
    // the block is disposed. Dispose must also clear the cached pointer, or later calls would
    // still reach the sheet.
    EXPECT_EQ(sheet->GetRefCount(), 1);
    // A renderer's reference keeps the sheet past the block's disposal.
    sheet->AddRef();
    CallOn(block, "Dispose");
    EXPECT_EQ(Scripting::GetCachedNativePointer(block), nullptr);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    // A second initialisation drops the reference of the first.
    CallStatic("PropertyBlockProbe", "InitAgain", {block});
    // The disposed block was given a new sheet by the call above, so the pointer is fetched again.
    sheet = static_cast<ShaderPropertySheet*>(Scripting::GetCachedNativePointer(block));
    // Keeps the old sheet alive through the next initialisation. Its count can then be read, and
    // the new sheet cannot be given the same address, which would make the pointer comparison
    // meaningless.
    sheet->AddRef();
    CallStatic("PropertyBlockProbe", "InitAgain", {block});
    EXPECT_NE(Scripting::GetCachedNativePointer(block), sheet);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    sheet->Release();
}

TEST_F(PropertyBlockBindings, ATextureReadsBackThroughItsIdentifierAndAsNullOnceDestroyed)
{
    Texture2D* texture = NewAsset<Texture2D>(Texture2D::GetTypeStatic());
    texture->SetName("Kept");
    // The block's texture is found again through its identifier, so it needs a nonzero ID and an
    // entry leading from that ID to this object.
    ASSERT_NE(texture->GetTextureID(), 0);
    Texture::AddTextureIDEntry(texture->GetTextureID(), texture);
    CallStatic("PropertyBlockProbe", "KeepTexture", {Scripting::ScriptingWrapperFor(texture)});
    EXPECT_EQ(Text(CallStatic("PropertyBlockProbe", "KeptTexture")), "Kept");
    DestroyObjectHighLevel(texture, true);
    // The block has not been changed: the setting is still there, but its identifier no longer
    // leads to a texture.
    EXPECT_EQ(Text(CallStatic("PropertyBlockProbe", "KeptTexture")), "null");
}

TEST_F(CommandBufferBindings, RecordsWhatTheScriptAsksAndRefusesBadArguments)
{
    LogCapture log;
    // The refusals are compared word for word. Of the three count errors only the last mentions
    // the limit of 1023 and carries a parameter name, so one shared message would not pass.
    ExpectTexts({
        {"CommandBufferProbe", "Fresh", "Unnamed command buffer|0|True"},
        {"CommandBufferProbe", "Refused",
         "ArgumentNullException: Value cannot be null.\nParameter name: values|"
         "ArgumentException: Zero-sized array is not allowed.|ArgumentException: Zero-sized array is not allowed.|"
         "ArgumentOutOfRangeException: Count must be in the range of 0 to the matrices given.|"
         "ArgumentOutOfRangeException: Count must be in the range of 0 to the matrices given.|"
         "ArgumentOutOfRangeException: Count must be in the range of 0 to the matrices given (at most 1023).\n"
         "Parameter name: count|" +
             std::string(kGetRef) + "|" + kGetRef + "|" + kGetRef + "|done|0"},
    });
}

TEST_F(CommandBufferBindings, AColourAndAVectorOfTheSameValuesRecordTheSameBytes)
{
    MonoObject* colour = CallStatic("CommandBufferProbe", "Made");
    MonoObject* vector = CallStatic("CommandBufferProbe", "Made");
    CallStatic("CommandBufferProbe", "Colour", {colour});
    CallStatic("CommandBufferProbe", "Vector", {vector});
    // Equal sizes are required first, since memcmp reads the colour buffer's length from both. The
    // check for more than 0 bytes keeps two empty recordings from passing as equal.
    ASSERT_EQ(Native(colour)->GetSizeInBytes(), Native(vector)->GetSizeInBytes());
    ASSERT_GT(Native(colour)->GetSizeInBytes(), 0u);
    EXPECT_EQ(std::memcmp(Native(colour)->GetData(), Native(vector)->GetData(), Native(colour)->GetSizeInBytes()), 0);
}

TEST_F(CommandBufferBindings, ColourTargetsAreCountedAndPaddedWithNoTexture)
{
    // The command's number, then its record.
    auto record = [](MonoObject* buffer)
    {
        // The record starts 4 bytes into a plain byte buffer, so it is copied into a local of its
        // own type and not read in place. This finds the buffer's first command only, which is why
        // each case uses a new buffer.
        RecordSetRenderTargetMulti r;
        std::memcpy(&r, Native(buffer)->GetData() + 4, sizeof(r));
        return r;
    };
    LogCapture log;
    MonoObject* nine = CallStatic("CommandBufferProbe", "Made");
    // One more than the eight slots of the record. The call is refused as a whole: an error is
    // logged and not a single byte is recorded.
    int32_t count = 9;
    CallStatic("CommandBufferProbe", "Targets", {nine, &count});
    EXPECT_EQ(Native(nine)->GetSizeInBytes(), 0u);
    EXPECT_TRUE(Logged(log, "Invalid color buffer count for SetRenderTarget"));

    MonoObject* two = CallStatic("CommandBufferProbe", "Made");
    count = 2;
    CallStatic("CommandBufferProbe", "Targets", {two, &count});
    const RecordSetRenderTargetMulti r = record(two);
    EXPECT_EQ(r.colorCount, 2);
    EXPECT_EQ(r.colorNameIDs[1], 101);
    // With two targets given, slots 2 to 7 are unused and must hold the "no texture" values: type
    // 20, name -1 and instance 0.
    for (int32_t i = 2; i < 8; ++i)
    {
        EXPECT_EQ(r.colorTypes[i], 20) << i;
        EXPECT_EQ(r.colorNameIDs[i], -1) << i;
        EXPECT_EQ(r.colorInstanceIDs[i], 0) << i;
    }

    // A single colour target with depth uses the same record with a count of 1, and here the mip
    // level, face and slice are checked as well.
    MonoObject* single = CallStatic("CommandBufferProbe", "Made");
    CallStatic("CommandBufferProbe", "ColourAndDepth", {single});
    const RecordSetRenderTargetMulti s = record(single);
    EXPECT_EQ(s.colorCount, 1);
    EXPECT_EQ(s.colorNameIDs[0], 7);
    EXPECT_EQ(s.depth.type, 3);
    EXPECT_EQ(s.mipLevel, 2);
    EXPECT_EQ(s.cubeFace, -1);
    EXPECT_EQ(s.depthSlice, 1);
}

TEST_F(CommandBufferBindings, DepthBitsOfATemporaryMapToTheDepthFormat)
{
    // Each side of both limits is covered: 17 and 24 bits give format 2, 1 and 16 give format 1,
    // and 0 or a negative number gives format 0.
    const struct
    {
        int32_t bits, format;
    } cases[] = {{24, 2}, {17, 2}, {16, 1}, {1, 1}, {0, 0}, {-3, 0}};
    for (const auto& c : cases)
    {
        // A new buffer for each case keeps the record at the start, right after the 4-byte command
        // number.
        MonoObject* buffer = CallStatic("CommandBufferProbe", "Made");
        int32_t bits = c.bits;
        CallStatic("CommandBufferProbe", "Temporary", {buffer, &bits});
        RecordGetTemporaryRT r;
        std::memcpy(&r, Native(buffer)->GetData() + 4, sizeof(r));
        EXPECT_EQ(r.depthFormat, c.format) << c.bits;
    }
}

TEST_F(CommandBufferBindings, ComputeChecksComeInTheirOrder)
{
    ComputeShader* shader = NewAsset<ComputeShader>(ComputeShader::GetTypeStatic());
    const std::string g = kGetRef;
    // Each text is the first check that failed in its call, so the sequence fixes which argument
    // is examined before which. The shader passed in is a live object without kernels.
    EXPECT_EQ(Text(CallStatic("CommandBufferProbe", "Compute", {Scripting::ScriptingWrapperFor(shader)})),
              "NullReferenceException: computeShader is null|ArgumentException: kernelIndex is negative|" + g +
                  "|NullReferenceException: computeShader is null|" + g + "|" + g + "|" + g + "|" + g + "|" + g + "|0");
}

TEST_F(CommandBufferBindings, ReleasingTwiceDropsOneReference)
{
    MonoObject* buffer = CallStatic("CommandBufferProbe", "Made");
    CommandBuffer* native = Native(buffer);
    // Raises the count to 2, so that one is left after the script's release. If the second release
    // dropped another, the count would no longer be 1.
    native->AddRef();
    CallStatic("CommandBufferProbe", "ReleaseTwice", {buffer});
    EXPECT_EQ(native->GetRefCount(), 1);
    native->Release();

    // A second initialisation drops the reference of the first.
    buffer = CallStatic("CommandBufferProbe", "Made");
    native = Native(buffer);
    // As with the property block, the old buffer has to stay allocated, so that its count can be
    // read and its address is not reused for the new one.
    native->AddRef();
    CallStatic("CommandBufferProbe", "InitAgain", {buffer});
    EXPECT_NE(Native(buffer), native);
    EXPECT_EQ(native->GetRefCount(), 1);
    native->Release();
}

TEST_F(RenderLoopBindings, ContextsAndResultsThatAreNotLiveAreRefused)
{
    const std::string refused = "InvalidOperationException: The ScriptableRenderContext is not valid: it is used "
                                "outside the render pipeline call that made it";
    const std::string results = "InvalidOperationException: The CullResults are not valid: they are used outside the "
                                "render pipeline call that made them";
    // The context calls come first and the result calls after them, each group with its own
    // message, so a check against the wrong kind of object would show.
    EXPECT_EQ(Text(CallStatic("RenderLoopProbe", "Stale")), refused + "|" + refused + "|" + refused + "|" + refused +
                                                                 "|" + refused + "|" + results + "|" + results + "|" +
                                                                 results + "|" + results + "|" + results + "|" + results);
}

TEST_F(RenderLoopBindings, ABufferExecutedThroughAContextOutlivesItsScriptReference)
{
    // Declared outside the inner block because the last check runs after the context has been
    // destroyed.
    CommandBuffer* native = nullptr;
    {
        ScriptableRenderContext context;
        int64_t handle = context.GetScriptHandle();
        MonoObject* buffer = CallStatic("RenderLoopProbe", "ExecuteAndRelease", {&handle});
        native = Native(buffer);
        ASSERT_NE(native, nullptr);
        // One reference belongs to the script's buffer and one to the step recorded in the
        // context.
        EXPECT_EQ(native->GetRefCount(), 2);
        CallOn(buffer, "Release");
        EXPECT_EQ(native->GetRefCount(), 1) << "the context's step holds the buffer";
        // The context is still live here, so the refusals are about the arguments and none carries
        // the "not valid" message.
        EXPECT_EQ(Text(CallStatic("RenderLoopProbe", "Refused", {&handle})),
                  std::string(kGetRef) + "|" + kGetRef + "|NullReferenceException: |NullReferenceException: ");
        // Takes the count from 1 to 2. The end of the block destroys the context, whose step gives
        // up its reference, and 1 remains. Without this reference the buffer would be freed before
        // the check below could read it.
        native->AddRef();
    }
    EXPECT_EQ(native->GetRefCount(), 1) << "the context's steps are gone";
    native->Release();
}

TEST_F(RenderLoopBindings, SortOrthographicFollowsTheTransparencySortMode)
{
    Camera* camera = Make<Camera>("Camera");
    ASSERT_NE(camera, nullptr);
    // Mode 1 answers False even for an orthographic camera and mode 2 answers True even for a
    // perspective one. Mode 0 follows the camera, so it is tried with both.
    const struct
    {
        int32_t mode;
        bool orthographic;
        const char* expected;
    } cases[] = {{1, true, "False"}, {2, false, "True"}, {0, true, "True"}, {0, false, "False"}};
    for (const auto& c : cases)
    {
        camera->GetRuntimeSettings().transparencySortMode = c.mode;
        camera->SetOrthographic(c.orthographic);
        EXPECT_EQ(Text(CallStatic("RenderLoopProbe", "SortOrthographic", {Scripting::ScriptingWrapperFor(camera)})),
                  c.expected)
            << c.mode << " " << c.orthographic;
    }
}

TEST_F(RenderLoopBindings, VisibleObjectsAreTheLoadedOnesOnly)
{
    // A store that could load every id, and counts the loads asked of it.
    struct CountingStore : PersistentObjectStore
    {
        // Returns nothing but counts the request, so an attempted load shows even though the
        // script would see null either way.
        Object* LoadObjectByInstanceID(int32_t) override
        {
            ++loads;
            return nullptr;
        }
        int32_t loads = 0;
    } store;
    // The store is a local, so the previous one is kept and put back before the function ends.
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    Light* light = Make<Light>("Light");
    ASSERT_NE(light, nullptr);
    int32_t id = light->GetInstanceID();
    // False means that the script got an object: the light is loaded and found by its ID.
    EXPECT_EQ(Text(CallStatic("RenderLoopProbe", "Objects", {&id})), "False");
    // A positive id that is not loaded reads as null without a load.
    id = 0x3FFFFFF0;
    EXPECT_EQ(Text(CallStatic("RenderLoopProbe", "Objects", {&id})), "True");
    // Covers both lookups: neither the loaded light nor the unknown ID went to the store.
    EXPECT_EQ(store.loads, 0);
    SetPersistentObjectStore(previous);
}

TEST_F(ComputeBindings, DataIsCutToTheBufferInWholeElements)
{
    MonoObject* floats = CallStatic("ComputeProbe", "Transfer");
    ASSERT_NE(floats, nullptr);
    // 120 bytes given, 128 held: 112 (seven elements of 16) go in; the read
    // back fills all 128, the eighth element never written.
    ASSERT_EQ(m_Device.transfers, (std::vector<size_t>{112, 128}));
    const auto* back =
        reinterpret_cast<const float*>(Scripting::GetArrayElementPtr(reinterpret_cast<MonoArray*>(floats), 0, 4));
    // 112 bytes are 28 floats, each holding its own index. Floats 28 to 31 are the eighth element
    // and keep the zeros the device filled in at creation.
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_EQ(back[i], i < 28 ? float(i) : 0.0f) << i;
}

// A shader of one kernel "CSMain" (groups of 8 x 4 x 1) for the running device,
// its 32-byte constant buffer holding _Scale at 0 and _Offset (4 floats) at 16.
ComputeShader* MakeKernelShader(ComputeShader& shader)
{
    // The running device's variant (the asset's awake made it empty).
    ComputeShaderVariant& variant = shader.FindVariant(ComputeShader::kCurrentRenderer, 0);
    // This reference stays valid because no second constant buffer is added; its name is used
    // again further down to tie the kernel to it.
    ComputeShaderCB& params = variant.constantBuffers.emplace_back();
    params.name = GetPropertyNameId("Params");
    params.byteSize = 32;
    params.params.emplace_back().name = GetPropertyNameId("_Scale");
    ComputeShaderParam& offset = params.params.emplace_back();
    offset.name = GetPropertyNameId("_Offset");
    // Four floats from byte 16 take up bytes 16 to 31, the end of the 32-byte buffer.
    offset.offset = 16;
    offset.colCount = 4;
    ComputeShaderKernel& kernel = variant.kernels.emplace_back();
    kernel.name = GetPropertyNameId("CSMain");
    kernel.cbs.emplace_back().name = params.name;
    kernel.code.push_back(1);
    kernel.threadGroupSize[0] = 8;
    kernel.threadGroupSize[1] = 4;
    kernel.threadGroupSize[2] = 1;
    // NewAsset has already awakened the shader while its variant was empty. It is awakened again
    // now that the variant is filled, so that the staging bytes match the 32-byte constant buffer.
    shader.AwakeAfterLoad(0);
    return &shader;
}

TEST_F(ComputeBindings, AnElementSizeLargerThanTheArraysMovesOnlyTheArraysBytes)
{
    EXPECT_EQ(Text(CallStatic("ComputeProbe", "Oversized")), "1,2,3,4");
    // Four values of 4 bytes make 16 bytes in each direction, whatever larger element size the
    // script passed.
    EXPECT_EQ(m_Device.transfers, (std::vector<size_t>{16, 16}));
}

TEST_F(ComputeBindings, ASecondInitialisationDestroysTheFirstDeviceBuffer)
{
    MonoObject* buffer = CallStatic("ComputeProbe", "InitAgain");
    // Two initialisations leave one device buffer, so the first was destroyed and not merely
    // forgotten.
    ASSERT_EQ(m_Device.buffers.size(), 1u);
    EXPECT_EQ(m_Device.buffers.begin()->second.size(), 32u);
    CallOn(buffer, "Release");
    EXPECT_TRUE(m_Device.buffers.empty());
}

TEST_F(ComputeBindings, ValuesGoIntoTheirParameterBytes)
{
    ComputeShader* shader = MakeKernelShader(*NewAsset<ComputeShader>(ComputeShader::GetTypeStatic()));
    ASSERT_EQ(shader->GetStagingSize(), 32u);
    // Reads a raw 32-bit word at a byte offset of the staging data. Comparing bits and not floats
    // lets the same check serve SetFloat and SetInt.
    auto staged = [&](uint32_t at)
    {
        uint32_t bits;
        std::memcpy(&bits, shader->GetStagingData() + at, sizeof(bits));
        return bits;
    };
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(shader);
    // Kernel index 0, the kernel found by name, and the group sizes set in MakeKernelShader.
    EXPECT_EQ(Text(CallStatic("ComputeProbe", "Kernel", {wrapper})), "0|True|8 4 1");
    // The float's bits and the integer of the same bits set the same bytes.
    float value = 1.5f;
    int32_t bits = 0x3FC00000;
    CallStatic("ComputeProbe", "SetFloat", {wrapper, &value});
    EXPECT_EQ(staged(0), 0x3FC00000u);
    // Clears the word between the two calls; otherwise the match after SetInt could be left over
    // from the first SetFloat.
    value = 0.0f;
    CallStatic("ComputeProbe", "SetFloat", {wrapper, &value});
    CallStatic("ComputeProbe", "SetInt", {wrapper, &bits});
    EXPECT_EQ(staged(0), 0x3FC00000u);
    // Floats past the parameter stay out of its neighbour; an empty array
    // sets nothing.
    CallStatic("ComputeProbe", "SetFloats", {wrapper});
    // The expected words are the bits of 1.0, 2.0 and 5.0. _Scale takes only the first float of
    // the array, and _Offset must keep its own values from its first float at byte 16 to its last
    // at byte 28.
    EXPECT_EQ(staged(0), 0x3F800000u) << "one float of the five fits _Scale";
    EXPECT_EQ(staged(16), 0x40000000u) << "_Offset holds the vector";
    EXPECT_EQ(staged(28), 0x40A00000u);
}

TEST_F(ComputeBindings, ShaderAndBufferCallsRefuseWhatTheyCannotDo)
{
    LogCapture log;
    // Fresh from NewAsset, this shader has no kernels, so finding one fails and index 0 is already
    // invalid. The group sizes are then answered as 0 0 0.
    ComputeShader* shader = NewAsset<ComputeShader>(ComputeShader::GetTypeStatic());
    const std::string g = kGetRef;
    EXPECT_EQ(Text(CallStatic("ComputeProbe", "Shader", {Scripting::ScriptingWrapperFor(shader)})),
              "OrvexException: FindKernel failed|False|OrvexException: Invalid kernel index passed. 0 0 0|"
              "OrvexException: SetTexture failed|NullReferenceException: |" +
                  g + "|" + g + "|done|done");
    EXPECT_EQ(Text(CallStatic("ComputeProbe", "Released")),
              "True|" + g + "|" + g + "|NullReferenceException: (null)|done");
}
