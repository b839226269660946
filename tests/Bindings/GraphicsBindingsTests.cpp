// GL, Graphics, GeometryUtility, Screen and RenderBufferHelper through the
// engine assembly's managed members, on a device that records what reaches
// it: the GL.Begin mode table (a refused mode never reaches the device),
// texture coordinates and clear flags, the projection conversion on the
// real device, the random-write index checks in their order, the screen
// manager's answers and the render buffers' action bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineAssemblyCalls.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// One device operation as text, in call order.
class RecordingDevice : public NullGfxDevice
{
public:
    // The topology arrives already translated from the script mode, and the second number is the
    // channel value the binding passes on. An accepted GL.Begin in these tests always carries -1
    // there.
    void ImmediateBegin(int32_t topology, int32_t channels) override
    {
        Note("begin " + std::to_string(topology) + " " + std::to_string(channels));
    }
    void ImmediateEnd() override { Note("end"); }
    void ImmediateTexCoordAll(float x, float y, float z) override { Note("all " + Floats(x, y, z)); }
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override
    {
        Note("unit " + std::to_string(unit) + " " + Floats(x, y, z));
    }
    // The colour and depth values are dropped, so an expected string can pin down just the flags
    // and the stencil value.
    void Clear(uint32_t flags, const float[4], float, uint32_t stencil) override
    {
        Note("clear " + std::to_string(flags) + " " + std::to_string(stencil));
    }
    void SetRandomWriteTargetTexture(int32_t index, TextureID id) override
    {
        Note("rw texture " + std::to_string(index) + " " + std::to_string(id));
    }
    // The buffer's id stays out of the text, so expectations do not depend on which id the device
    // gave the buffer. The texture form does record its id, which reads 0 for a null target.
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID) override
    {
        Note("rw buffer " + std::to_string(index));
    }
    void SetComputeBufferCounterValue(ComputeBufferID, uint32_t value) override
    {
        Note("counter " + std::to_string(value));
    }
    // This override is const, which is why Note is const and m_Notes mutable. Writing 42 into
    // element 0 marks the matrix, so a test can tell the converted copy from the matrix it passed
    // in.
    void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool nativeDepthRange, bool invert) const override
    {
        Note(std::string("projection ") + (nativeDepthRange ? "native" : "-") + (invert ? " invert" : ""));
        matrix[0] = 42.0f;
    }

    // Joins the notes with commas and forgets them, so each comparison covers just the calls since
    // the previous drain. "counter 0" followed by "rw buffer 1" comes out as "counter 0,rw buffer
    // 1", and an empty string means that nothing recorded reached this device.
    std::string Drain()
    {
        std::string out;
        for (const std::string& entry : m_Notes)
            out += (out.empty() ? "" : ",") + entry;
        m_Notes.clear();
        return out;
    }

private:
    static std::string Floats(float x, float y, float z)
    {
        // %g drops trailing zeros, so 0.5f prints as "0.5" and 0.0f as "0". At its default
        // precision three such numbers with two spaces stay well within 64 bytes.
        char text[64];
        std::snprintf(text, sizeof(text), "%g %g %g", x, y, z);
        return text;
    }
    void Note(const std::string& text) const { m_Notes.push_back(text); }
    mutable std::vector<std::string> m_Notes;
};

class GraphicsBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_NE(EngineAssemblyCalls::EngineImage(), nullptr);
        // The engine's own exceptions and classes come from its image.
        ASSERT_TRUE(InitializeScripting(EngineAssemblyCalls::EngineImage()));
        // The caps are one shared object that tests edit in place through GetGraphicsCaps(), so a
        // full copy is taken before a test can touch them.
        m_SavedCaps = GetGraphicsCaps();
        m_Previous = GetGfxDevicePointer();
        m_PreviousMain = GetMainGfxDevice();
        // Just the current thread's device is replaced for every test. The main and the real
        // device are separate slots, which a test that needs them sets for itself.
        SetGfxDeviceForCurrentThread(&m_Device);
    }
    void TearDown() override
    {
        // The projection test points this slot at a device local to its body, which is gone by the
        // time TearDown runs, so the slot is emptied and not left holding that pointer.
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(m_PreviousMain);
        // m_Device is a member of the fixture and dies with it, so the earlier device has to be
        // back in place before the object goes away.
        SetGfxDeviceForCurrentThread(m_Previous);
        GetGraphicsCaps() = m_SavedCaps;
        // Undone in the reverse order of SetUp: scripting was initialized after the base fixture
        // and is cleaned up before it.
        CleanupScripting();
        EngineFixture::TearDown();
    }

    // The managed member's result; its exception as "Type: message" in
    // m_Raised (empty when none).
    MonoObject* Call(const char* className, const char* method, std::vector<void*> arguments = {})
    {
        // The method is looked up by name and by the number of entries in `arguments`, so a
        // missing or extra pointer finds another overload or none. Value types go in as the
        // address of the value, managed objects as the object pointer itself. No target is passed,
        // so this reaches static members.
        const EngineAssemblyCalls::CallResult result =
            EngineAssemblyCalls::Call(EngineAssemblyCalls::EngineClass("OrvexEngine", className), method, arguments);
        // Overwritten by each call, so it has to be checked before the next one.
        m_Raised = result.exception;
        return result.value;
    }
    template<class T>
    static T Unbox(MonoObject* boxed)
    {
        // A call that threw has no value and reads as T{}, so a zero or false answer alone does
        // not show that the call succeeded. The cast copies raw bytes, hence T must have the
        // layout of the boxed managed value.
        return boxed != nullptr ? *static_cast<T*>(g_MonoFunctions.mono_object_unbox(boxed)) : T{};
    }

    RecordingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    GfxDevice* m_PreviousMain = nullptr;
    GraphicsCaps m_SavedCaps;
    std::string m_Raised;
};
} // namespace

TEST_F(GraphicsBindingsTest, BeginMapsTheScriptModesAndRefusesTheOthersBeforeTheDevice)
{
    struct Case
    {
        int32_t mode;
        const char* device;
    };
    const char* const refused = "OrvexException: Invalid mode for GL.Begin";
    // Modes 1, 2, 4, 5 and 7 map to topologies 3, 4, 0, 1 and 2. The refused ones cover the gaps
    // at 3 and 6 as well as the values just outside the range, 0 and 8, and a negative one.
    for (const Case& c : {Case{1, "begin 3 -1"}, Case{2, "begin 4 -1"}, Case{4, "begin 0 -1"}, Case{5, "begin 1 -1"},
                          Case{7, "begin 2 -1"}, Case{0, ""}, Case{3, ""}, Case{6, ""}, Case{8, ""}, Case{-1, ""}})
    {
        // The invoke takes the address of a mutable value, and the case is const, so the mode is
        // copied first.
        int32_t mode = c.mode;
        Call("GL", "Begin", {&mode});
        // An empty device text doubles as the mark of a refused mode: mode 3 must raise and leave
        // the recording empty, while mode 4 must raise nothing and record "begin 0 -1".
        EXPECT_EQ(m_Raised, c.device[0] == '\0' ? refused : "") << c.mode;
        EXPECT_EQ(m_Device.Drain(), c.device) << c.mode;
    }
    Call("GL", "End");
    EXPECT_EQ(m_Device.Drain(), "end");
}

TEST_F(GraphicsBindingsTest, TextureCoordinatesAndClearFlagsReachTheDevice)
{
    float x = 0.5f, y = 0.25f, z = 0.75f;
    int32_t unit = 2;
    Call("GL", "TexCoord2", {&x, &y});
    Call("GL", "TexCoord3", {&x, &y, &z});
    Call("GL", "MultiTexCoord2", {&unit, &x, &y});
    Call("GL", "MultiTexCoord3", {&unit, &x, &y, &z});
    // One drain after four calls checks their order too. The two-component forms reach the device
    // with z filled in as 0, and the Multi forms carry their unit in front.
    EXPECT_EQ(m_Device.Drain(), "all 0.5 0.25 0,all 0.5 0.25 0.75,unit 2 0.5 0.25 0,unit 2 0.5 0.25 0.75");

    GetGraphicsCaps().clearHonorsPartialViewport = true;
    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    struct Case
    {
        bool depth, colour;
        const char* device;
    };
    // Colour contributes flag 1 and depth contributes 6, so both together give 7. With neither the
    // clear is still forwarded, with flags 0, and the stencil value is 0 in all four cases.
    for (const Case& c : {Case{true, false, "clear 6 0"}, Case{false, true, "clear 1 0"}, Case{true, true, "clear 7 0"},
                          Case{false, false, "clear 0 0"}})
    {
        bool depth = c.depth, colour = c.colour;
        // The colour is a value type of four floats, so the address of the array serves as its
        // argument. The cast is there because the argument list holds non-const pointers.
        Call("GL", "Clear", {&depth, &colour, const_cast<float*>(color)});
        EXPECT_EQ(m_Device.Drain(), c.device) << c.depth << c.colour;
    }
}

