// The Input, sensor, Cursor and Display script classes over the frame's input
// state, the screen manager and the display list: the calls the core groups
// register, reached through the engine assembly's own members.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineAssemblyCalls.h"
#include "Platform/Windows/Cursors.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/MonoTestDomain.h"

namespace
{
class InputBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_NE(EngineAssemblyCalls::EngineImage(), nullptr);
        // Produced through the object system and registered there, so TearDown hands it back
        // through DestroyAndFreeObject and not delete.
        m_Input = static_cast<InputManager*>(
            Object::Produce(&InputManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Input->Reset();
        // The script calls look the manager up in this slot, so it is filled after Reset has put
        // the state in order.
        SetManagerInContext(kInputManagerSlot, m_Input);
    }
    void TearDown() override
    {
        // The slot is emptied first, so that it never holds a pointer to the freed manager.
        SetManagerInContext(kInputManagerSlot, nullptr);
        DestroyAndFreeObject(m_Input);
        EngineFixture::TearDown();
    }

    MonoClass* Class(const char* name) { return EngineAssemblyCalls::EngineClass("OrvexEngine", name); }

    // A method of the class by name and argument count, on `target` (null for
    // a static one); the exception's "Type: message" lands in m_Raised.
    MonoObject* Call(const char* className, const char* method, int count, void** arguments = nullptr,
                     MonoObject* target = nullptr)
    {
        // `count` matters just when `arguments` is given; with a null pointer the range is empty
        // and the lookup is for a method without parameters. The vector copies the pointers, not
        // the values behind them.
        const EngineAssemblyCalls::CallResult result = EngineAssemblyCalls::Call(
            Class(className), method, std::vector<void*>(arguments, arguments + (arguments != nullptr ? count : 0)),
            target);
        m_Raised = result.exception;
        return result.value;
    }
    template<class T>
    T Unbox(MonoObject* result)
    {
        // A call that threw gives T{}, so KeyCall answers false both for a key that is up and for
        // a refused code. m_Raised tells the two apart.
        return result != nullptr ? *static_cast<T*>(g_MonoFunctions.mono_object_unbox(result)) : T{};
    }
    bool KeyCall(const char* method, int32_t code)
    {
        // The code is a value type, so its address goes into the list. The same helper serves
        // mouse button indices.
        void* arguments[1] = {&code};
        return Unbox<bool>(Call("Input", method, 1, arguments));
    }
    bool KeyNameCall(const char* method, const char* name)
    {
        // A managed string is a reference, so the object itself is the argument and not the
        // address of a pointer to it.
        void* arguments[1] = {Scripting::NewStringUTF8(name)};
        return Unbox<bool>(Call("Input", method, 1, arguments));
    }
    float AxisCall(const char* name)
    {
        void* arguments[1] = {Scripting::NewStringUTF8(name)};
        return Unbox<float>(Call("Input", "GetAxis", 1, arguments));
    }

    InputManager* m_Input = nullptr;
    std::string m_Raised;
};

TEST_F(InputBindingsTest, KeyCodesButtonsAndNamesAreCheckedBeforeTheBitsAreRead)
{
    struct Case
    {
        const char* method;
        int32_t argument;
        const char* raised;
    };
    // Key codes run from 0 to 569 and mouse buttons from 0 to 6. Each last valid value is paired
    // with the first refused one, and -1 covers the lower end.
    const Case cases[] = {
        {"GetKeyInt", 0, ""},
        {"GetKeyDownInt", 569, ""},
        {"GetKeyInt", 570, "ArgumentException: Invalid KeyCode enum."},
        {"GetKeyUpInt", -1, "ArgumentException: Invalid KeyCode enum."},
        {"GetMouseButton", 6, ""},
        {"GetMouseButton", 7, "ArgumentException: Invalid mouse button index."},
        {"GetMouseButtonUp", -1, "ArgumentException: Invalid mouse button index."},
    };
    for (const Case& c : cases)
    {
        // False in every row, for two reasons: no key is down after Reset, and a refused argument
        // returns no value. The exception text is what separates the rows.
        EXPECT_FALSE(KeyCall(c.method, c.argument)) << c.method << " " << c.argument;
        EXPECT_EQ(m_Raised, c.raised) << c.method << " " << c.argument;
    }
    EXPECT_FALSE(KeyNameCall("GetKeyString", ""));
    EXPECT_EQ(m_Raised, "ArgumentException: Input Key named:  is unknown");
    EXPECT_FALSE(KeyNameCall("GetKeyDownString", "nope"));
    EXPECT_EQ(m_Raised, "ArgumentException: Input Key named: nope is unknown");
}

TEST_F(InputBindingsTest, APressAndReleaseWithinOneFrameAnswersAllThreeForms)
{
    const int32_t space = KeyNameToKeyCode("space");
    // Both edges arrive before InputEndFrame. The key is physically up again afterwards, yet the
    // held form must still answer true for this frame, or a quick tap would be lost.
    m_Input->SetKeyState(space, true);
    m_Input->SetKeyState(space, false);
    EXPECT_TRUE(KeyCall("GetKeyInt", space));
    EXPECT_TRUE(KeyCall("GetKeyDownInt", space));
    EXPECT_TRUE(KeyCall("GetKeyUpInt", space));
    EXPECT_TRUE(KeyNameCall("GetKeyString", "space"));
    EXPECT_TRUE(Unbox<bool>(Call("Input", "get_anyKeyDown", 0)));

    // Mouse button 6 is key code 329.
    m_Input->SetKeyState(kMouseButtonKeyCode + 6, true);
    // The script passes button index 6, which is added to the first mouse key code to reach 329.
    // Button 5 staying false shows that the index is not off by one.
    EXPECT_TRUE(KeyCall("GetMouseButton", 6));
    EXPECT_TRUE(KeyCall("GetMouseButtonDown", 6));
    EXPECT_FALSE(KeyCall("GetMouseButton", 5));

    // Ends the frame, which clears the press edge of the space key. Button 6 was never released,
    // so its held state carries over.
    m_Input->InputEndFrame();
    EXPECT_FALSE(KeyCall("GetKeyDownInt", space));
    EXPECT_TRUE(KeyCall("GetMouseButton", 6)) << "still held in the next frame";
}

TEST_F(InputBindingsTest, AxesOfOneNameGiveTheLargestMagnitudeAndUnknownNamesZero)
{
    // A reference to the manager's own array, so the edits below take effect without being written
    // back.
    dynamic_array<InputAxis>& axes = m_Input->GetAxes();
    axes.clear();
    axes.push_back(InputAxis("Horizontal"));
    axes.push_back(InputAxis("Horizontal"));
    axes[0].value = 0.3f;
    axes[1].value = -0.8f;
    // 0.8 is the larger magnitude, so the second axis wins and keeps its sign. Taking the first
    // match would give 0.3, and adding the two would give -0.5.
    EXPECT_FLOAT_EQ(AxisCall("Horizontal"), -0.8f);
    EXPECT_FLOAT_EQ(AxisCall("Missing"), 0.0f);
    EXPECT_EQ(m_Raised, "") << "an axis that is not set up raises nothing";
    EXPECT_FALSE(KeyNameCall("GetButton", "Missing"));
}

TEST_F(InputBindingsTest, TouchesSensorsAndLocationAnswerAsADesktopWithoutThem)
{
    int32_t index = 0;
    // Storage for the touch record that the call would fill in. With no touches even index 0 is
    // out of bounds, so the call raises instead.
    uint8_t record[68] = {};
    void* touch[2] = {&index, record};
    Call("Input", "INTERNAL_CALL_GetTouch", 2, touch);
    EXPECT_EQ(m_Raised, "ArgumentException: Index out of bounds.");
    // Reuses the same list, but a count of 1 passes on just the index.
    Call("Input", "GetAccelerationEvent", 1, touch);
    EXPECT_EQ(m_Raised, "ArgumentException: Index out of bounds.");
    EXPECT_EQ(Unbox<int32_t>(Call("Input", "get_touchCount", 0)), 0);
    EXPECT_FALSE(Unbox<bool>(Call("Input", "get_touchSupported", 0)));

    MonoObject* location = Call("Input", "get_location", 0);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(Unbox<int32_t>(Call("LocationService", "get_status", 0, nullptr, location)), 0);
    // The notice goes to standard output, so it is captured there. Two queries must print the line
    // twice, which rules out a warning that is shown once and then suppressed.
    testing::internal::CaptureStdout();
    Call("LocationService", "get_lastData", 0, nullptr, location);
    Call("LocationService", "get_lastData", 0, nullptr, location);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string line = "Location service updates are not enabled. Check LocationService.status before "
                             "querying last location.\n";
    EXPECT_EQ(printed, line + line) << "printed on every query";

    MonoObject* gyro = Call("Input", "get_gyro", 0);
    ASSERT_NE(gyro, nullptr);
    MonoObject* attitude = Call("Gyroscope", "get_attitude", 0, nullptr, gyro);
    const float* q = static_cast<const float*>(g_MonoFunctions.mono_object_unbox(attitude));
    // The four floats are x, y, z and w, so the expected attitude is the identity rotation and not
    // an all-zero quaternion.
    EXPECT_EQ(std::vector<float>(q, q + 4), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
}

// The managed key codes are the engine's: every one names a key.
TEST_F(InputBindingsTest, EveryManagedKeyCodeIsANamedEngineKeyCode)
{
    MonoClass* keyCode = Class("KeyCode");
    ASSERT_NE(keyCode, nullptr);
    // Static field values are read through the class's vtable in the current domain.
    MonoVTable* table = g_MonoFunctions.mono_class_vtable(g_MonoFunctions.mono_domain_get(), keyCode);
    // Mono keeps its place in this pointer. It must start as null, and the loop ends when no field
    // is left.
    void* iterator = nullptr;
    int values = 0;
    while (MonoClassField* field = g_MonoFunctions.mono_class_get_fields(keyCode, &iterator))
    {
        // Static (0x10) and literal (0x40) together mark the enum's constants. The instance field
        // that holds an enum's value has neither flag and is skipped.
        const uint32_t kStaticLiteral = 0x10 | 0x40;
        if ((g_MonoFunctions.mono_field_get_flags(field) & kStaticLiteral) != kStaticLiteral)
            continue;
        // Starts out of range, so a value that was never written fails the ASSERT_GE below.
        int32_t code = -1;
        g_MonoFunctions.mono_field_static_get_value(table, field, &code);
        const std::string name = g_MonoFunctions.mono_field_get_name(field);
        ASSERT_GE(code, 0) << name;
        ASSERT_LT(code, kKeyCodeCount) << name;
        // Code 0 is a valid member but is exempt from having a name.
        if (code != 0)
        {
            EXPECT_FALSE(KeyCodeToName(code).empty()) << name << " = " << code;
        }
        ++values;
    }
    // Guards against the loop passing without having looked at anything, for example if the flag
    // filter matched no field.
    EXPECT_GT(values, 300);
    struct Pair
    {
        const char* managed;
        const char* engine;
    };
    // A few whose managed name says which key it is.
    for (const Pair& pair : {Pair{"Space", "space"}, Pair{"A", "a"}, Pair{"Alpha0", "0"}, Pair{"Keypad3", "[3]"},
                             Pair{"F12", "f12"}, Pair{"Mouse6", "mouse 6"}, Pair{"LeftShift", "left shift"},
                             Pair{"JoystickButton19", "joystick button 19"},
                             Pair{"Joystick11Button19", "joystick 11 button 19"}})
    {
        MonoClassField* field = g_MonoFunctions.mono_class_get_field_from_name(keyCode, pair.managed);
        ASSERT_NE(field, nullptr) << pair.managed;
        int32_t code = -1;
        g_MonoFunctions.mono_field_static_get_value(table, field, &code);
        // Having some name is not enough to show that the codes agree, so these pairs tie a
        // managed constant to the exact key the engine gives for its number.
        EXPECT_EQ(KeyCodeToName(code), CoreString(pair.engine)) << pair.managed;
    }
}

TEST_F(InputBindingsTest, SetCursorDrawsTheTexturesSoftwareCursorAndNullRestoresTheDefault)
{
    // This fixture's SetUp does not initialize scripting, and the texture's wrapper is created
    // through it, so the test does so itself and cleans up at its end.
    ASSERT_TRUE(InitializeScripting(EngineAssemblyCalls::EngineImage()));
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(texture);
    ASSERT_NE(wrapper, nullptr);
    float hotspot[2] = {3.0f, 5.0f};
    int32_t software = 1;
    // The wrapper is an object and goes in directly; the hotspot, two floats, and the mode are
    // value types and go in by address.
    void* arguments[3] = {wrapper, hotspot, &software};
    Call("Cursor", "SetCursor", 3, arguments);
    EXPECT_EQ(m_Raised, "");
    EXPECT_EQ(GetActiveCursorTextureID(), texture->GetInstanceID());
    float x = 0.0f;
    float y = 0.0f;
    GetActiveCursorHotSpot(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 5.0f);
    // Just the texture changes; the hotspot and mode of the first call are passed again.
    arguments[0] = nullptr;
    Call("Cursor", "SetCursor", 3, arguments);
    EXPECT_EQ(m_Raised, "");
    EXPECT_EQ(GetActiveCursorTextureID(), 0) << "the default cursor draws no texture";
    // The cursors are cleaned up while the texture still exists, and scripting goes last, after
    // the object it made a wrapper for.
    CleanupCursors();
    DestroyAndFreeObject(texture);
    CleanupScripting();
}

TEST_F(InputBindingsTest, CursorStateIsTheScreenManagersAndDisplaysKeepUnknownIndicesOut)
{
    ScreenManagerWin* screen = CreateScreenManager();
    ASSERT_NE(screen, nullptr);
    int32_t locked = 1;
    void* lock[1] = {&locked};
    Call("Cursor", "set_lockState", 1, lock);
    EXPECT_EQ(screen->GetCursorLockMode(), 1);
    EXPECT_EQ(Unbox<int32_t>(Call("Cursor", "get_lockState", 0)), 1);
    // Puts the lock back to 0 while the manager still exists, since it is destroyed right after.
    int32_t none = 0;
    lock[0] = &none;
    Call("Cursor", "set_lockState", 1, lock);
    DestroyScreenManager();

    // No display has index 9. The two sizes start at recognizable values and are shared by both
    // calls, so a write by either one would show in the checks below.
    int32_t display = 9;
    int32_t width = 123;
    int32_t height = 456;
    void* extent[3] = {&display, &width, &height};
    Call("Display", "GetSystemExtImpl", 3, extent);
    Call("Display", "GetRenderingExtImpl", 3, extent);
    EXPECT_EQ(width, 123);
    EXPECT_EQ(height, 456);
    // Index 0 is the known counterpart of the refused 9, and it must be reported as active.
    display = 0;
    void* active[1] = {&display};
    EXPECT_TRUE(Unbox<bool>(Call("Display", "GetActiveImp", 1, active)));
}
} // namespace
