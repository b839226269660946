// The internal calls of OrvexEngine.Input and the sensor classes beside it
// (Gyroscope, LocationService, Compass: the input core group). The frame's
// input state is the input manager's (Runtime/PlayerLoop/InputManager.h),
// touches and joystick names the window input's (Platform/Windows/
// WinInput.h); a desktop player has no sensors, so those answer fixed
// values (SystemInfo's four sensor queries share the constant false of this
// table). Argument checks raise ArgumentException and return at once.
//
// Threading: main thread; the input state changes only between frames.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/JoystickNames.h"
#include "Runtime/PlayerLoop/TouchTracker.h"

namespace
{
static_assert(sizeof(Touch) == 68, "the managed Touch is 68 bytes");

// The managed LocationInfo: latitude, longitude, altitude, horizontal and
// vertical accuracy, then the time stamp (a double).
struct LocationInfo
{
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
    uint32_t padding;
    double timestamp;
};
static_assert(sizeof(LocationInfo) == 32, "the managed LocationInfo is 32 bytes");

// The managed AccelerationEvent: the acceleration and its time step.
struct AccelerationEvent
{
    Vector3f acceleration;
    float deltaTime;
};

// The input manager of the loaded game; every query answers "nothing" before
// one exists (a script that runs in a test without managers).
const InputManager* Input()
{
    return GetInputManager();
}

// Key codes 1..569 read their bit; 0 is no key; anything else raises.
bool ValidKeyCode(int32_t code, bool& isNone)
{
    isNone = code == 0;
    if (code >= 0 && code < kKeyCodeCount)
        return true;
    Scripting::RaiseArgumentException("Invalid KeyCode enum.");
    return false;
}

template<bool (InputManager::*Query)(int32_t) const>
bool KeyQuery(int32_t code)
{
    bool isNone = false;
    if (!ValidKeyCode(code, isNone) || isNone)
        return false;
    const InputManager* input = Input();
    return input != nullptr && (input->*Query)(code);
}

// The key code of a key name, 0 (raised) for an empty or unknown name.
int32_t KeyCodeOfName(MonoString* name)
{
    const Bindings::StringArgument text(name);
    const int32_t code = text.Get().empty() ? 0 : KeyNameToKeyCode(text.c_str());
    if (code == 0)
        Scripting::RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
    return code;
}

template<bool (InputManager::*Query)(int32_t) const>
bool KeyNameQuery(MonoString* name)
{
    const int32_t code = KeyCodeOfName(name);
    if (code == 0)
        return false;
    const InputManager* input = Input();
    return input != nullptr && (input->*Query)(code);
}

template<bool (InputManager::*Query)(int32_t) const>
bool MouseButtonQuery(int32_t button)
{
    if (button < 0 || button > 6)
    {
        Scripting::RaiseArgumentException("Invalid mouse button index.");
        return false;
    }
    const InputManager* input = Input();
    return input != nullptr && (input->*Query)(kMouseButtonKeyCode + button);
}

template<float (InputManager::*Query)(const CoreString&) const>
float AxisQuery(MonoString* name)
{
    const Bindings::StringArgument text(name);
    const InputManager* input = Input();
    return input != nullptr ? (input->*Query)(text.Get()) : 0.0f;
}

template<bool (InputManager::*Query)(const CoreString&) const>
bool ButtonQuery(MonoString* name)
{
    const Bindings::StringArgument text(name);
    const InputManager* input = Input();
    return input != nullptr && (input->*Query)(text.Get());
}

bool GetAnyKey()
{
    const InputManager* input = Input();
    return input != nullptr && input->AnyKey();
}

bool GetAnyKeyDown()
{
    const InputManager* input = Input();
    return input != nullptr && input->AnyKeyDown();
}

void ResetInputAxes()
{
    ResetInputState();
}

void GetMousePosition(Vector3f* out)
{
    const InputManager* input = Input();
    Bindings::WriteStruct(input != nullptr ? Vector3f(input->GetMouseX(), input->GetMouseY(), 0.0f) : Vector3f(),
                          out);
}

// The scroll delta lives in the mouse delta's third and fourth entries.
void GetMouseScrollDelta(Vector2f* out)
{
    const InputManager* input = Input();
    Bindings::WriteStruct(input != nullptr ? Vector2f(input->GetMouseDelta(2), input->GetMouseDelta(3)) : Vector2f(),
                          out);
}

bool GetMousePresent()
{
    return IsInputInitialized();
}

InputManager* MutableInput()
{
    return GetInputManager();
}

bool GetSimulateMouseWithTouches()
{
    const InputManager* input = Input();
    return input != nullptr && input->GetSimulateMouseWithTouches();
}

void SetSimulateMouseWithTouches(bool on)
{
    if (InputManager* input = MutableInput())
        input->SetSimulateMouseWithTouches(on);
}

bool GetEatKeyPressOnTextFieldFocus()
{
    const InputManager* input = Input();
    return input != nullptr && input->GetEatKeyPressOnTextFieldFocus();
}

void SetEatKeyPressOnTextFieldFocus(bool on)
{
    if (InputManager* input = MutableInput())
        input->SetEatKeyPressOnTextFieldFocus(on);
}

MonoString* GetInputString()
{
    const InputManager* input = Input();
    return Bindings::NewString(input != nullptr ? input->GetInputString() : CoreString());
}

MonoString* GetCompositionString()
{
    const InputManager* input = Input();
    return Bindings::NewString(input != nullptr ? input->GetCompositionString() : CoreString());
}

int32_t GetIMECompositionMode()
{
    const InputManager* input = Input();
    return input != nullptr ? input->GetIMECompositionMode() : 0;
}

void SetIMECompositionMode(int32_t mode)
{
    if (InputManager* input = MutableInput())
        input->SetIMECompositionMode(mode);
}

bool GetIMEIsSelected()
{
    const InputManager* input = Input();
    return input != nullptr && input->GetIMESelected();
}

void GetCompositionCursorPos(Vector2f* out)
{
    const InputManager* input = Input();
    Bindings::WriteStruct(input != nullptr ? Vector2f(input->GetCompositionCursorX(), input->GetCompositionCursorY())
                                           : Vector2f(),
                          out);
}

void SetCompositionCursorPos(const Vector2f* position)
{
    const Vector2f value = Bindings::ReadStruct(position);
    if (InputManager* input = MutableInput())
        input->SetCompositionCursorPos(value.x, value.y);
}

int32_t GetTouchCountCall()
{
    return GetTouchCount();
}

void GetTouchCall(int32_t index, Touch* out)
{
    if (index < 0 || index >= GetTouchCount())
    {
        Scripting::RaiseArgumentException("Index out of bounds.");
        return;
    }
    Touch touch;
    if (!GetTouch(index, touch))
    {
        Scripting::RaiseOrvexException("Internal error.");
        return;
    }
    Bindings::WriteStruct(touch, out);
}

// No digitizer metric on this platform: no touch screen is reported.
bool GetTouchSupported()
{
    return false;
}

bool GetMultiTouchEnabled()
{
    return IsMultiTouchEnabled();
}

void SetMultiTouchEnabled(bool enabled)
{
    ::SetMultiTouchEnabled(enabled);
}

MonoArray* GetJoystickNamesCall()
{
    dynamic_array<CoreString> names;
    GetJoystickNames(names);
    GetRegisteredJoystickNames(names);
    return Bindings::NewStringArray(names);
}

// The fixed answers of a player without sensors.
void ZeroVector3(Vector3f* out)
{
    Bindings::WriteStruct(Vector3f(0.0f, 0.0f, 0.0f), out);
}

int32_t ZeroInt()
{
    return 0;
}

bool AlwaysFalse()
{
    return false;
}

bool AlwaysTrue()
{
    return true;
}

void IgnoreBool(bool)
{
}

void GetAccelerationEvent(int32_t, AccelerationEvent*)
{
    // No acceleration events are ever recorded.
    Scripting::RaiseArgumentException("Index out of bounds.");
}

void GyroVector(int32_t, Vector3f* out)
{
    ZeroVector3(out);
}

void GyroAttitude(int32_t, Quaternionf* out)
{
    Bindings::WriteStruct(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), out);
}