TEST_F(GraphicsBindingsTest, GPUProjectionIsTheRealDevicesAndFlipsOnlyTextureTargetsOfNonNativeDevices)
{
    RecordingDevice real;
    // Two recorders are in play: this one as the real device, and m_Device, still the current
    // thread's. Whichever holds the note is the one the binding asked.
    SetRealGfxDevice(&real);
    struct Case
    {
        bool native, texture;
        const char* device;
    };
    // Inversion needs both a non-native depth range and a texture target. With the native range
    // the texture argument makes no difference, so the last two cases expect the same text.
    for (const Case& c : {Case{false, true, "projection - invert"}, Case{false, false, "projection -"},
                          Case{true, true, "projection native"}, Case{true, false, "projection native"}})
    {
        GetGraphicsCaps().usesNativeDepthRange = c.native;
        Matrix4x4f identity;
        identity.SetIdentity();
        bool texture = c.texture;
        // The recorder overwrites element 0 of the matrix it is handed. Getting 42 back while the
        // argument keeps its 1 shows that the conversion worked on a copy.
        const Matrix4x4f result = Unbox<Matrix4x4f>(Call("GL", "GetGPUProjectionMatrix", {&identity, &texture}));
        EXPECT_EQ(real.Drain(), c.device) << c.native << c.texture;
        EXPECT_EQ(result[0], 42.0f) << "the converted copy comes back";
        EXPECT_EQ(identity[0], 1.0f) << "the argument stays";
    }
    // m_Device is not drained inside the loop, so this one check covers all four cases.
    EXPECT_EQ(m_Device.Drain(), "") << "not the current (recording) device";
}

TEST_F(GraphicsBindingsTest, RandomWriteIndicesAreCheckedBeforeTheTarget)
{
    // With four targets the valid indices are 0 to 3, and the cases below sit on both sides of
    // each end.
    GetGraphicsCaps().maxRandomWriteTargets = 4;
    struct Case
    {
        const char* method;
        int32_t index;
        const char* raised;
        const char* device;
    };
    // Each target here is null, which brings out the order of the checks. Buffer index 4 raises
    // the index exception although the buffer is null as well; the null buffer is reported just
    // for the valid index 0. A null texture is accepted and reaches the device as id 0.
    const Case cases[] = {
        {"Internal_SetRandomWriteTargetRT", -1, "IndexOutOfRangeException: index must be positive", ""},
        {"Internal_SetRandomWriteTargetRT", 4,
         "IndexOutOfRangeException: index (4) must be less than the number of random write targets (4)", ""},
        {"Internal_SetRandomWriteTargetRT", 3, "", "rw texture 3 0"},
        {"Internal_SetRandomWriteTargetBuffer", -1, "IndexOutOfRangeException: index must be positive", ""},
        {"Internal_SetRandomWriteTargetBuffer", 4,
         "IndexOutOfRangeException: index (4) must be less than the number of random write targets (4)", ""},
        {"Internal_SetRandomWriteTargetBuffer", 0, "NullReferenceException: GetRef", ""},
    };
    for (const Case& c : cases)
    {
        int32_t index = c.index;
        bool preserve = false;
        // The texture method takes two arguments and the buffer method a third, `preserve`. Lookup
        // goes by count, so the list must have exactly the right length for each.
        std::vector<void*> arguments = {&index, nullptr};
        if (std::string(c.method) == "Internal_SetRandomWriteTargetBuffer")
            arguments.push_back(&preserve);
        Call("Graphics", c.method, arguments);
        EXPECT_EQ(m_Raised, c.raised) << c.method << " " << c.index;
        EXPECT_EQ(m_Device.Drain(), c.device) << c.method << " " << c.index;
    }
}

