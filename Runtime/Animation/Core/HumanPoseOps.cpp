/*
 * Combines human poses part by part, with small visitor templates that hand each transform or
 * value part to a function. ForEachTransform and ForEachValue visit every part, ForEachMaskedValue
 * visits the selected value parts only, and CopyOrReset keeps, copies or resets each part by its
 * mask bit. A weighted sum needs a fixed order: HumanPoseClearForSum, one HumanPoseAccumulate per
 * pose, then HumanPoseFinishSum, because the rotations in between are not unit length.
 * HumanPoseSub makes a difference that HumanPoseAddMasked can lay over another pose. No state is
 * kept between calls.
 */
#include "Runtime/Animation/Core/HumanPoseOps.h"

#include <utility>

#include "Runtime/Animation/Core/PoseMath.h"
#include "Runtime/Animation/Core/Skeleton.h"

using math::float3;
using math::float4;
using math::xform;

namespace
{
// The ranges join without gaps and must agree with the pose's array sizes: 1 + 55 muscles ends at
// the goals' 56, four goals end at 60, two hands at 62 and eight translations at 70. A longer
// array would run into the bits of the next part.
constexpr uint32_t kBodyBit = 0;
constexpr uint32_t kFirstMuscleBit = 1;
constexpr uint32_t kFirstGoalBit = 56;
constexpr uint32_t kLeftHandBit = 60;
constexpr uint32_t kFirstTDoFBit = 62;
constexpr uint32_t kMaskBits = 70;

// Each transform part with its mask bit.
template<class Pose, class Function>
void ForEachTransform(Pose& pose, Function function)
{
    // The bit tells the function which part it holds, so that it can fetch the same part of
    // another pose through TransformOf.
    function(pose.m_RootX, kBodyBit);
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        function(pose.m_GoalArray[g].m_X, kFirstGoalBit + g);
}

float3 Scale3(const float3& v, float w)
{
    return float3(v.x * w, v.y * w, v.z * w);
}

float3 One3()
{
    // The member named unused is set too, so that everything the vector stores is 1 and not only
    // x, y and z.
    float3 one(1.0f, 1.0f, 1.0f);
    one.unused = 1.0f;
    return one;
}

// normalise(w * q.xyz, q.w)
float4 Partial(const float4& q, float w)
{
    // Scaling x, y and z but not w scales the tangent of the half angle, not the angle itself. A
    // 90 degree turn at w = 0.5 has tangent 1 * 0.5, which is a turn of about 53 degrees. At w = 1
    // a unit q comes back unchanged.
    return math::Normalize4(float4(q.x * w, q.y * w, q.z * w, q.w));
}

float4 Nlerp(const float4& a, const float4& b, float w)
{
    // q and -q are the same rotation, so b is flipped into the hemisphere of a first. Without that
    // the blend could take the long way round, or pass close to a zero quaternion that has no
    // direction to normalise.
    const float4 aligned = math::Dot4(a, b) < 0.0f ? -b : b;
    return math::Normalize4(a + (aligned - a) * w);
}

// Clears the finger muscles only; the hand's other fields keep their values.
void ResetHand(HandPose& hand)
{
    for (float& dof : hand.m_DoFArray)
        dof = 0.0f;
}

// Copies or resets one part by its bit.
void CopyOrReset(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, bool copy)
{
    // A part whose bit is clear is reset in either mode. A part whose bit is set is taken from
    // source when copy is true and stays as it is otherwise. With copy false the source is never
    // read, which is why callers may pass the destination twice.
    ForEachTransform(destination,
                     [&](xform& x, uint32_t bit)
                     {
                         if (HumanPoseMaskIsSet(mask, bit))
                         {
                             if (copy)
                                 x = bit == kBodyBit ? source.m_RootX : source.m_GoalArray[bit - kFirstGoalBit].m_X;
                         }
                         else
                             x = xform();
                     });
    for (uint32_t m = 0; m < HumanPose::kDoFCount; ++m)
        destination.m_DoFArray[m] = HumanPoseMaskIsSet(mask, kFirstMuscleBit + m)
                                        ? (copy ? source.m_DoFArray[m] : destination.m_DoFArray[m])
                                        : 0.0f;
    // Both arrays are in mask bit order, so that index h goes with bit 60 + h: left hand 60, right
    // hand 61.
    HandPose* hands[2] = {&destination.m_LeftHandPose, &destination.m_RightHandPose};
    const HandPose* sourceHands[2] = {&source.m_LeftHandPose, &source.m_RightHandPose};
    for (int h = 0; h < 2; ++h)
    {
        if (!HumanPoseMaskIsSet(mask, kLeftHandBit + uint32_t(h)))
            ResetHand(*hands[h]);
        else if (copy)
            for (uint32_t d = 0; d < HandPose::kDoFCount; ++d)
                hands[h]->m_DoFArray[d] = sourceHands[h]->m_DoFArray[d];
    }
    for (uint32_t i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        if (!HumanPoseMaskIsSet(mask, kFirstTDoFBit + i))
            destination.m_TDoFArray[i] = float3();
        else if (copy)
            destination.m_TDoFArray[i] = source.m_TDoFArray[i];
    }
}

// out[i] = f(a[i], b[i]) over every value part (TDoF x, y, z).
template<class Function>
void ForEachValue(HumanPose& out, const HumanPose& a, const HumanPose& b, Function f)
{
    // out may be the same pose as a or b: each element is read before the element of the same
    // index is written.
    for (uint32_t m = 0; m < HumanPose::kDoFCount; ++m)
        out.m_DoFArray[m] = f(a.m_DoFArray[m], b.m_DoFArray[m]);
    for (uint32_t d = 0; d < HandPose::kDoFCount; ++d)
    {
        out.m_LeftHandPose.m_DoFArray[d] = f(a.m_LeftHandPose.m_DoFArray[d], b.m_LeftHandPose.m_DoFArray[d]);
        out.m_RightHandPose.m_DoFArray[d] = f(a.m_RightHandPose.m_DoFArray[d], b.m_RightHandPose.m_DoFArray[d]);
    }
    for (uint32_t i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        const float3 x = a.m_TDoFArray[i], y = b.m_TDoFArray[i];
        out.m_TDoFArray[i].x = f(x.x, y.x);
        out.m_TDoFArray[i].y = f(x.y, y.y);
        out.m_TDoFArray[i].z = f(x.z, y.z);
    }
}

// The same over the masked value parts only.
template<class Function>
void ForEachMaskedValue(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, Function f)
{
    // Parts whose bit is clear are left as they are here, whereas CopyOrReset resets them.
    for (uint32_t m = 0; m < HumanPose::kDoFCount; ++m)
        if (HumanPoseMaskIsSet(mask, kFirstMuscleBit + m))
            destination.m_DoFArray[m] = f(destination.m_DoFArray[m], source.m_DoFArray[m]);
    const HandPose* sourceHands[2] = {&source.m_LeftHandPose, &source.m_RightHandPose};
    HandPose* hands[2] = {&destination.m_LeftHandPose, &destination.m_RightHandPose};
    for (int h = 0; h < 2; ++h)
        if (HumanPoseMaskIsSet(mask, kLeftHandBit + uint32_t(h)))
            for (uint32_t d = 0; d < HandPose::kDoFCount; ++d)
                hands[h]->m_DoFArray[d] = f(hands[h]->m_DoFArray[d], sourceHands[h]->m_DoFArray[d]);
    for (uint32_t i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        if (!HumanPoseMaskIsSet(mask, kFirstTDoFBit + i))
            continue;
        float3& x = destination.m_TDoFArray[i];
        const float3& y = source.m_TDoFArray[i];
        x.x = f(x.x, y.x);
        x.y = f(x.y, y.y);
        x.z = f(x.z, y.z);
    }
}

// The bit must be 0 or 56 to 59, as ForEachTransform supplies it. Any other bit would index
// outside the goal array.
const xform& TransformOf(const HumanPose& pose, uint32_t bit)
{
    return bit == kBodyBit ? pose.m_RootX : pose.m_GoalArray[bit - kFirstGoalBit].m_X;
}

float3 MirrorX(const float3& v)
{
    float3 r = v;
    r.x = -r.x;
    return r;
}

float4 MirrorRotation(const float4& q)
{
    // Reflecting a rotation across the X = 0 plane keeps the axis component along X and negates
    // the other two. A 30 degree turn about Y becomes -30 degrees about Y, while a turn about X
    // stays the same.
    return float4(q.x, -q.y, -q.z, q.w);
}
} // namespace

