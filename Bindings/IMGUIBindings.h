#pragma once

// The immediate-mode GUI's internal-call registrars, run in order by the
// module's RegisterIMGUIInternalCalls (IMGUIBindings.cpp): Event
// (IMGUIEventBindings.cpp), GUI (IMGUIBindings.cpp), GUIStyleState and
// GUIStyle (GUIStyleBindings.cpp), then GUIUtility and GUIClip
// (GUIUtilityBindings.cpp).
//
// Threading: start-up, main thread.

typedef struct _MonoObject MonoObject;
struct GuiContent;

void RegisterIMGUIEventBindings();
void RegisterGUIStyleBindings();
void RegisterGUIUtilityBindings();

// The managed GUIContent in the shared temporary record (valid until the
// next conversion); a null content is logged as a warning and reads empty.
const GuiContent& MonoGUIContentToTempNative(MonoObject* content);