TEST_F(GraphicsBindingsTest, ABufferTargetsCounterStartsAgainUnlessPreserved)
{
    GetGraphicsCaps().maxRandomWriteTargets = 4;
    SetMainGfxDevice(&m_Device);
    MonoClass* bufferClass = EngineAssemblyCalls::EngineClass("OrvexEngine", "ComputeBuffer");
    // mono_object_new allocates the object without running a constructor, so ".ctor" is invoked on
    // it explicitly. The three arguments select the overload.
    MonoObject* buffer = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), bufferClass);
    int32_t count = 4, stride = 4, counterType = 4;
    const EngineAssemblyCalls::CallResult made =
        EngineAssemblyCalls::Call(bufferClass, ".ctor", {&count, &stride, &counterType}, buffer);
    ASSERT_EQ(made.exception, "");
    // Throws away whatever the construction recorded, so that the loop sees just the calls made by
    // the binding.
    m_Device.Drain();
    int32_t index = 1;
    // Without `preserve` the counter is set to 0 before the buffer is bound, and the joined text
    // fixes that order. With it, the bind is the single call.
    for (bool preserve : {false, true})
    {
        Call("Graphics", "Internal_SetRandomWriteTargetBuffer", {&index, buffer, &preserve});
        EXPECT_EQ(m_Raised, "");
        EXPECT_EQ(m_Device.Drain(), preserve ? "rw buffer 1" : "counter 0,rw buffer 1");
    }
    // Releases the native buffer while m_Device is still the main device, before TearDown puts the
    // previous one back.
    EngineAssemblyCalls::Call(bufferClass, "Release", {}, buffer);
}

TEST_F(GraphicsBindingsTest, GraphicsAnswersAndRefusals)
{
    EXPECT_EQ(Unbox<int32_t>(Call("Graphics", "get_maxDrawMeshInstanceCount")), 1023);

    // Mirrors the managed struct field for field. Unbox copies raw bytes into it, so the order and
    // sizes of the members must stay in step with the managed side.
    struct ManagedRenderBuffer
    {
        int32_t instanceID;
        void* surface;
    };
    const ManagedRenderBuffer active = Unbox<ManagedRenderBuffer>(Call("Graphics", "get_activeColorBuffer"));
    EXPECT_EQ(m_Raised, "");
    EXPECT_EQ(active.instanceID, 0) << "the back buffer";
    EXPECT_EQ(active.surface, m_Device.GetActiveRenderColorSurface(0));

    // A null buffer is reported through the log and not as an exception, so the capture has to be
    // in place before the call.
    LogCapture log;
    int32_t topology = 0, offset = 0;
    Call("Graphics", "DrawProceduralIndirect", {&topology, nullptr, &offset});
    ASSERT_EQ(log.Get().size(), 1u);
    // rfind with position 0 matches at the start of the string or not at all, so this is a prefix
    // test and the rest of the message may vary.
    EXPECT_EQ(log.Get()[0].rfind("Graphics.DrawProceduralIndirect with null buffer", 0), 0u);

    // Fewer than six planes are refused; six are the matrix's frustum.
    MonoClass* planeClass = Scripting::FindEngineClass("Plane");
    Matrix4x4f identity;
    identity.SetIdentity();
    // Five is one short of the minimum. The null array below gets a different exception type, and
    // just its prefix is compared.
    Call("GeometryUtility", "Internal_ExtractPlanes", {Scripting::NewArray(planeClass, 5), &identity});
    EXPECT_EQ(m_Raised, "ArgumentException: planes must hold at least 6 elements");
    Call("GeometryUtility", "Internal_ExtractPlanes", {nullptr, &identity});
    EXPECT_EQ(m_Raised.rfind("ArgumentNullException", 0), 0u) << m_Raised;
    // Seven elements show that a longer array is accepted. The loop below reads the first six.
    MonoArray* planes = Scripting::NewArray(planeClass, 7);
    Call("GeometryUtility", "Internal_ExtractPlanes", {planes, &identity});
    EXPECT_EQ(m_Raised, "");
    // The unit cube: each plane one away from the origin, facing in.
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Under the identity matrix a point is inside when normal · point + d is not negative. Plane 0
    // is x + 1 >= 0, the face at x = -1, and plane 1 is -x + 1 >= 0, the face at x = 1.
    for (int i = 0; i < 6; ++i)
    {
        // The native Plane is laid over the managed element, so its size also serves as the stride
        // through the array.
        const Plane& plane = *reinterpret_cast<const Plane*>(Scripting::GetArrayElementPtr(planes, i, sizeof(Plane)));
        EXPECT_NEAR(plane.normal.x, normals[i].x, 1e-6f) << i;
        EXPECT_NEAR(plane.normal.y, normals[i].y, 1e-6f) << i;
        EXPECT_NEAR(plane.normal.z, normals[i].z, 1e-6f) << i;
        EXPECT_NEAR(plane.d, 1.0f, 1e-6f) << i;
    }
}

