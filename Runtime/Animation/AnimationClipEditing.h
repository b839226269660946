#pragma once

// Editing a legacy clip at run time, for scripts: setting or clearing the
// curve of one animated property and adding events. A Transform property
// ("localPosition.x", "m_LocalPosition.y", "localScale.z", ...) becomes one
// component of the clip's position or scale curve; any other property of a
// class becomes a float curve of that path, class and attribute.
//
// Threading: main thread. The clip keeps copies of the curves it is given.

#include "Runtime/Animation/AnimationClip.h"

// False (with an error) for a clip that is not legacy or a Transform
// property that names no channel; a null curve removes what the path, class
// and property name.
bool SetClipCurve(AnimationClip& clip, const CoreString& path, const RuntimeTypeRecord* type, const char* property,
                  const AnimationCurve* curve);
// Inserts the event before the first event of a later or equal time.
void AddClipEvent(AnimationClip& clip, const AnimationEvent& event);
