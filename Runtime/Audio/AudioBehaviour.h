#pragma once

// The base of the audio components that play or hear sound, the listener
// and the source (class 180, abstract): a behaviour whose sibling filters
// (AudioFilter.h) it puts into its signal chain. The source answers its
// maximum distance, which a low-pass filter read from older data needs to
// rescale its curve.
//
// Threading: main thread. Ownership: none beyond the behaviour's.

#include "Runtime/ObjectModel/Behaviour.h"

class AudioBehaviour : public Behaviour
{
public:
    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(AudioBehaviour, Behaviour)

    // The distance at which the behaviour's curves end (a source's maximum
    // distance); 0 when it has none.
    virtual float GetCurveDistance() const { return 0.0f; }
};