bool HumanPoseMaskIsSet(const HumanPoseMask& mask, uint32_t bit)
{
    // Bits 0-31 are in word0, 32-63 in word1 and 64-95 in word2; goal bit 60 is bit 28 of word1.
    // The shift is taken modulo 32 and is therefore defined even for a bit past 95, which the test
    // below then answers with false.
    const uint32_t word = bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2);
    return bit < 96 && ((word >> (bit % 32)) & 1u) != 0;
}

void HumanPoseMaskFillAll(HumanPoseMask& mask)
{
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = 0xFFFFFFFFu;
    // 70 - 64 leaves six bits in the last word, so the value is (1 << 6) - 1 = 63.
    // HumanPoseMaskedCopy compares against exactly this pattern.
    mask.word2 = (1u << (kMaskBits - 64)) - 1u;
}

void HumanPoseReset(HumanPose& pose)
{
    // This relies on a default-constructed mask having every bit clear, so that each part takes
    // the reset branch.
    HumanPoseMask none;
    CopyOrReset(pose, pose, none, false);
}

void HumanPoseClearForSum(HumanPose& pose)
{
    ForEachTransform(pose,
                     [](xform& x, uint32_t)
                     {
                         // The rotation starts at zero, not identity, so that the first
                         // accumulated pose is not pulled towards identity. It is no valid
                         // rotation until HumanPoseFinishSum has normalised it. The scale is 1
                         // from the start because accumulation never touches it.
                         x.t = float3();
                         x.q = float4(0.0f, 0.0f, 0.0f, 0.0f);
                         x.s = One3();
                     });
    ForEachValue(pose, pose, pose, [](float, float) { return 0.0f; });
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    // With musclesOnly the destination keeps its own body and goal transforms.
    if (!musclesOnly)
        ForEachTransform(destination, [&](xform& x, uint32_t bit) { x = TransformOf(source, bit); });
    ForEachValue(destination, source, source, [](float a, float) { return a; });
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    // Selected parts stay as they are, since copy is false; the pose is passed as its own source
    // only to fill the argument.
    CopyOrReset(pose, pose, mask, false);
}

