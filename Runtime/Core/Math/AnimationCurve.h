#pragma once

// Keyframed curves joined by cubic Hermite segments, with wrap modes and a
// one-segment evaluation cache. AnimationCurve holds float keys,
// AnimationCurveVec3 and AnimationCurveQuat hold vector and rotation keys
// (named apart from the animation clip's {curve, path} records Vector3Curve
// and QuaternionCurve). All three are serialized as "AnimationCurve":
// "m_Curve", "m_PreInfinity", "m_PostInfinity", "m_RotationOrder"; keys as
// "Keyframe": "time", "value", "inSlope", "outSlope".
//
// Evaluation with the curve's own cache writes that cache: callers sharing a
// curve between threads pass caches of their own.
//
// The curve probe (tests/Runtime/Core/Math/data) compares evaluation with a
// table written by curve_reference.py from the Hermite basis in double
// precision; rerun the script after changing the key file.

#include <cstdint>

#include "Runtime/Core/Math/KeyframeArray.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl();
    KeyframeTpl(float t, const T& v);
    KeyframeTpl(float t, const T& v, const T& in, const T& out) : time(t), value(v), inSlope(in), outSlope(out) {}
};

typedef KeyframeTpl<float> Keyframe;
typedef KeyframeTpl<Vector3f> Vector3Keyframe;
typedef KeyframeTpl<Quaternionf> QuaternionKeyframe;

template<class T>
struct CurveEvaluationCache
{
    int32_t index;
    float time;
    float timeEnd;
    T coeff[4];

    CurveEvaluationCache();
    void Invalidate();
};

// Stored wrap modes.
enum
{
    kWrapPingPong = 0,
    kWrapRepeat = 1,
    kWrapClamp = 2,
    kWrapDefault = 3,
};

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Key;
    typedef CurveEvaluationCache<T> Cache;

    Cache m_Cache;
    Cache m_ClampCache;
    KeyframeArray<Key> m_Curve;
    int32_t m_PreInfinity = kWrapClamp;
    int32_t m_PostInfinity = kWrapClamp;
    int32_t m_RotationOrder = 4;

    AnimationCurveTpl();

    T Evaluate(float t, Cache* cache = nullptr);
    T EvaluateClamped(float t, Cache* cache = nullptr);
    T EvaluateUncached(float t) const;
    float WrapTime(float t) const;

    bool IsValid() const;
    void GetRange(float& first, float& last) const;
    int GetKeyCount() const { return int(m_Curve.size()); }
    const Key& GetKey(int i) const { return m_Curve[i]; }
    Key& GetKey(int i) { return m_Curve[i]; }

    void InvalidateCache();
    void InvalidateCacheVector() { InvalidateCache(); }

    int AddKey(const Key& key);
    int AddKeySmooth(float time, const T& value);
    // Moves a key; -1 when the new time is taken, in which case the key stays
    // where it was.
    int MoveKey(int index, const Key& key);
    void RemoveKeys(int first, int last);
    void Assign(const Key* first, const Key* last);
    void RemoveInvalidKeys();
    void ScaleTime(float s);

    void FindSegment(const Cache& cache, float t, int& lhs, int& rhs) const;
    int FindIndexForSampling(const Cache& cache, float t) const;
    int FindSegmentStrict(float t) const;
    int FindClosestKeyIndex(float t) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    // Scripting-facing wrap modes, converted to and from the stored values.
    void SetPreWrapMode(int mode);
    void SetPostWrapMode(int mode);
    int GetPreWrapMode() const;
    int GetPostWrapMode() const;

private:
    int LowerBound(float t) const;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

float HermiteInterpolate(float s, float p0, float m0, float m1, float p1);
float HermiteDerivative(float s, float p0, float m0, float m1, float p1);

template<class T>
KeyframeTpl<T> InterpolateKeyframe(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t);

template<class T>
void SmoothKeyTangent(AnimationCurveTpl<T>& curve, int index, float bias);
template<class T>
void SmoothKeyTangentLoop(AnimationCurveTpl<T>& curve, int index, float bias);
void MakeLinearTangents(AnimationCurve& curve);
template<class T>
void AddLoopingKey(AnimationCurveTpl<T>& curve, float loopTime);

// The keys of [start, end] (clamped to the key range; keys within 0.001 s of
// an end are taken, otherwise interpolated there), times shifted by -start;
// false for a range of 0.001 s or less or an empty source.
template<class T>
bool ClipAnimationCurve(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float start,
                        float end);

// Sets one component of a vector or quaternion curve from a float curve,
// adding keys at the float curve's key times; an empty destination is built
// from defaultValue.
void CombineVector3CurveComponent(const AnimationCurve& source, int component, AnimationCurveVec3& destination,
                                  const Vector3f& defaultValue);
void CombineQuaternionCurveComponent(const AnimationCurve& source, int component, AnimationCurveQuat& destination,
                                     const Quaternionf& defaultValue);

void EnsureQuaternionContinuity(AnimationCurveQuat& curve);
void FixQuaternionLoopEnd(AnimationCurveQuat& curve);