TEST_F(GraphicsBindingsTest, ScreenAnswersAreTheScreenManagers)
{
    ScreenManagerWin* screen = CreateScreenManager();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Unbox<int32_t>(Call("Screen", "get_width")), screen->GetWidth());
    EXPECT_EQ(Unbox<int32_t>(Call("Screen", "get_height")), screen->GetHeight());
    EXPECT_EQ(Unbox<float>(Call("Screen", "get_dpi")), screen->GetDPI());
    const ScreenResolution current = Unbox<ScreenResolution>(Call("Screen", "get_currentResolution"));
    EXPECT_EQ(current.width, screen->GetCurrentResolution().width);
    EXPECT_EQ(current.height, screen->GetCurrentResolution().height);
    // The manager's modes in its own order (here not sorted).
    ScreenWindow& window = screen->GetScreenWindow();
    // The list is filled by hand and flagged as already enumerated, so the getter returns these
    // three modes and not those of the machine running the test.
    window.modes.clear();
    for (const auto& size : {std::pair{800, 600}, std::pair{640, 480}, std::pair{1024, 768}})
        window.AddDisplayMode(size.first, size.second);
    window.enumerated = true;
    window.enumeratedMonitor = -1;
    MonoArray* listed = reinterpret_cast<MonoArray*>(Call("Screen", "get_resolutions"));
    // Fatal on purpose: the loop reads three elements without looking at the length again.
    ASSERT_EQ(Scripting::GetArrayLength(listed), 3u);
    std::string order;
    for (uintptr_t i = 0; i < 3; ++i)
    {
        // Elements lie 12 bytes apart in the managed array, and width and height are read from
        // each.
        const ScreenResolution& mode =
            *reinterpret_cast<const ScreenResolution*>(Scripting::GetArrayElementPtr(listed, i, 12));
        order += std::to_string(mode.width) + "x" + std::to_string(mode.height) + " ";
    }
    EXPECT_EQ(order, "800x600 640x480 1024x768 ");

    // Setting the current state requests nothing; a change is requested.
    screen->GetScreenWindow().fullscreen = true;
    bool value = true;
    Call("Screen", "set_fullScreen", {&value});
    // -1 means that no request is pending, 0 asks for windowed and 1 for fullscreen.
    EXPECT_EQ(screen->GetRequestedFullScreen(), -1);
    value = false;
    Call("Screen", "set_fullScreen", {&value});
    EXPECT_EQ(screen->GetRequestedFullScreen(), 0);
    value = true;
    Call("Screen", "set_fullScreen", {&value});
    EXPECT_EQ(screen->GetRequestedFullScreen(), 1) << "differs from the pending windowed request";

    struct Bit
    {
        const char* name;
        int32_t bit;
    };
    // Each setting owns one bit. Comparing the whole mask with that bit also shows that no other
    // bit was touched, and switching it off again returns the mask to 0 for the next case.
    for (const Bit& b : {Bit{"autorotateToPortrait", 1}, Bit{"autorotateToPortraitUpsideDown", 2},
                         Bit{"autorotateToLandscapeLeft", 4}, Bit{"autorotateToLandscapeRight", 8}})
    {
        bool on = true;
        // The concatenated name is a temporary that lives until the end of the full expression,
        // long enough for the lookup and the call.
        Call("Screen", ("set_" + std::string(b.name)).c_str(), {&on});
        EXPECT_EQ(screen->GetAutorotation(), b.bit) << b.name;
        EXPECT_TRUE(Unbox<bool>(Call("Screen", ("get_" + std::string(b.name)).c_str()))) << b.name;
        on = false;
        Call("Screen", ("set_" + std::string(b.name)).c_str(), {&on});
        EXPECT_EQ(screen->GetAutorotation(), 0) << b.name;
    }
    int32_t timeout = -2;
    Call("Screen", "set_sleepTimeout", {&timeout});
    EXPECT_EQ(screen->GetSleepTimeout(), -2);
    EXPECT_EQ(Unbox<int32_t>(Call("Screen", "get_sleepTimeout")), -2);
    // `screen` and `window` are dead from here on. The calls that follow check that the bindings
    // cope with having no manager: the getter answers 0 and the setter raises nothing.
    DestroyScreenManager();

    EXPECT_EQ(Unbox<int32_t>(Call("Screen", "get_width")), 0) << "no manager";
    value = true;
    Call("Screen", "set_fullScreen", {&value});
    EXPECT_EQ(m_Raised, "");
}

