#pragma once

// The shape record of line and trail renderers: width along the ribbon (a
// curve over the normalised distance 0..1 times a multiplier), colour along
// it (a gradient), the arc steps of round corners and caps, the alignment
// (0 view: the ribbon faces the camera; 1 local: it lies in the x-y plane of
// the transform) and the texture mode (1 tile: u in distance units; else
// stretch: u runs 0..1).
//
// Geometry jobs read a record on worker threads while scripts change it on
// the main thread, so a renderer holds it through a counted handle and every
// change goes through MakeUnique first (a copy under the same label when
// another holder, such as a running job, references it). Records referenced
// by more than one holder are never written.
//
// Stored as "LineParameters" version 2 (widthMultiplier, widthCurve,
// colorGradient, numCornerVertices, numCapVertices, alignment, textureMode).
// A converting read of version 1 takes "startWidth", "endWidth",
// "m_StartColor" and "m_EndColor" into a two-key curve and gradient; a part
// the old data lacks keeps the version-2 default (width 1, white, opaque).
//
// Threading: changes on the main thread; reads anywhere.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

enum LineAlignment : int32_t
{
    kLineAlignmentView = 0,
    kLineAlignmentLocal = 1,
};

enum LineTextureMode : int32_t
{
    kLineTextureStretch = 0,
    kLineTextureTile = 1,
};

// The largest corner and cap arc step count a consistency check keeps (and
// the builder uses).
constexpr int32_t kLineMaxRoundVertices = 90;

class LineParameters
{
public:
    explicit LineParameters(MemoryLabel label);
    LineParameters(const LineParameters& other);
    LineParameters& operator=(const LineParameters&) = delete;

    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset();
    // widthMultiplier at least 0, corner and cap counts in 0..90.
    void CheckConsistency();

    // The handle's record itself when it is the only holder; otherwise a
    // copy (count 1) replaces it and the old record loses one holder.
    static LineParameters* MakeUnique(LineParameters*& handle);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // One holder less; the last frees the record under its label.
    static void Release(LineParameters* record);
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemoryLabel GetLabel() const { return m_Label; }

    // The scripting-facing derived properties (Get* read, Set* expect a
    // unique record).
    float GetStartWidth() const;
    void SetStartWidth(float width);
    float GetEndWidth() const;
    void SetEndWidth(float width);
    ColorRGBAf GetStartColor() const;
    void SetStartColor(const ColorRGBAf& color);
    ColorRGBAf GetEndColor() const;
    void SetEndColor(const ColorRGBAf& color);
    // The old layouts' two widths: the multiplier is the larger when above
    // 1 (the start on a tie), else 1; the curve becomes (0, start) and
    // (1, end) over it.
    void SetWidthsFromOldLayout(float startWidth, float endWidth);

    float widthMultiplier = 1.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = kLineAlignmentView;
    int32_t textureMode = kLineTextureStretch;

    // Holders go through Release.
    ~LineParameters() = default;

private:
    std::atomic<int32_t> m_RefCount{1};
    MemoryLabel m_Label;
};

// The gradient sampled at t as bytes: stepped when its mode is not 0, else
// blended.
ColorRGBA32 EvaluateGradientColor32(const Gradient& gradient, float t);
