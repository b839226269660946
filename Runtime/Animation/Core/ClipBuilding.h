#pragma once

// Putting a muscle clip's curve data together from its three parts: the
// words of a key-frame stream (StreamedClipWords appends frames of cubic
// keys in ascending time), the frame-major samples of a sampled table and a
// list of constants, laid into a Clip in an allocator. Run-time clip
// building, the clip tools and the fuzz seeds build clips this way.
//
// Threading: one call on one thread. Ownership: the clip lives in the
// allocator passed in.

#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

struct StreamedClipKey
{
    uint32_t curve;
    float c0, c1, c2, c3;
};

class StreamedClipWords
{
public:
    StreamedClipWords() : m_Words(kMemTempAlloc) {}

    // One frame at `time` with its keys: from `time` on, each key's curve
    // follows ((c0 d + c1) d + c2) d + c3, d = t - time.
    void AddFrame(float time, const StreamedClipKey* keys, uint32_t count)
    {
        PushFloat(time);
        m_Words.push_back(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            m_Words.push_back(keys[i].curve);
            PushFloat(keys[i].c0);
            PushFloat(keys[i].c1);
            PushFloat(keys[i].c2);
            PushFloat(keys[i].c3);
        }
    }
    const dynamic_array<uint32_t>& GetWords() const { return m_Words; }

private:
    void PushFloat(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        m_Words.push_back(word);
    }
    dynamic_array<uint32_t> m_Words;
};

struct ClipCurveData
{
    const uint32_t* streamedWords = nullptr;
    uint32_t streamedWordCount = 0;
    uint32_t streamedCurveCount = 0;
    int32_t denseFrameCount = 0;
    uint32_t denseCurveCount = 0;
    float denseSampleRate = 0.0f;
    float denseBeginTime = 0.0f;
    const float* denseSamples = nullptr; // frames x curves
    const float* constants = nullptr;
    uint32_t constantCount = 0;
};

// The clip (with an empty binding record), or null without memory.
Clip* CreateClip(const ClipCurveData& data, BlobAllocator& allocator);
