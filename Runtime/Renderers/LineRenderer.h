#pragma once

// The line renderer in its least form: the parameters its animatable width
// multiplier ("m_Parameters.widthMultiplier") is read from, and the loop
// flag of the script property. The renderer component grows from here.
//
// The width multiplier's animation binding (binding kind 29) is registered
// for the class that holds the line renderer, which tells the binding how
// to find the line renderer of a bound object.
//
// Threading: main thread.

#include <cstdint>

class AnimationBinding;
class Object;
struct RuntimeTypeRecord;

struct LineParameters
{
    float widthMultiplier = 1.0f;
};

class LineRenderer
{
public:
    float GetWidthMultiplier() const { return m_Parameters.widthMultiplier; }
    void SetWidthMultiplier(float value) { m_Parameters.widthMultiplier = value; }
    bool GetLoop() const { return m_Loop; }
    // Only the flag: nothing else is rebuilt.
    void SetLoop(bool loop) { m_Loop = loop; }

private:
    LineParameters m_Parameters;
    bool m_Loop = false;
};

constexpr int32_t kLineRendererBindingKind = 29;

// The line renderer of a bound object, or null when it has none.
typedef LineRenderer* (*LineRendererOfObject)(Object& target);

// Registers the width binding for the class with the animation module when
// one is installed (once; the binding is the animation label's until the
// release), and releases it.
void RegisterLineRendererWidthBinding(const RuntimeTypeRecord& type, LineRendererOfObject lineRendererOf);
void UnregisterLineRendererWidthBinding();
AnimationBinding* GetLineRendererWidthBinding();
