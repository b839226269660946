#pragma once

// Delivery of a clip event to the script behaviours of the sending
// component's game object: every MonoBehaviour, in component order, enabled
// or not, whose script class (or one of its base classes) has a method of the
// event's name receives a call of it with the one argument its parameter
// asks for (none; the event's float, int or string; its object when the
// parameter's class takes it; its int for an enumeration; the event itself
// as a script AnimationEvent); a method that returns an enumerator starts a
// coroutine of its behaviour. Immediate destruction is forbidden while a
// handler runs. Also the conversion of events to and from their script form
// (the managed AnimationEvent's fields, found by name once per class).
//
// Threading: main thread. Installed as the legacy animation's event delivery
// when the Animation class initialises.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/Animator.h"

class MonoBehaviour;
typedef struct _MonoObject MonoObject;

// False when the component's game object is not active.
bool FireAnimationEvent(const AnimationEvent& event, Animation& sender, AnimationState& state);
// The same for an Animator's clip, the record's state and clip information
// handed to the handlers.
bool FireAnimatorClipEvent(const AnimationEvent& event, Animator& sender, const AnimatorClipEvent& record);
// One call of the event's method on one behaviour; false when the behaviour
// has no script object or no such method.
bool InvokeAnimationEvent(const AnimationEvent& event, MonoBehaviour& behaviour);

// A new script AnimationEvent filled from the event: strings, the object's
// wrapper, the numbers, the source (1 while a legacy state sends it, 2 for an
// animator's clip, else 0) and the sending legacy state's script object;
// null without the class.
MonoObject* AnimationEventToScript(const AnimationEvent& event);
// Time, strings, the object's instance id (0 for null or destroyed) and the
// numbers; the sender members are left alone. False for null.
bool AnimationEventFromScript(MonoObject* managed, AnimationEvent& event);
