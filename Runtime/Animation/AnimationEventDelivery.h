#pragma once

// Delivery of a clip event to the script behaviours of the sending
// component's game object: every MonoBehaviour, in component order, enabled
// or not, whose script class (or one of its base classes) has a method of the
// event's name receives a call of it with the one argument its parameter
// asks for (none, float, int, string, enumeration or object); a method that
// returns an enumerator starts a coroutine of its behaviour. Immediate
// destruction is forbidden while a handler runs.
//
// The clip's event record carries the time and the method name; the float,
// int, string and object arguments are 0, 0, "" and null.
//
// Threading: main thread. Installed as the legacy animation's event delivery
// when the Animation class initialises.

#include "Runtime/Animation/Animation.h"

class MonoBehaviour;

// False when the component's game object is not active.
bool FireAnimationEvent(const AnimationEvent& event, Animation& sender, AnimationState& state);
// One call of the event's method on one behaviour; false when the behaviour
// has no script object or no such method.
bool InvokeAnimationEvent(const AnimationEvent& event, MonoBehaviour& behaviour);