bool GyroGetEnabled(int32_t)
{
    return false;
}

void GyroSetEnabled(int32_t, bool)
{
}

float GyroGetUpdateInterval(int32_t)
{
    return 0.0f;
}

void GyroSetUpdateInterval(int32_t, float)
{
}

// The compass and location service are instance classes: their calls that
// read an argument take the managed object first.

// The compass record: zeros, filled once.
struct CompassRecord
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    float headingAccuracy = 0.0f;
    Vector3f rawVector = Vector3f(0.0f, 0.0f, 0.0f);
    double timestamp = 0.0;
};

const CompassRecord& Compass()
{
    static const CompassRecord record;
    return record;
}

float CompassMagneticHeading()
{
    return Compass().magneticHeading;
}

float CompassTrueHeading()
{
    return Compass().trueHeading;
}

float CompassHeadingAccuracy()
{
    return Compass().headingAccuracy;
}

void CompassRawVector(MonoObject*, Vector3f* out)
{
    Bindings::WriteStruct(Compass().rawVector, out);
}

double CompassTimestamp()
{
    return Compass().timestamp;
}

int32_t LocationStatus()
{
    return 0;
}

void LocationStart(float, float)
{
}

void LocationStop()
{
}

// The location service never runs here (its status is never 2, running).
void LocationLastData(MonoObject*, LocationInfo* out)
{
    if (LocationStatus() != 2)
        ConsolePrintf("Location service updates are not enabled. Check LocationService.status before querying "
                      "last location.\n");
    Bindings::WriteStruct(LocationInfo{}, out);
}

