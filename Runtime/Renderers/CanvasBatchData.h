#pragma once

// What the rendering code shares with the UI canvas about a world-space
// canvas batch: the batch's counted geometry objects, its two draw
// parameters, one draw record per draw of the batch, and the canvas's
// listener list that tells the one-frame canvas renderers
// (CanvasBatchIntermediateRenderer.h) when the canvas's data goes away.
//
// This is only the part the renderers read. The canvas code, which sits
// above the rendering library, fills these records and owns the list; it
// grows its own batching around them here (the rendering library cannot
// include it).
//
// Counted objects are GfxRefCountedObjects: the creator holds the first
// reference, AddCanvasObjectReference takes another, and the last release
// (ReleaseCanvasObjectReference, through the device when there is one)
// destroys the object under its memory label.
//
// Threading: main thread (the canvas and the one-frame renderers live
// there); the counts are atomic, so render nodes may drop their references
// where the device releases objects.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GfxBuffer;
class ShaderPropertySheet;
struct VertexDeclaration;

void AddCanvasObjectReference(GfxRefCountedObject* object);
// Drops one reference (nothing for null).
void ReleaseCanvasObjectReference(GfxRefCountedObject* object);

// A canvas batch's geometry: the renderers draw from the first geometry's
// vertex buffer and the second geometry's index buffer.
struct CanvasBatchGeometry : GfxRefCountedObject
{
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
};

// The first draw parameter: how the batch's vertices are read (the stride
// is the vertex stream's second value).
struct CanvasBatchVertexFormat
{
    uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
};

// The second draw parameter: the primitives the batch's indices form.
struct CanvasBatchDrawMode
{
    int32_t topology = 0;
};

// One draw of a batch: its index and vertex range and the values it draws
// with (null: none). The sheet lives as long as the entry's counted object
// the canvas hands over with the record.
struct CanvasDrawRecord
{
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    const ShaderPropertySheet* properties = nullptr;
};

class CanvasListenerList;

// An entry of a canvas's listener list; it unlinks itself when destroyed.
class CanvasListener
{
public:
    CanvasListener() = default;
    CanvasListener(const CanvasListener&) = delete;
    CanvasListener& operator=(const CanvasListener&) = delete;
    virtual ~CanvasListener() { Unlink(); }

    bool IsLinked() const { return m_List != nullptr; }
    void Unlink();

    // The canvas's data went away; the entry is already unlinked.
    virtual void OnCanvasDataGone() = 0;

private:
    friend class CanvasListenerList;
    CanvasListenerList* m_List = nullptr;
    CanvasListener* m_Prev = nullptr;
    CanvasListener* m_Next = nullptr;
};

// The canvas's list. Destroying it counts as the data going away.
class CanvasListenerList
{
public:
    CanvasListenerList() = default;
    CanvasListenerList(const CanvasListenerList&) = delete;
    CanvasListenerList& operator=(const CanvasListenerList&) = delete;
    ~CanvasListenerList() { NotifyDataGone(); }

    // Links `listener` at the front, unlinking it from any list first.
    void Add(CanvasListener& listener);
    // Unlinks every entry, then calls it (an entry may unlink or destroy
    // others from its call).
    void NotifyDataGone();
    bool IsEmpty() const { return m_Head == nullptr; }

private:
    friend class CanvasListener;
    CanvasListener* m_Head = nullptr;
};