void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    HumanPoseMask full;
    HumanPoseMaskFillAll(full);
    // A full mask selects every part, so a plain copy gives the same result without testing bits.
    // A mask with further bits set past 69 fails this comparison but still ends the same through
    // CopyOrReset. With a partial mask the unselected parts of the destination are reset, not
    // kept.
    if (mask.word0 == full.word0 && mask.word1 == full.word1 && mask.word2 == full.word2)
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    CopyOrReset(destination, source, mask, true);
}

void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    // The transforms are composed, so the order of a and b matters for them; for the value parts
    // it does not.
    ForEachTransform(out, [&](xform& x, uint32_t bit) { x = ComposeXform(TransformOf(a, bit), TransformOf(b, bit)); });
    ForEachValue(out, a, b, [](float x, float y) { return float(double(x) + double(y)); });
}

void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    ForEachTransform(out,
                     [&](xform& x, uint32_t bit)
                     {
                         const xform& p = TransformOf(a, bit);
                         const xform& r = TransformOf(b, bit);
                         // The conjugate is the inverse only for a unit quaternion, so b's
                         // rotations must be normalised.
                         const float4 inverse = math::QuatConj(r.q);
                         // The result is built in a local because x may be the very transform that
                         // p or r refers to, when out is a or b.
                         xform d;
                         // The offset is expressed in the frame of b, which is what
                         // HumanPoseAddMasked expects when it rotates the offset by its
                         // destination. Adding the difference at weight 1 onto b, with b's scale
                         // at 1, leads back to the position and rotation of a.
                         d.t = math::Store3(math::QuatRotate(inverse, math::Load(p.t) - math::Load(r.t)));
                         d.q = math::QuatMul(inverse, p.q);
                         // Scales are not compared: a difference has scale 1 whatever the two
                         // inputs hold.
                         d.s = One3();
                         x = d;
                     });
    ForEachValue(out, a, b, [](float x, float y) { return float(double(x) - double(y)); });
}