// The four classes' calls, in the group's class order.
const char* const kInputCallNames[] = {
    "OrvexEngine.Gyroscope::INTERNAL_CALL_rotationRate_Internal",
    "OrvexEngine.Gyroscope::INTERNAL_CALL_rotationRateUnbiased_Internal",
    "OrvexEngine.Gyroscope::INTERNAL_CALL_gravity_Internal",
    "OrvexEngine.Gyroscope::INTERNAL_CALL_userAcceleration_Internal",
    "OrvexEngine.Gyroscope::INTERNAL_CALL_attitude_Internal",
    "OrvexEngine.Gyroscope::getEnabled_Internal",
    "OrvexEngine.Gyroscope::setEnabled_Internal",
    "OrvexEngine.Gyroscope::getUpdateInterval_Internal",
    "OrvexEngine.Gyroscope::setUpdateInterval_Internal",
    "OrvexEngine.LocationService::get_isEnabledByUser",
    "OrvexEngine.LocationService::get_status",
    "OrvexEngine.LocationService::get_lastData",
    "OrvexEngine.LocationService::Start",
    "OrvexEngine.LocationService::Stop",
    "OrvexEngine.Compass::get_magneticHeading",
    "OrvexEngine.Compass::get_trueHeading",
    "OrvexEngine.Compass::get_headingAccuracy",
    "OrvexEngine.Compass::INTERNAL_get_rawVector",
    "OrvexEngine.Compass::get_timestamp",
    "OrvexEngine.Compass::get_enabled",
    "OrvexEngine.Compass::set_enabled",
    "OrvexEngine.Input::GetKeyInt",
    "OrvexEngine.Input::GetKeyDownInt",
    "OrvexEngine.Input::GetKeyUpInt",
    "OrvexEngine.Input::GetKeyString",
    "OrvexEngine.Input::GetKeyDownString",
    "OrvexEngine.Input::GetKeyUpString",
    "OrvexEngine.Input::GetMouseButton",
    "OrvexEngine.Input::GetMouseButtonDown",
    "OrvexEngine.Input::GetMouseButtonUp",
    "OrvexEngine.Input::GetAxis",
    "OrvexEngine.Input::GetAxisRaw",
    "OrvexEngine.Input::GetButton",
    "OrvexEngine.Input::GetButtonDown",
    "OrvexEngine.Input::GetButtonUp",
    "OrvexEngine.Input::get_anyKey",
    "OrvexEngine.Input::get_anyKeyDown",
    "OrvexEngine.Input::ResetInputAxes",
    "OrvexEngine.Input::INTERNAL_get_mousePosition",
    "OrvexEngine.Input::INTERNAL_get_mouseScrollDelta",
    "OrvexEngine.Input::get_mousePresent",
    "OrvexEngine.Input::get_simulateMouseWithTouches",
    "OrvexEngine.Input::set_simulateMouseWithTouches",
    "OrvexEngine.Input::get_eatKeyPressOnTextFieldFocus",
    "OrvexEngine.Input::set_eatKeyPressOnTextFieldFocus",
    "OrvexEngine.Input::get_inputString",
    "OrvexEngine.Input::get_compositionString",
    "OrvexEngine.Input::get_imeCompositionMode",
    "OrvexEngine.Input::set_imeCompositionMode",
    "OrvexEngine.Input::get_imeIsSelected",
    "OrvexEngine.Input::INTERNAL_get_compositionCursorPos",
    "OrvexEngine.Input::INTERNAL_set_compositionCursorPos",
    "OrvexEngine.Input::get_touchCount",
    "OrvexEngine.Input::INTERNAL_CALL_GetTouch",
    "OrvexEngine.Input::get_touchSupported",
    "OrvexEngine.Input::get_multiTouchEnabled",
    "OrvexEngine.Input::set_multiTouchEnabled",
    "OrvexEngine.Input::GetJoystickNames",
    "OrvexEngine.Input::INTERNAL_get_acceleration",
    "OrvexEngine.Input::get_accelerationEventCount",
    "OrvexEngine.Input::get_deviceOrientation",
    "OrvexEngine.Input::mainGyroIndex_Internal",
    "OrvexEngine.Input::INTERNAL_CALL_GetAccelerationEvent",
    "OrvexEngine.Input::get_backButtonLeavesApp",
    "OrvexEngine.Input::set_backButtonLeavesApp",
    "OrvexEngine.Input::get_compensateSensors",
    "OrvexEngine.Input::set_compensateSensors",
    "OrvexEngine.Input::get_isGyroAvailable",
    "OrvexEngine.Input::get_stylusTouchSupported",
    "OrvexEngine.Input::get_touchPressureSupported",
    "OrvexEngine.SystemInfo::get_supportsAccelerometer",
    "OrvexEngine.SystemInfo::get_supportsGyroscope",
    "OrvexEngine.SystemInfo::get_supportsLocationService",
    "OrvexEngine.SystemInfo::get_supportsVibration",
    nullptr,
};
const void* const kInputCallFunctions[] = {
    reinterpret_cast<const void*>(&GyroVector),
    reinterpret_cast<const void*>(&GyroVector),
    reinterpret_cast<const void*>(&GyroVector),
    reinterpret_cast<const void*>(&GyroVector),
    reinterpret_cast<const void*>(&GyroAttitude),
    reinterpret_cast<const void*>(&GyroGetEnabled),
    reinterpret_cast<const void*>(&GyroSetEnabled),
    reinterpret_cast<const void*>(&GyroGetUpdateInterval),
    reinterpret_cast<const void*>(&GyroSetUpdateInterval),
    reinterpret_cast<const void*>(&AlwaysTrue),
    reinterpret_cast<const void*>(&LocationStatus),
    reinterpret_cast<const void*>(&LocationLastData),
    reinterpret_cast<const void*>(&LocationStart),
    reinterpret_cast<const void*>(&LocationStop),
    reinterpret_cast<const void*>(&CompassMagneticHeading),
    reinterpret_cast<const void*>(&CompassTrueHeading),
    reinterpret_cast<const void*>(&CompassHeadingAccuracy),
    reinterpret_cast<const void*>(&CompassRawVector),
    reinterpret_cast<const void*>(&CompassTimestamp),
    reinterpret_cast<const void*>(&AlwaysFalse),
    reinterpret_cast<const void*>(&IgnoreBool),
    reinterpret_cast<const void*>(&KeyQuery<&InputManager::GetKey>),
    reinterpret_cast<const void*>(&KeyQuery<&InputManager::GetKeyDown>),
    reinterpret_cast<const void*>(&KeyQuery<&InputManager::GetKeyUp>),
    reinterpret_cast<const void*>(&KeyNameQuery<&InputManager::GetKey>),
    reinterpret_cast<const void*>(&KeyNameQuery<&InputManager::GetKeyDown>),
    reinterpret_cast<const void*>(&KeyNameQuery<&InputManager::GetKeyUp>),
    reinterpret_cast<const void*>(&MouseButtonQuery<&InputManager::GetKey>),
    reinterpret_cast<const void*>(&MouseButtonQuery<&InputManager::GetKeyDown>),
    reinterpret_cast<const void*>(&MouseButtonQuery<&InputManager::GetKeyUp>),
    reinterpret_cast<const void*>(&AxisQuery<&InputManager::GetAxis>),
    reinterpret_cast<const void*>(&AxisQuery<&InputManager::GetAxisRaw>),
    reinterpret_cast<const void*>(&ButtonQuery<&InputManager::GetButton>),
    reinterpret_cast<const void*>(&ButtonQuery<&InputManager::GetButtonDown>),
    reinterpret_cast<const void*>(&ButtonQuery<&InputManager::GetButtonUp>),
    reinterpret_cast<const void*>(&GetAnyKey),
    reinterpret_cast<const void*>(&GetAnyKeyDown),
    reinterpret_cast<const void*>(&ResetInputAxes),
    reinterpret_cast<const void*>(&GetMousePosition),
    reinterpret_cast<const void*>(&GetMouseScrollDelta),
    reinterpret_cast<const void*>(&GetMousePresent),
    reinterpret_cast<const void*>(&GetSimulateMouseWithTouches),
    reinterpret_cast<const void*>(&SetSimulateMouseWithTouches),
    reinterpret_cast<const void*>(&GetEatKeyPressOnTextFieldFocus),
    reinterpret_cast<const void*>(&SetEatKeyPressOnTextFieldFocus),
    reinterpret_cast<const void*>(&GetInputString),
    reinterpret_cast<const void*>(&GetCompositionString),
    reinterpret_cast<const void*>(&GetIMECompositionMode),
    reinterpret_cast<const void*>(&SetIMECompositionMode),
    reinterpret_cast<const void*>(&GetIMEIsSelected),
    reinterpret_cast<const void*>(&GetCompositionCursorPos),
    reinterpret_cast<const void*>(&SetCompositionCursorPos),
    reinterpret_cast<const void*>(&GetTouchCountCall),
    reinterpret_cast<const void*>(&GetTouchCall),
    reinterpret_cast<const void*>(&GetTouchSupported),
    reinterpret_cast<const void*>(&GetMultiTouchEnabled),
    reinterpret_cast<const void*>(&SetMultiTouchEnabled),
    reinterpret_cast<const void*>(&GetJoystickNamesCall),
    reinterpret_cast<const void*>(&ZeroVector3),
    reinterpret_cast<const void*>(&ZeroInt),
    reinterpret_cast<const void*>(&ZeroInt),
    reinterpret_cast<const void*>(&ZeroInt),
    reinterpret_cast<const void*>(&GetAccelerationEvent),
    reinterpret_cast<const void*>(&AlwaysFalse),
    reinterpret_cast<const void*>(&IgnoreBool),
    reinterpret_cast<const void*>(&AlwaysFalse),
    reinterpret_cast<const void*>(&IgnoreBool),
    reinterpret_cast<const void*>(&AlwaysFalse),
    reinterpret_cast<const void*>(&AlwaysFalse),
    reinterpret_cast<const void*>(&AlwaysFalse),
    reinterpret_cast<const void*>(&AlwaysFalse),
    reinterpret_cast<const void*>(&AlwaysFalse),
    reinterpret_cast<const void*>(&AlwaysFalse),
    reinterpret_cast<const void*>(&AlwaysFalse),
    nullptr,
};
static_assert(sizeof(kInputCallNames) == sizeof(kInputCallFunctions), "one function per name");

void RegisterInputBindings()
{
    RegisterInternalCallTable(InternalCallTable{kInputCallNames, kInputCallFunctions});
}

const CoreInternalCallRegistration s_Input(kCallsInput, RegisterInputBindings);
} // namespace