TEST_F(GraphicsBindingsTest, RenderBufferActionsAreTheSurfacesBytes)
{
    RenderSurfaceBase surface = {};
    // The managed parameter is a pointer-sized value, so the calls below pass the address of
    // `handle` and not the surface's own address.
    void* handle = &surface;
    int32_t action = 2;
    Call("RenderBufferHelper", "SetLoadAction", {&handle, &action});
    action = 1;
    Call("RenderBufferHelper", "SetStoreAction", {&handle, &action});
    // The two actions were given different values, so a mix-up of the two bytes would show.
    EXPECT_EQ(surface.loadAction, 2);
    EXPECT_EQ(surface.storeAction, 1);
    EXPECT_EQ(Unbox<int32_t>(Call("RenderBufferHelper", "GetLoadAction", {&handle})), 2);
    EXPECT_EQ(Unbox<int32_t>(Call("RenderBufferHelper", "GetStoreAction", {&handle})), 1);
    // A null surface reads as action 0, and storing to it is ignored without an exception.
    void* none = nullptr;
    EXPECT_EQ(Unbox<int32_t>(Call("RenderBufferHelper", "GetLoadAction", {&none})), 0);
    Call("RenderBufferHelper", "SetStoreAction", {&none, &action});
    EXPECT_EQ(m_Raised, "");
}

TEST_F(GraphicsBindingsTest, HostileArgumentsAreRefusedOrHarmless)
{
    GetGraphicsCaps().maxRandomWriteTargets = 4;
    const float nan = std::nanf("");
    const float huge = 1e30f;
    int32_t negative = -7, largest = 0x7FFFFFFF;
    float nanX = nan, hugeY = huge;
    Rectf nanRect(nan, nan, huge, -huge);
    Matrix4x4f nanMatrix;
    for (int i = 0; i < 16; ++i)
        nanMatrix[i] = nan;
    bool yes = true;
    void* noSurface = nullptr;
    // The argument lists hold addresses of the locals above, so those must outlive the table, and
    // several cases share the same variable.
    struct Case
    {
        const char* className;
        const char* method;
        std::vector<void*> arguments;
        const char* raised;
    };
    // An empty `raised` means that the call must take the odd values without an exception. Index
    // 2147483647 fails the upper bound of 4, and -7 fails the sign check.
    const Case cases[] = {
        {"GL", "MultiTexCoord2", {&negative, &nanX, &hugeY}, ""},
        {"GL", "MultiTexCoord2", {&largest, &nanX, &hugeY}, ""},
        {"GL", "Viewport", {&nanRect}, ""},
        {"GL", "LoadPixelMatrixArgs", {&nanX, &nanX, &hugeY, &hugeY}, ""},
        {"GL", "LoadProjectionMatrix", {&nanMatrix}, ""},
        {"GL", "GetGPUProjectionMatrix", {&nanMatrix, &yes}, ""},
        {"GL", "Begin", {&largest}, "OrvexException: Invalid mode for GL.Begin"},
        {"Graphics",
         "Internal_SetRandomWriteTargetRT",
         {&largest, nullptr},
         "IndexOutOfRangeException: index (2147483647) must be less than the number of random write targets (4)"},
        {"Graphics",
         "Internal_SetRandomWriteTargetRT",
         {&negative, nullptr},
         "IndexOutOfRangeException: index must be positive"},
        {"Graphics",
         "Internal_SetMRTSimple",
         {nullptr, &noSurface, &negative, &largest, &negative},
         "ArgumentException: Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"GeometryUtility",
         "Internal_ExtractPlanes",
         {Scripting::NewArray(Scripting::FindEngineClass("Plane"), 0), &nanMatrix},
         "ArgumentException: planes must hold at least 6 elements"},
        {"Screen", "SetResolution", {&negative, &largest, &yes, &negative}, ""},
        {"Screen", "set_sleepTimeout", {&largest}, ""},
        {"RenderBufferHelper", "GetNativeRenderBufferPtr", {&noSurface}, ""},
    };
    for (const Case& c : cases)
    {
        // The recording is not compared here: the test asks for the right exception, or none, and
        // for the call to return.
        Call(c.className, c.method, c.arguments);
        EXPECT_EQ(m_Raised, c.raised) << c.className << "." << c.method;
    }
}
