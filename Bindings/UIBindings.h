#pragma once

// The canvas UI module's registration (kModuleUI): its internal calls only,
// four tables in this order: Canvas (38 calls), CanvasRenderer (31),
// CanvasGroup (8) and RectTransformUtility (3), each ended by a null name;
// its initialise and clean-up are empty, the UI render manager being started
// by the UI wiring (Runtime/UI/UIWiring.h).
//
// Conventions: a call on a wrapper without a native component raises
// NullReferenceException without a message (CanvasRenderer's isMask pair
// looks at nothing); other object arguments pass as null when null or
// destroyed. The vertex-stream calls read and fill managed lists through
// Bindings/ManagedValueLists.h, each list's size taken as the part its
// backing array holds; "CreateUIVertexStreamInternal" checks every index
// against every stream first and raises IndexOutOfRangeException before it
// writes anything.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Text/TextLayout.h"

// The module's internal-call entry: the four tables in order.
void RegisterUIInternalCalls();
void RegisterCanvasInternalCalls();
void RegisterCanvasRendererInternalCalls();

constexpr size_t kUIBindingTableCount = 4;
void GetUIBindingTables(InternalCallTable (&tables)[kUIBindingTableCount]);

// The managed UIVertex as its lists store it is the text library's UIVertex
// (Runtime/Text/TextLayout.h, 76 bytes).

// The channels the vertex split copies, one element each.
void CopyUIVertexPosition(const UIVertex& vertex, void* element);
void CopyUIVertexNormal(const UIVertex& vertex, void* element);
void CopyUIVertexColor(const UIVertex& vertex, void* element);
void CopyUIVertexUV0(const UIVertex& vertex, void* element);
void CopyUIVertexUV1(const UIVertex& vertex, void* element);
void CopyUIVertexTangent(const UIVertex& vertex, void* element);