void HumanPoseWeight(HumanPose& out, const HumanPose& in, float w)
{
    ForEachTransform(out,
                     [&](xform& x, uint32_t bit)
                     {
                         const xform& source = TransformOf(in, bit);
                         x.t = Scale3(source.t, w);
                         // The rotation is weakened towards identity by Partial, while position
                         // and values are multiplied by w directly.
                         x.q = Partial(source.q, w);
                         x.s = One3();
                     });
    ForEachValue(out, in, in, [w](float x, float) { return x * w; });
}

void HumanPoseAccumulate(HumanPose& sum, const HumanPose& pose, float w)
{
    ForEachTransform(sum,
                     [&](xform& x, uint32_t bit)
                     {
                         const xform& source = TransformOf(pose, bit);
                         x.t.x += source.t.x * w;
                         x.t.y += source.t.y * w;
                         x.t.z += source.t.z * w;
                         // Each rotation is flipped into the hemisphere of the sum so far, or
                         // opposite signs of the same rotation would cancel out. For the first
                         // pose the sum is zero, the dot product is 0 and the rotation goes in
                         // unflipped.
                         const float4 q = math::Dot4(x.q, source.q) < 0.0f ? -source.q : source.q;
                         x.q = x.q + q * w;
                     });
    ForEachValue(sum, sum, pose, [w](float s, float v) { return s + v * w; });
}

void HumanPoseFinishSum(HumanPose& sum, float totalWeight)
{
    // Weights summing to 0.25 leave a rest of 0.75, while a total above 1 gives a rest of 0 and
    // not a negative one.
    float rest = 1.0f - totalWeight;
    rest = rest < 0.0f ? 0.0f : (rest > 1.0f ? 1.0f : rest);
    // Adding the rest to w mixes in the identity rotation, and normalising makes the sum a
    // rotation again. A single 90 degree turn at weight 0.25 ends at about 22 degrees. With no
    // pose added and a total of 0 the result is the identity. Positions and value parts are not
    // rescaled, so theirs remain plain weighted sums.
    ForEachTransform(sum, [rest](xform& x, uint32_t) { x.q = math::Normalize4(x.q + float4(0.0f, 0.0f, 0.0f, rest)); });
}

void HumanPoseBlendMasked(HumanPose& destination, const HumanPose& source, float w, const HumanPoseMask& mask)
{
    // Written as a negated test so that a NaN weight also leaves the destination untouched.
    if (!(w > 0.0f))
        return;
    // From weight 1 on the source is taken as it is, so larger weights do not overshoot and no
    // rounding creeps in.
    const bool whole = w >= 1.0f;
    ForEachTransform(destination,
                     [&](xform& x, uint32_t bit)
                     {
                         if (!HumanPoseMaskIsSet(mask, bit))
                             return;
                         const xform& s = TransformOf(source, bit);
                         if (whole)
                         {
                             x = s;
                             return;
                         }
                         x.t = math::Store3(math::Load(x.t) + (math::Load(s.t) - math::Load(x.t)) * w);
                         x.s = math::Store3(math::Load(x.s) + (math::Load(s.s) - math::Load(x.s)) * w);
                         x.q = Nlerp(x.q, s.q, w);
                     });
    // A value of 0.8 blended with 0.4 at w = 0.25 gives 0.8 * 0.75 + 0.4 * 0.25 = 0.7. The
    // products are formed in double and rounded to float once at the end.
    const double keep = 1.0 - double(w);
    ForEachMaskedValue(destination, source, mask,
                       [whole, keep, w](float d, float s)
                       { return whole ? s : float(double(d) * keep + double(s) * double(w)); });
}

