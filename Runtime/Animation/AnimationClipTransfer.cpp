// The stored form of AnimationClip (version 6) and of its curve records:
// the rotation curves plain or compressed, the other curve sets, the muscle
// clip blob behind its stored size, the binding constant and the events;
// the read-time conversions of versions 4 and 5; the check of a read muscle
// clip.

#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/CompressedRotationCurve.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// The script field is declared as PPtr<Object>, so the type name it is stored under has to be
// given by hand.
const char* const kScriptType = "PPtr<MonoScript>";

// Shared by FloatCurve and PPtrCurve, whose records end in the same four fields. The order and the
// names are part of the stored form, so a change here alters both records.
template<class TransferFunction, class Record>
void TransferBinding(TransferFunction& transfer, Record& record)
{
    transfer.Transfer(record.attribute, "attribute");
    transfer.Transfer(record.path, "path");
    transfer.Transfer(record.classID, "classID");
    transfer.TransferWithTypeString(record.script, "script", kScriptType, kNoTransferFlags);
}

// The reader's file, for the errors of a damaged clip.
template<class TransferFunction>
const char* ReadPath(TransferFunction& transfer)
{
    // The cached reader is asked for only in reading instantiations; if constexpr discards the
    // call in the others, which get an empty path.
    if constexpr (TransferFunction::IsReading())
        return transfer.GetCachedReader().GetPathName();
    else
        return "";
}
} // namespace

const char* QuaternionCurve::GetTypeString()
{
    return "QuaternionCurve";
}
template<class TransferFunction>
void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
}

const char* Vector3Curve::GetTypeString()
{
    return "Vector3Curve";
}
template<class TransferFunction>
void Vector3Curve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
}

const char* FloatCurve::GetTypeString()
{
    return "FloatCurve";
}
template<class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    TransferBinding(transfer, *this);
}

const char* PPtrCurve::GetTypeString()
{
    return "PPtrCurve";
}
template<class TransferFunction>
void PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    TransferBinding(transfer, *this);
}

// Unlike the four curve records, this one is stored under a name that differs from its C++ name.
const char* ClipBindingConstant::GetTypeString()
{
    return "AnimationClipBindingConstant";
}
template<class TransferFunction>
void ClipBindingConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(genericBindings, "genericBindings");
    transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
}

// Entry i of the result packs rotation curve i, path included, and the array is resized to match,
// so a clip without rotation curves gives an empty one.
void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed) const
{
    compressed.resize_initialized(m_RotationCurves.size());
    bool reported = false;
    for (uint32_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& entry = m_RotationCurves[i];
        compressed[i].CompressQuatCurve(entry.path, entry.curve);
        // Only the first key is examined, and the key count is tested before it so that an empty
        // curve is skipped. A first key at -0.5 is logged, while one at -0.000001 passes as
        // rounding. One message covers the whole clip, however many curves qualify.
        if (!reported && entry.curve.GetKeyCount() != 0 && entry.curve.GetKey(0).time < -0.00001f)
        {
            ORVEX_REPORT(kLogModeLog, GetInstanceID(),
                         "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, "
                         "as negative time keys are not supported in compressed animation clips!",
                         GetName());
            reported = true;
        }
    }
}

// Replaces the clip's rotation curves with the unpacked ones. A false result does not undo this:
// the array keeps one entry for each packed curve.
bool AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed)
{
    m_RotationCurves.resize_initialized(compressed.size());
    bool sound = true;
    // The call stands left of && so that it runs for each curve. With the operands swapped, the
    // first damaged curve would stop the unpacking of those after it.
    for (uint32_t i = 0; i < compressed.size(); ++i)
        sound = compressed[i].DecompressQuatCurve(m_RotationCurves[i].path, m_RotationCurves[i].curve) && sound;
    return sound;
}

