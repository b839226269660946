/*
 * Keyframed curves of floats, vectors and quaternions, evaluated as one cubic Hermite segment
 * between two neighbouring keys. Evaluation first tries a cached segment, which holds polynomial
 * coefficients and the time span they cover; on a miss it wraps the time, finds the segment and
 * refills the cache. The searches rely on keys sorted by time, and a change to keys or wrap modes
 * has to be followed by InvalidateCache, because the coefficients are copies. The rest edits keys,
 * derives tangents, cuts out a time range and merges scalar curves into vector or quaternion ones,
 * mostly through the same key and search functions.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// In a slope this value marks a stepped segment, which holds its left value; as a cache start time
// it marks the cache as empty.
const float kInfinity = std::numeric_limits<float>::infinity();

// Every curve value type is a record of floats.
template<class T>
constexpr int Components()
{
    // 1 for float, 3 for Vector3f and 4 for Quaternionf; the component loops below run to this
    // count.
    return int(sizeof(T) / sizeof(float));
}

// Views a value as an array of its floats, so a value type may hold nothing but floats.
template<class T>
float* Comp(T& v)
{
    return reinterpret_cast<float*>(&v);
}

template<class T>
const float* Comp(const T& v)
{
    return reinterpret_cast<const float*>(&v);
}

template<class T>
T Zero()
{
    T v;
    for (int c = 0; c < Components<T>(); ++c)
        Comp(v)[c] = 0.0f;
    return v;
}

// Quaternion segments step as a whole when any component steps.
template<class T>
constexpr bool StepsAsWhole()
{
    return Components<T>() == 4;
}

template<class T>
bool AnyInfinite(const T& a, const T& b)
{
    for (int c = 0; c < Components<T>(); ++c)
        if (Comp(a)[c] == kInfinity || Comp(b)[c] == kInfinity)
            return true;
    return false;
}

// Wraps t into the range from b to e. Floor rounds down for negative input too, so times before b
// also land inside: with b = 1 and e = 3, 7.5 becomes 1.5 and 0 becomes 2. Needs e above b.
float Repeat(float t, float b, float e)
{
    float length = e - b;
    return b + ((t - b) - length * std::floor((t - b) / length));
}

// Runs forward and then backward over the range, with a period of twice its length. With b = 0 and
// e = 2, t = 3 gives r = 3 and the result 2 - |3 - 2| = 1.
float PingPong(float t, float b, float e)
{
    float length = e - b;
    float r = (t - b) - 2.0f * length * std::floor((t - b) / (2.0f * length));
    return b + length - std::fabs(r - length);
}

bool IsFiniteBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    // An exponent field of all ones means infinity or NaN.
    return (bits & 0x7F800000u) != 0x7F800000u;
}

template<class T>
T EvaluateCache(const CurveEvaluationCache<T>& cache, float t)
{
    float d = t - cache.time;
    // Only a constant end segment reaches an infinite distance (its bounds
    // are infinite): its value, without 0 x infinity.
    if (!IsFiniteBits(d))
        return cache.coeff[3];
    T v;
    // The cubic in Horner form. d is the time since the start of the cached span, not a 0 to 1
    // fraction, so the coefficients already contain the segment length.
    for (int c = 0; c < Components<T>(); ++c)
        Comp(v)[c] = ((Comp(cache.coeff[0])[c] * d + Comp(cache.coeff[1])[c]) * d + Comp(cache.coeff[2])[c]) * d +
                     Comp(cache.coeff[3])[c];
    return v;
}

// Makes the span read as one value: with the higher coefficients zero only coeff[3] is left. The
// index is not touched, so the next search still starts near the last segment found.
template<class T>
void SetConstantCache(CurveEvaluationCache<T>& cache, float time, float timeEnd, const T& value)
{
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Zero<T>();
    cache.coeff[3] = value;
}

// Keys closer in time than the threshold give slope 0 instead of a huge or undefined quotient.
float SafeQuotient(float dy, float dx)
{
    return std::fabs(dx) > 0.00001f ? dy / dx : 0.0f;
}

// Biased average of the slopes to the previous and to the next key.
template<class K>
float MiddleSlope(const K& p, const K& k, const K& n, int c, float bias)
{
    // With bias 0 both sides weigh one half, so slopes 2 and 4 give 3. Bias 1 keeps only the slope
    // from the previous key, bias -1 only the one to the next.
    return (1.0f + bias) * 0.5f * SafeQuotient(Comp(k.value)[c] - Comp(p.value)[c], k.time - p.time) +
           (1.0f - bias) * 0.5f * SafeQuotient(Comp(n.value)[c] - Comp(k.value)[c], n.time - k.time);
}

// Translates the scripting side's wrap numbers to the stored ones. Any number without its own case
// becomes clamp.
int MapFromScripting(int mode)
{
    switch (mode)
    {
    case 2:
        return kWrapRepeat;
    case 4:
        return kWrapPingPong;
    case 0:
        return kWrapDefault;
    default:
        return kWrapClamp;
    }
}

// The reverse of MapFromScripting, though not for each number: clamp reads back as 8, so a mode
// set as 1 comes back as 8.
int MapToScripting(int mode)
{
    switch (mode)
    {
    case kWrapRepeat:
        return 2;
    case kWrapPingPong:
        return 4;
    case kWrapDefault:
        return 0;
    default:
        return 8;
    }
}
} // namespace

template<class T>
KeyframeTpl<T>::KeyframeTpl() : time(0.0f), value(Zero<T>()), inSlope(Zero<T>()), outSlope(Zero<T>())
{
}

template<class T>
KeyframeTpl<T>::KeyframeTpl(float t, const T& v) : time(t), value(v), inSlope(Zero<T>()), outSlope(Zero<T>())
{
}

template<class T>
CurveEvaluationCache<T>::CurveEvaluationCache() : index(0), time(kInfinity), timeEnd(0.0f)
{
    for (T& c : coeff)
        c = Zero<T>();
}

// With the start at infinity no time passes the test time <= t < timeEnd, so the old coefficients
// and end can stay. Index 0 makes the next search start at the first key.
template<class T>
void CurveEvaluationCache<T>::Invalidate()
{
    index = 0;
    time = kInfinity;
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
{
}

template<class T>
bool AnimationCurveTpl<T>::IsValid() const
{
    // Only the two ends are tested, because in sorted keys they bound the times between them.
    return !m_Curve.empty() && std::isfinite(m_Curve[0].time) && std::isfinite(m_Curve.back().time);
}

template<class T>
void AnimationCurveTpl<T>::GetRange(float& first, float& last) const
{
    if (m_Curve.empty())
    {
        // An inverted range, so a caller that merges ranges by minimum and maximum is not affected
        // by an empty curve.
        first = kInfinity;
        last = -kInfinity;
        return;
    }
    first = m_Curve[0].time;
    last = m_Curve.back().time;
}

// Drops both internal caches, that of Evaluate and that of EvaluateClamped. A cache passed in by a
// caller is not reached from here; its owner has to invalidate it after the curve changes.
template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

// Index of the first key at or after t, or the key count when all keys are earlier.
template<class T>
int AnimationCurveTpl<T>::LowerBound(float t) const
{
    const Key* it =
        std::lower_bound(m_Curve.begin(), m_Curve.end(), t, [](const Key& k, float v) { return k.time < v; });
    return int(it - m_Curve.begin());
}

// Maps t into the key range by the wrap mode of the side it lies on; a time inside, both ends
// included, comes back unchanged. Needs at least one key.
template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    float begin = m_Curve[0].time;
    float end = m_Curve.back().time;
    int mode;
    float clamped;
    if (t < begin)
    {
        mode = m_PreInfinity;
        clamped = begin;
    }
    else if (t > end)
    {
        mode = m_PostInfinity;
        clamped = end;
    }
    else
    {
        return t;
    }
    if (mode == kWrapClamp)
        return clamped;
    if (mode == kWrapPingPong)
        return PingPong(t, begin, end);
    // The default mode repeats here, as the repeat mode does.
    if (mode == kWrapRepeat || mode == kWrapDefault)
        return Repeat(t, begin, end);
    return clamped;
}

// Finds the keys around t, trying those near the cached index before a binary search, since
// successive times are usually close. With keys at 0, 1, 2, 3, 4, index 1 and t = 2.5, the second
// forward step finds key 3 later than t and returns 2 and 3. At or past the last key both results
// are the last key.
template<class T>
void AnimationCurveTpl<T>::FindSegment(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int count = int(m_Curve.size());
    int h = cache.index;
    if (h >= 0 && h < count)
    {
        if (t > m_Curve[h].time)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (h + i + 1 < count && m_Curve[h + i + 1].time > t)
                {
                    lhs = h + i;
                    rhs = h + i + 1;
                    return;
                }
            }
        }
        else
        {
            // Backward the test is t >= key time, so a t exactly on a key starts the segment at
            // that key.
            for (int i = 0; i < 3; ++i)
            {
                if (h - i >= 0 && t >= m_Curve[h - i].time)
                {
                    lhs = h - i;
                    rhs = std::min(h - i + 1, count - 1);
                    return;
                }
            }
        }
    }
    // The first key later than t; the clamps below keep both indices valid when t lies before the
    // first key or not before the last.
    const Key* it =
        std::upper_bound(m_Curve.begin(), m_Curve.end(), t, [](float v, const Key& k) { return v < k.time; });
    int u = int(it - m_Curve.begin());
    lhs = std::max(u - 1, 0);
    rhs = std::min(u, count - 1);
}

// Returns an index i that is at most count - 2, so with two or more keys i + 1 can be read as
// well. A t exactly on a key may give the segment that ends there or the one that starts there,
// depending on the path taken; callers therefore compare t with both keys.
template<class T>
int AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t) const
{
    const int count = int(m_Curve.size());
    int h = cache.index;
    if (h != -1 && h >= 0 && h < count)
    {
        if (t > m_Curve[h].time)
        {
            if (h + 3 < count)
                for (int i = 0; i < 3; ++i)
                    if (t < m_Curve[h + i + 1].time)
                        return h + i;
        }
        else if (h - 3 >= 0)
        {
            for (int i = 0; i < 3; ++i)
                if (t > m_Curve[h - i - 1].time)
                    return h - i - 1;
        }
    }
    return std::clamp(LowerBound(t) - 1, 0, std::max(count - 2, 0));
}

// The segment that holds t, or -1 unless t lies strictly between the first and last key. With keys
// at 0, 1 and 2, t = 1 gives 0, t = 1.5 gives 1 and t = 2 gives -1.
template<class T>
int AnimationCurveTpl<T>::FindSegmentStrict(float t) const
{
    const int count = int(m_Curve.size());
    if (count == 0 || t <= m_Curve[0].time || t >= m_Curve.back().time)
        return -1;
    return std::clamp(LowerBound(t) - 1, 0, count - 2);
}

template<class T>
int AnimationCurveTpl<T>::FindClosestKeyIndex(float t) const
{
    const int count = int(m_Curve.size());
    int i = LowerBound(t);
    // Past the last key the last one is closest; an empty curve gives -1.
    if (i >= count)
        return count - 1;
    int j = std::max(i - 1, 0);
    // The strict comparison gives a tie to the earlier key: t = 1 between keys at 0 and 2 picks
    // the key at 0.
    return std::fabs(m_Curve[i].time - t) < std::fabs(m_Curve[j].time - t) ? i : j;
}

// Turns the Hermite segment from lhs to rhs into polynomial coefficients. timeOffset moves the
// span to the caller's unwrapped time: for keys at 0 and 2 on repeat, t = 5 wraps to 1 with offset
// 4, so the span is cached as 4 to 6 and later times in that cycle hit it directly.
template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const Key& l = m_Curve[lhs];
    const Key& r = m_Curve[rhs];
    cache.index = lhs;
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;
    float dx = r.time - l.time;
    // Keeps the divisions below defined when both indices name the same key or the keys nearly
    // coincide. The negated test also catches a NaN length.
    if (!(dx >= 0.0001f))
        dx = 0.0001f;
    const bool wholeStep = StepsAsWhole<T>() && AnyInfinite(l.outSlope, r.inSlope);
    for (int c = 0; c < Components<T>(); ++c)
    {
        float outSlope = Comp(l.outSlope)[c];
        float inSlope = Comp(r.inSlope)[c];
        float lv = Comp(l.value)[c];
        if (wholeStep || outSlope == kInfinity || inSlope == kInfinity)
        {
            Comp(cache.coeff[0])[c] = 0.0f;
            Comp(cache.coeff[1])[c] = 0.0f;
            Comp(cache.coeff[2])[c] = 0.0f;
            Comp(cache.coeff[3])[c] = lv;
            continue;
        }
        float m1 = outSlope * dx;
        float m2 = inSlope * dx;
        float dv = Comp(r.value)[c] - lv;
        // For values 0 to 1 over dx = 2 with flat slopes, the cubic term is -2 / 8 = -0.25 and the
        // square term 3 / 4 = 0.75; at d = 2 they sum to -2 + 3 = 1, the right key's value.
        Comp(cache.coeff[0])[c] = (m1 + m2 - 2.0f * dv) / (dx * dx * dx);
        Comp(cache.coeff[1])[c] = (3.0f * dv - 2.0f * m1 - m2) / (dx * dx);
        Comp(cache.coeff[2])[c] = outSlope;
        Comp(cache.coeff[3])[c] = lv;
    }
}

// Value at t with the wrap modes applied. A caller's own cache replaces m_Cache, which this
// function otherwise overwrites, so threads that evaluate one curve together each need their own.
template<class T>
T AnimationCurveTpl<T>::Evaluate(float t, Cache* userCache)
{
    // A NaN time reads as the curve's start.
    if (t != t)
        t = m_Curve.empty() ? 0.0f : m_Curve[0].time;
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    Cache& cache = userCache ? *userCache : m_Cache;
    // The span is half open, so a time exactly on a key belongs to the segment that starts there.
    // A hit returns before any look at the keys.
    if (cache.time <= t && t < cache.timeEnd)
        return EvaluateCache(cache, t);
    if (!IsValid())
        return Zero<T>();

    const float first = m_Curve[0].time;
    const float last = m_Curve.back().time;
    int lhs, rhs;
    if (t >= last)
    {
        if (m_PostInfinity == kWrapClamp)
        {
            // One fill covers all times from the last key on.
            SetConstantCache(cache, last, kInfinity, m_Curve.back().value);
        }
        else if (m_PostInfinity == kWrapRepeat)
        {
            // Rounding in Repeat can land just outside the range; the clamp brings it back before
            // the search.
            float u = std::clamp(Repeat(t, first, last), first, last);
            FindSegment(cache, u, lhs, rhs);
            CalculateCacheData(cache, lhs, rhs, t - u);
        }
        else
        {
            // The remaining modes are computed directly and leave the cache as it was.
            return EvaluateUncached(t);
        }
    }
    else if (t < first)
    {
        if (m_PreInfinity == kWrapClamp)
        {
            // The span starts 1000 before t, so that times somewhat earlier still hit it. With the
            // first key at 0, t = -5 caches -1005 to 0; an earlier time refills it.
            SetConstantCache(cache, t - 1000.0f, first, m_Curve[0].value);
        }
        else if (m_PreInfinity == kWrapRepeat)
        {
            float u = Repeat(t, first, last);
            FindSegment(cache, u, lhs, rhs);
            CalculateCacheData(cache, lhs, rhs, t - u);
        }
        else
        {
            return EvaluateUncached(t);
        }
    }
    else
    {
        FindSegment(cache, t, lhs, rhs);
        CalculateCacheData(cache, lhs, rhs, 0.0f);
    }
    return EvaluateCache(cache, t);
}

// Holds the end values outside the keys whatever the wrap modes say. It has a cache of its own
// because the same time can give another value in Evaluate, and a shared span would mix the two.
template<class T>
T AnimationCurveTpl<T>::EvaluateClamped(float t, Cache* userCache)
{
    // A NaN time reads as the curve's start.
    if (t != t)
        t = m_Curve.empty() ? 0.0f : m_Curve[0].time;
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    Cache& cache = userCache ? *userCache : m_ClampCache;
    if (!(cache.time <= t && t < cache.timeEnd))
    {
        const float first = m_Curve[0].time;
        const float last = m_Curve.back().time;
        // A t equal to the last key goes on to the search, which returns that key for both ends;
        // the distance is then 0 and the key's value comes out.
        if (t > last)
            SetConstantCache(cache, last, kInfinity, m_Curve.back().value);
        else if (t < first)
            SetConstantCache(cache, t - 1000.0f, first, m_Curve[0].value);
        else
        {
            int lhs, rhs;
            FindSegment(cache, t, lhs, rhs);
            CalculateCacheData(cache, lhs, rhs, 0.0f);
        }
    }
    return EvaluateCache(cache, t);
}

// Evaluates without writing to the curve: the cache serves only as a search hint. The segment is
// worked out directly in normalised time, so a stepped or zero-length one needs its own branch
// here too.
template<class T>
T AnimationCurveTpl<T>::EvaluateUncached(float t) const
{
    // No keys: zero, as the cached evaluation answers.
    if (m_Curve.empty())
        return Zero<T>();
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    if (t != t)
        t = m_Curve[0].time;
    float u = WrapTime(t);
    int lhs, rhs;
    FindSegment(m_Cache, u, lhs, rhs);
    const Key& l = m_Curve[lhs];
    const Key& r = m_Curve[rhs];
    float dx = r.time - l.time;
    // Both ends are the same key when t falls on the last one; s = 0 then yields its value.
    float s = dx != 0.0f ? (u - l.time) / dx : 0.0f;
    const bool wholeStep = StepsAsWhole<T>() && AnyInfinite(l.outSlope, r.inSlope);
    T v;
    for (int c = 0; c < Components<T>(); ++c)
    {
        float lv = Comp(l.value)[c];
        float outSlope = Comp(l.outSlope)[c];
        float inSlope = Comp(r.inSlope)[c];
        if (wholeStep || outSlope == kInfinity || inSlope == kInfinity)
            Comp(v)[c] = lv;
        else if (dx != 0.0f)
            Comp(v)[c] = HermiteInterpolate(s, lv, outSlope * dx, inSlope * dx, Comp(r.value)[c]);
        else
            Comp(v)[c] = HermiteInterpolate(0.0f, lv, 0.0f, 0.0f, 0.0f);
    }
    return v;
}

// Inserts the key at its place in time order and returns the index, or -1 when a key has exactly
// this time. Keys from that index on move up by one.
template<class T>
int AnimationCurveTpl<T>::AddKey(const Key& key)
{
    InvalidateCache();
    int i = LowerBound(key.time);
    if (i < int(m_Curve.size()) && m_Curve[i].time == key.time)
        return -1;
    m_Curve.insert(size_t(i), key);
    return i;
}

template<class T>
int AnimationCurveTpl<T>::AddKeySmooth(float time, const T& value)
{
    int i = AddKey(Key(time, value));
    if (i < 0)
        return -1;
    // The neighbours' tangents depend on the new key as well, so all three are recomputed and any
    // slopes set on them before are lost.
    if (i > 0)
        SmoothKeyTangent(*this, i - 1, 0.0f);
    SmoothKeyTangent(*this, i, 0.0f);
    if (i + 1 < int(m_Curve.size()))
        SmoothKeyTangent(*this, i + 1, 0.0f);
    return i;
}

// Replaces a key and returns its new index, which differs from the old one when the key passes
// others. Returns -1 for a bad index or a time that is taken.
template<class T>
int AnimationCurveTpl<T>::MoveKey(int index, const Key& inKey)
{
    if (index < 0 || index >= int(m_Curve.size()))
        return -1;
    // Copied because inKey may refer to a key of this very curve, which the erase below shifts.
    // Erasing first also keeps the key from colliding with itself.
    Key key = inKey;
    const Key old = m_Curve[index];
    InvalidateCache();
    m_Curve.erase(size_t(index));

    const int count = int(m_Curve.size());
    int s = FindSegmentStrict(key.time);
    if (s >= 0)
    {
        auto near = [&](int i) { return std::fabs(m_Curve[i].time - key.time) <= 0.00001f; };
        bool collides = (s >= 1 && near(s - 1)) || near(std::min(s, count - 1)) || (s + 1 < count && near(s + 1)) ||
                        near(count - 1);
        // Only the time falls back; the new value and slopes are kept. Moving the key at 0.5 among
        // 0, 0.5, 1 and 2 to 1.000001 lands too close to 1, so it stays at 0.5 with its new value.
        if (collides)
            key.time = old.time;
    }

    InvalidateCache();
    int i = LowerBound(key.time);
    if (i < int(m_Curve.size()) && m_Curve[i].time == key.time)
    {
        // The new time is taken: put the key back where it was rather than
        // losing it.
        m_Curve.insert(size_t(index), old);
        return -1;
    }
    m_Curve.insert(size_t(i), key);
    return i;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    m_Curve.erase(size_t(first), size_t(last));
    InvalidateCache();
}

// Keys are taken in the given order, so they have to arrive sorted by time.
template<class T>
void AnimationCurveTpl<T>::Assign(const Key* first, const Key* last)
{
    m_Curve.assign(first, last);
    RemoveInvalidKeys();
    InvalidateCache();
}

// Packs the keys with finite time and value to the front, in order. Slopes are not tested, since
// an infinite slope is a legal step. The caches are left to the caller.
template<class T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    size_t out = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Key& k = m_Curve[i];
        bool valid = IsFiniteBits(k.time);
        for (int c = 0; c < Components<T>(); ++c)
            valid = valid && IsFiniteBits(Comp(k.value)[c]);
        if (valid)
            m_Curve[out++] = k;
    }
    m_Curve.resize(out);
}

// A slope is value per time, so it shrinks as time stretches: with s = 2 a key at 3 with slope 4
// moves to 6 with slope 2. s has to be positive, because a negative factor would reverse the key
// order.
template<class T>
void AnimationCurveTpl<T>::ScaleTime(float s)
{
    for (Key& k : m_Curve)
    {
        k.time *= s;
        for (int c = 0; c < Components<T>(); ++c)
        {
            Comp(k.inSlope)[c] /= s;
            Comp(k.outSlope)[c] /= s;
        }
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPreWrapMode(int mode)
{
    // A cached span beyond the keys was built under the old mode, hence the invalidation.
    m_PreInfinity = MapFromScripting(mode);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostWrapMode(int mode)
{
    m_PostInfinity = MapFromScripting(mode);
    InvalidateCache();
}

template<class T>
int AnimationCurveTpl<T>::GetPreWrapMode() const
{
    return MapToScripting(m_PreInfinity);
}

template<class T>
int AnimationCurveTpl<T>::GetPostWrapMode() const
{
    return MapToScripting(m_PostInfinity);
}

// Blends the end values p0 and p1 and the end slopes for s from 0 to 1. m0 and m1 are per unit of
// s, so callers multiply time slopes by the segment length. s = 0 gives exactly p0 and s = 1 gives
// p1.
float HermiteInterpolate(float s, float p0, float m0, float m1, float p1)
{
    float s2 = s * s;
    float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (s3 - 2.0f * s2 + s) * m0 + (s3 - s2) * m1 +
           (3.0f * s2 - 2.0f * s3) * p1;
}

// The derivative by s, m0 at s = 0 and m1 at s = 1. Divide it by the segment length for a slope in
// time.
float HermiteDerivative(float s, float p0, float m0, float m1, float p1)
{
    float s2 = s * s;
    return (6.0f * s2 - 6.0f * s) * p0 + (3.0f * s2 - 4.0f * s + 1.0f) * m0 + (3.0f * s2 - 2.0f * s) * m1 +
           (6.0f * s - 6.0f * s2) * p1;
}

// Makes the key that would split the segment at t without bending it: value and slope are those of
// the curve there. For a line from 0 to 2 over two units, t = 1 gives value 1 and slope 2 / 2 = 1.
// A t clearly outside gives the nearer end's value with flat slopes.
template<class T>
KeyframeTpl<T> InterpolateKeyframe(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t)
{
    float dx = rhs.time - lhs.time;
    float s = (t - lhs.time) / dx;
    if (s < -0.00001f)
        return KeyframeTpl<T>(t, lhs.value);
    if (s > 1.00001f)
        return KeyframeTpl<T>(t, rhs.value);

    KeyframeTpl<T> k;
    k.time = t;
    const bool wholeStep = StepsAsWhole<T>() && AnyInfinite(lhs.outSlope, rhs.inSlope);
    for (int c = 0; c < Components<T>(); ++c)
    {
        float lv = Comp(lhs.value)[c], rv = Comp(rhs.value)[c];
        float m0 = Comp(lhs.outSlope)[c], m1 = Comp(rhs.inSlope)[c];
        if (m0 == kInfinity || m1 == kInfinity)
        {
            Comp(k.value)[c] = lv;
            // Both new slopes stay infinite, so each half of the split segment still steps.
            Comp(k.inSlope)[c] = Comp(k.outSlope)[c] = kInfinity;
            continue;
        }
        Comp(k.value)[c] = wholeStep ? lv : HermiteInterpolate(s, lv, m0 * dx, m1 * dx, rv);
        // A segment too short to divide by gets a fixed steep slope instead.
        float slope = dx > 1.745329237161969e-7f ? HermiteDerivative(s, lv, m0 * dx, m1 * dx, rv) / dx : 5729578.0f;
        Comp(k.inSlope)[c] = Comp(k.outSlope)[c] = slope;
    }
    return k;
}

// Sets both slopes of a key from its neighbours, overwriting a step if there was one. The first
// and last key have one neighbour, so they take the plain slope to it and ignore bias. A single
// key is left alone.
template<class T>
void SmoothKeyTangent(AnimationCurveTpl<T>& curve, int i, float bias)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    typedef KeyframeTpl<T> Key;
    auto slopeOf = [](const Key& a, const Key& b, int c)
    { return (Comp(b.value)[c] - Comp(a.value)[c]) / (b.time - a.time); };
    Key& k = curve.GetKey(i);
    for (int c = 0; c < Components<T>(); ++c)
    {
        float slope;
        if (i == 0)
            slope = slopeOf(curve.GetKey(0), curve.GetKey(1), c);
        else if (i == count - 1)
            slope = slopeOf(curve.GetKey(count - 2), curve.GetKey(count - 1), c);
        else
        {
            const Key& p = curve.GetKey(i - 1);
            const Key& n = curve.GetKey(i + 1);
            slope = MiddleSlope(p, k, n, c, bias);
        }
        Comp(k.inSlope)[c] = Comp(k.outSlope)[c] = slope;
    }
    // The slopes were written through a reference, which the curve cannot notice by itself.
    curve.InvalidateCache();
}

template<class T>
void SmoothKeyTangentLoop(AnimationCurveTpl<T>& curve, int i, float bias)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    typedef KeyframeTpl<T> Key;
    // First and last key count as the same point of the loop, so the neighbour before key 0 is
    // count - 2 and the one after the last key is 1.
    const Key& p = curve.GetKey(i == 0 ? count - 2 : i - 1);
    const Key& n = curve.GetKey(i == count - 1 ? 1 : i + 1);
    Key& k = curve.GetKey(i);
    for (int c = 0; c < Components<T>(); ++c)
    {
        float slope = MiddleSlope(p, k, n, c, bias);
        Comp(k.inSlope)[c] = Comp(k.outSlope)[c] = slope;
    }
    curve.InvalidateCache();
}

void MakeLinearTangents(AnimationCurve& curve)
{
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
    {
        Keyframe& a = curve.GetKey(i);
        Keyframe& b = curve.GetKey(i + 1);
        // With both slopes equal to the slope between the keys, the cubic and square terms vanish
        // and the segment is straight. The first key's inSlope and the last key's outSlope are not
        // touched.
        float slope = (a.value - b.value) / (a.time - b.time);
        a.outSlope = slope;
        b.inSlope = slope;
    }
    curve.InvalidateCache();
}

template<class T>
void AddLoopingKey(AnimationCurveTpl<T>& curve, float loopTime)
{
    if (curve.IsValid())
    {
        const KeyframeTpl<T>& first = curve.GetKey(0);
        // Repeats the first value at loopTime so the curve closes. The slopes given here are
        // provisional, as the loop smoothing below replaces those of both end keys. If a key
        // already has this time, none is added and that key keeps its value.
        curve.AddKey(KeyframeTpl<T>(loopTime, first.value, first.outSlope, first.outSlope));
        SmoothKeyTangentLoop(curve, 0, 0.0f);
        SmoothKeyTangentLoop(curve, curve.GetKeyCount() - 1, 0.0f);
    }
    curve.InvalidateCache();
}

// Copies the part from start to end into destination, moved so that start becomes time 0. For keys
// at 0, 1, 2 and 3, a clip from 0.5 to 2.5 yields keys at 0, 0.5, 1.5 and 2. A range of 0.001 or
// less returns false with destination untouched. Only keys are replaced; destination keeps its
// wrap modes.
template<class T>
bool ClipAnimationCurve(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float start, float end)
{
    if (!source.IsValid())
        return false;
    // Taken before the clamp, so a start ahead of the first key leaves that gap at the front of
    // the clip.
    const float offset = -start;
    float first, last;
    source.GetRange(first, last);
    start = std::clamp(start, first, last);
    end = std::clamp(end, first, last);
    if (std::fabs(end - start) <= 0.001f)
        return false;

    int e = source.FindClosestKeyIndex(start);
    int f = source.FindClosestKeyIndex(end);
    KeyframeArray<KeyframeTpl<T>> keys;
    keys.reserve(size_t(std::max(f - e, 0) + 3));

    if (std::fabs(start - source.GetKey(e).time) <= 0.001f)
    {
        keys.push_back(source.GetKey(e));
        ++e;
    }
    else
    {
        // Cannot be -1: start is clamped to the range and not near its closest key, so it lies
        // strictly between the ends.
        int s = source.FindSegmentStrict(start);
        keys.push_back(InterpolateKeyframe(source.GetKey(s), source.GetKey(s + 1), start));
        if (start > source.GetKey(e).time)
            ++e;
    }

    // m ends up one past the last source key inside the range, as e is the first one inside.
    int m;
    if (std::fabs(end - source.GetKey(f).time) <= 0.001f)
    {
        keys.push_back(source.GetKey(f));
        m = f;
    }
    else
    {
        int s = source.FindSegmentStrict(end);
        keys.push_back(InterpolateKeyframe(source.GetKey(s), source.GetKey(s + 1), end));
        m = end > source.GetKey(f).time ? f + 1 : f;
    }

    // The two boundary keys are already in place, so the inner ones go between them at index 1.
    if (e < m)
        keys.insert(1, &source.GetKey(e), &source.GetKey(e) + (m - e));

    for (KeyframeTpl<T>& k : keys)
        k.time += offset;
    destination.Assign(keys.begin(), keys.end());
    return destination.IsValid();
}

namespace
{
const float kSampleTolerance = 0.000002f;

// The source key (or interpolated key) at time t.
Keyframe SampleSourceKey(const AnimationCurve& source, float t)
{
    const int count = source.GetKeyCount();
    if (count == 0)
        return Keyframe(t, 0.0f);
    if (count == 1)
        return Keyframe(t, source.GetKey(0).value);
    CurveEvaluationCache<float> local;
    int i = source.FindIndexForSampling(local, t);
    // A key that exists is returned as it is, because an interpolated one would lose the
    // difference between its in and out slopes.
    if (std::fabs(source.GetKey(i).time - t) <= kSampleTolerance)
        return source.GetKey(i);
    if (std::fabs(source.GetKey(i + 1).time - t) <= kSampleTolerance)
        return source.GetKey(i + 1);
    return InterpolateKeyframe(source.GetKey(i), source.GetKey(i + 1), t);
}

int WrapModeFromSource(int mode)
{
    return (mode >= 0 && mode <= 3) ? mode : kWrapClamp;
}

// Writes one scalar curve into component c of a wider curve. Key times may differ per component,
// so a destination that has keys first gains one at each source time it lacks, then each of its
// keys receives component c sampled from the source. With x keys at 0 and 2 and y keys at 0, 1 and
// 2, the y pass adds a key at 1 with x interpolated, then fills y at all three.
template<class T>
void CombineCurveComponent(const AnimationCurve& source, int c, AnimationCurveTpl<T>& destination,
                           const T& defaultValue)
{
    typedef KeyframeTpl<T> Key;
    if (c == 0)
    {
        destination.m_PreInfinity = WrapModeFromSource(source.m_PreInfinity);
        destination.m_PostInfinity = WrapModeFromSource(source.m_PostInfinity);
        destination.InvalidateCache();
    }
    if (destination.GetKeyCount() > 0)
    {
        for (int k = 0; k < source.GetKeyCount(); ++k)
        {
            float t = source.GetKey(k).time;
            // Interpolation needs a pair of keys; a single one is copied to the new time instead.
            if (destination.IsValid() && destination.GetKeyCount() > 1)
            {
                CurveEvaluationCache<T> local;
                int i = destination.FindIndexForSampling(local, t);
                if (std::fabs(t - destination.GetKey(i).time) <= kSampleTolerance ||
                    std::fabs(t - destination.GetKey(i + 1).time) <= kSampleTolerance)
                    continue;
                destination.AddKey(InterpolateKeyframe(destination.GetKey(i), destination.GetKey(i + 1), t));
            }
            else
            {
                Key copy = destination.GetKey(0);
                copy.time = t;
                destination.AddKey(copy);
            }
        }
        for (int k = 0; k < destination.GetKeyCount(); ++k)
        {
            Key& key = destination.GetKey(k);
            Keyframe s = SampleSourceKey(source, key.time);
            Comp(key.value)[c] = s.value;
            Comp(key.inSlope)[c] = s.inSlope;
            Comp(key.outSlope)[c] = s.outSlope;
        }
    }
    else
    {
        for (int k = 0; k < source.GetKeyCount(); ++k)
        {
            const Keyframe& s = source.GetKey(k);
            // The first curve to arrive supplies the key times; the other components hold the
            // default with flat slopes until their own pass.
            Key key(s.time, defaultValue);
            Comp(key.value)[c] = s.value;
            Comp(key.inSlope)[c] = s.inSlope;
            Comp(key.outSlope)[c] = s.outSlope;
            destination.m_Curve.push_back(key);
        }
    }
    destination.InvalidateCache();
    destination.m_RotationOrder = source.m_RotationOrder;
}
} // namespace

void CombineVector3CurveComponent(const AnimationCurve& source, int component, AnimationCurveVec3& destination,
                                  const Vector3f& defaultValue)
{
    CombineCurveComponent(source, component, destination, defaultValue);
}

void CombineQuaternionCurveComponent(const AnimationCurve& source, int component, AnimationCurveQuat& destination,
                                     const Quaternionf& defaultValue)
{
    CombineCurveComponent(source, component, destination, defaultValue);
}

// A quaternion and its negation are the same rotation, but component-wise interpolation between
// opposite signs takes the long way round. Each key is therefore negated when its dot product with
// the one before is negative: (0, 0, 0, -1) after (0, 0, 0, 1) is flipped. Key 0 is compared with
// the last key.
void EnsureQuaternionContinuity(AnimationCurveQuat& curve)
{
    if (!curve.IsValid())
        return;
    const int count = curve.GetKeyCount();
    for (int i = 0; i < count; ++i)
    {
        const Quaternionf& previous = curve.GetKey(i == 0 ? count - 1 : i - 1).value;
        QuaternionKeyframe& k = curve.GetKey(i);
        if (Dot(previous, k.value) < 0.0f)
            k.value = -k.value;
    }
    // Tangents come after all the flips, because each depends on its neighbours' final signs.
    for (int i = 0; i < count; ++i)
        SmoothKeyTangent(curve, i, 0.0f);
}

void FixQuaternionLoopEnd(AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    QuaternionKeyframe& lastKey = curve.GetKey(count - 1);
    // Brings the last key to the sign of the one before it, so the tangent below is not taken
    // across a flip.
    if (Dot(curve.GetKey(count - 2).value, lastKey.value) < 0.0f)
        lastKey.value = -lastKey.value;
    SmoothKeyTangentLoop(curve, count - 1, 0.0f);
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A new value type needs its own lines, and must consist of floats.
template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template struct CurveEvaluationCache<float>;
template struct CurveEvaluationCache<Vector3f>;
template struct CurveEvaluationCache<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
template Keyframe InterpolateKeyframe(const Keyframe&, const Keyframe&, float);
template Vector3Keyframe InterpolateKeyframe(const Vector3Keyframe&, const Vector3Keyframe&, float);
template QuaternionKeyframe InterpolateKeyframe(const QuaternionKeyframe&, const QuaternionKeyframe&, float);
template void SmoothKeyTangent(AnimationCurve&, int, float);
template void SmoothKeyTangent(AnimationCurveQuat&, int, float);
template void SmoothKeyTangentLoop(AnimationCurve&, int, float);
template void SmoothKeyTangentLoop(AnimationCurveQuat&, int, float);
template void SmoothKeyTangent(AnimationCurveVec3&, int, float);
template void SmoothKeyTangentLoop(AnimationCurveVec3&, int, float);
template void AddLoopingKey(AnimationCurve&, float);
template void AddLoopingKey(AnimationCurveVec3&, float);
template void AddLoopingKey(AnimationCurveQuat&, float);
template bool ClipAnimationCurve(const AnimationCurve&, AnimationCurve&, float, float);
template bool ClipAnimationCurve(const AnimationCurveVec3&, AnimationCurveVec3&, float, float);
template bool ClipAnimationCurve(const AnimationCurveQuat&, AnimationCurveQuat&, float, float);
