#pragma once

// The managed side of the native input queue (Runtime/PlayerLoop/
// NativeInputSystem.h): the methods NotifyUpdate, NotifyEvents and
// NotifyDeviceDiscovered of OrvexEngineInternal.Input.NativeInputSystem in
// the engine assembly, bound once the script classes are ready, and the six
// internal calls of that class. The module (kModuleNativeInput) registers
// the internal calls and the binding, and its removal; the four player-loop
// slots are the player loop's wiring's (Runtime/PlayerLoop/
// PlayerLoopWiring.h).
//
// Threading: main thread.

// Looks the three methods up (a missing one is logged) and binds those found.
void BindNativeInputCallbacks();
void RegisterNativeInputInternalCalls();