// Needs m_Compressed to be settled already, since it decides which of the two arrays carries the
// data. A plain clip transfers its curves and then an empty packed array; a compressed clip
// transfers an empty plain array and then the packed one.
template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    // The unused-asset scan leaves the packed curves out.
    const bool packed = m_Compressed && !transfer.HasFlag(kTransferUnusedAssetScan);
    dynamic_array<QuaternionCurve> none(kMemTempAlloc);
    dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
    if constexpr (TransferFunction::IsWriting())
        if (packed)
            CompressRotationCurves(compressed);
    transfer.Transfer(m_Compressed ? none : m_RotationCurves, "m_RotationCurves", kMetaHideInEditor);
    // Reached with a true condition only by a compressed clip in the scan. A plain clip also has
    // packed false but goes on, so its empty packed array is still transferred.
    if (m_Compressed && !packed)
        return;
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
    {
        // Damage is reported but does not stop the read; the clip goes on with what the unpacking
        // left.
        if (m_Compressed && !DecompressRotationCurves(compressed))
            ORVEX_ERROR("The animation clip '%s' in '%s' has a damaged compressed rotation curve", GetName(),
                        ReadPath(transfer));
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        // Runs before anything is read because an earlier muscle clip lives in the arena that is
        // about to be refilled. It also releases the binding arrays, so these must be transferred
        // after this method.
        ClearRuntimeData();
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        // The stored size is a hint: one chunk of it, within reason and
        // within what the rest of the data can hold (a record takes at most
        // four times its stored bytes in memory).
        const uint64_t left = uint64_t(transfer.GetCachedReader().GetBytesLeftInRange()) * 4 + 64;
        // The smallest of three limits wins. With a stored size of 1,000,000 and 1,000 bytes left
        // to read, left is 1,000 * 4 + 64 = 4,064, and that is what gets reserved.
        uint64_t reserve = m_MuscleClipSize < kMaxReserve ? m_MuscleClipSize : kMaxReserve;
        m_ClipAllocator.Reserve(size_t(reserve < left ? reserve : left));
        m_MuscleClip = m_ClipAllocator.Construct<ClipMuscleConstant>();
        ClipMuscleConstant scratch;
        {
            BlobTransferScope<TransferFunction> scope(transfer, m_ClipAllocator);
            // If the arena gave no object, the fields are read into scratch, so the stream still
            // moves past them and the binding constant after them is read from the right place.
            transfer.Transfer(m_MuscleClip != nullptr ? *m_MuscleClip : scratch, "m_MuscleClip");
        }
        if (m_MuscleClip == nullptr)
            m_MuscleClipSize = 0;
    }
    else
    {
        // A clip without a muscle clip is written with size 0 and a default
        // one.
        ChainedBlobAllocator scratchArena(kMemTempAlloc);
        ClipMuscleConstant defaults;
        ClipMuscleConstant& source = m_MuscleClip != nullptr ? *m_MuscleClip : defaults;
        // A local copy, so the member stays as it is. Size 0 makes HasMuscleClip false after a
        // later read, even though that read constructs a default object.
        uint32_t size = m_MuscleClip != nullptr ? m_MuscleClipSize : 0;
        transfer.Transfer(size, "m_MuscleClipSize");
        BlobTransferScope<TransferFunction> scope(
            transfer, m_MuscleClip != nullptr ? static_cast<BlobAllocator&>(m_ClipAllocator) : scratchArena);
        transfer.Transfer(source, "m_MuscleClip");
    }
}

// Expects the muscle clip to have been read in full. The check returns null for a sound one,
// otherwise a phrase that completes the error sentence.
void AnimationClip::CheckMuscleClip(const char* path)
{
    if (!HasMuscleClip())
        return;
    const char* problem = CheckClipMuscleConstant(*m_MuscleClip);
    if (problem == nullptr)
        return;
    ORVEX_ERROR("The animation clip '%s' in '%s' is damaged: the muscle clip %s; it plays without it", GetName(),
                path != nullptr ? path : "", problem);
    // The muscle clip lies in the arena, so the pointer and size are reset together with its
    // release; a pointer left behind would dangle.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Release();
}

// The sequence of calls is the stored layout, and some steps also depend on earlier ones:
// m_Compressed comes before the rotation curves, and the muscle clip before the binding constant.
template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Version 5 and older kept the kind of clip as a number: 1 legacy.
        if (transfer.IsOldVersion(5))
        {
            // Replaces the value m_Legacy has just been given: a stored 1 makes the clip legacy, a
            // stored 2 does not.
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }
    transfer.Transfer(m_Compressed, "m_Compressed", kMetaNotEditable);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kMetaNotEditable);
    // Three bools come before this point; the padding realigns the stream for the arrays that
    // follow.
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kMetaHideInEditor);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaHideInEditor);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kMetaHideInEditor);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaHideInEditor);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaHideInEditor);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kMetaHideInEditor);
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Version 4 and older named a generic clip's root curves motion
        // curves.
        if (transfer.IsOldVersion(4) && !IsHumanMotion())
            RenameMotionCurvesToRootCurves(m_FloatCurves);
    }
    // Comes last, when the stream is past the muscle clip, so dropping it cannot disturb the
    // reading of other fields. The range is invalidated after the check, so the cached times
    // cannot outlast the data they came from.
    if constexpr (TransferFunction::IsReading())
    {
        CheckMuscleClip(ReadPath(transfer));
        InvalidateRange();
        // The events read may differ from those the playables last saw.
        NotePlayableChange();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
