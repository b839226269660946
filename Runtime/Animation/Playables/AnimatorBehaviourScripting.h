#pragma once

// The scripting side of the state-machine behaviour messages: the seven
// rows of the method-cache slots 22 to 28 ("OnStateEnter", "OnStateExit",
// "OnStateUpdate", "OnStateMove", "OnStateIK" with (Animator,
// AnimatorStateInfo, int) or that and an AnimatorControllerPlayable;
// "OnStateMachineEnter", "OnStateMachineExit" with (Animator, int) or that
// and an AnimatorControllerPlayable), and the behaviour-message hooks over
// script behaviours: enabled as the behaviour is, shared when its class
// carries SharedBetweenAnimatorsAttribute, invoked through a managed call
// that logs an escaping exception with the behaviour as context.
//
// Threading: main thread; the rows are written at start-up, before script
// caches are built.

#include "Runtime/Core/Utilities/DynamicArray.h"

class AnimatorControllerPlayable;
class Object;
typedef struct _MonoClass MonoClass;

// Fills the slot rows and installs the hooks (repeating it changes nothing);
// the animation wiring calls it. Uninstall empties both again.
void InstallAnimatorBehaviourScripting();
void UninstallAnimatorBehaviourScripting();

// The controller playable's first behaviour whose script class is the
// given class or derives from it (null when none), and all of them.
Object* GetStateMachineBehaviour(const AnimatorControllerPlayable& playable, MonoClass* klass);
void GetStateMachineBehaviours(const AnimatorControllerPlayable& playable, MonoClass* klass,
                               dynamic_array<Object*>& behaviours);
