#pragma once

// The line renderer in its least form: the parameters its animatable width
// multiplier ("m_Parameters.widthMultiplier") is read from, and the loop
// flag of the script property. The renderer component grows from here.
//
// Threading: main thread.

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