void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, float w, const HumanPoseMask& mask)
{
    if (!(w > 0.0f))
        return;
    ForEachTransform(destination,
                     [&](xform& x, uint32_t bit)
                     {
                         if (!HumanPoseMaskIsSet(mask, bit))
                             return;
                         const xform& s = TransformOf(source, bit);
                         // The offset is scaled and turned by the destination's rotation as it was
                         // before this addition, so this line has to come before x.q is changed.
                         // The weight is not capped at 1 here, and the destination's scale stays
                         // as it is.
                         const float4 moved = math::QuatRotate(x.q, math::Load(x.s) * math::Load(Scale3(s.t, w)));
                         x.t = math::Store3(math::Load(x.t) + moved);
                         x.q = math::QuatMul(x.q, Partial(s.q, w));
                     });
    ForEachMaskedValue(destination, source, mask, [w](float d, float s) { return d + w * s; });
}

void HumanPoseMirror(HumanPose& pose)
{
    constexpr float kBodySigns[21] = {1, -1, -1, 1, -1, 0, -1, -1, 0, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (uint32_t m = 0; m < 21; ++m)
        pose.m_DoFArray[m] *= kBodySigns[m];
    // Leg muscles 21-28 are the left side and 29-36 the right in the same order, so the sides
    // trade places without a change of sign.
    for (uint32_t m = 0; m < 8; ++m)
        std::swap(pose.m_DoFArray[21 + m], pose.m_DoFArray[29 + m]);
    // The same for shoulder, arm and hand: 37-45 on the left against 46-54 on the right.
    for (uint32_t m = 0; m < 9; ++m)
        std::swap(pose.m_DoFArray[37 + m], pose.m_DoFArray[46 + m]);
    for (uint32_t d = 0; d < HandPose::kDoFCount; ++d)
        std::swap(pose.m_LeftHandPose.m_DoFArray[d], pose.m_RightHandPose.m_DoFArray[d]);

    // Goals 0 left foot, 1 right foot, 2 left hand, 3 right hand: the
    // transforms change sides, their weights and hints stay.
    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    // This runs after the swaps, so each goal mirrors the transform that came from the other side.
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        x.t = MirrorX(x.t);
        // The half turn, about Y for the feet and about Z for the hands, is multiplied on the
        // right and so acts in the goal's own frame. The body transform below gets no such turn.
        const float4 halfTurn = g < 2 ? float4(0.0f, 1.0f, 0.0f, 0.0f) : float4(0.0f, 0.0f, 1.0f, 0.0f);
        x.q = math::Normalize4(math::QuatMul(MirrorRotation(x.q), halfTurn));
    }
    pose.m_RootX.t = MirrorX(pose.m_RootX.t);
    pose.m_RootX.q = MirrorRotation(pose.m_RootX.q);
    for (float3& t : pose.m_TDoFArray)
        t = MirrorX(t);
    // Entries 4 and 5 are the upper legs and 6 and 7 the shoulders, in the order of kTDoFBones.
    // Entries 0 to 3 lie on the spine and have no partner, so for them negating x is enough.
    std::swap(pose.m_TDoFArray[4], pose.m_TDoFArray[5]);
    std::swap(pose.m_TDoFArray[6], pose.m_TDoFArray[7]);
}
