#pragma once

// The clip as the sound layer sees it (class 271): a named asset holding the
// fields the sound manager and the handles read (compression format,
// frequency, length, the preload flag and the resource its bytes come from),
// its reference-counted back-reference record (the link that the sound
// instances made for it hold) and its node in the manager's list of clips
// whose samples changed at run time. The audio clip derives from it and
// serializes these fields; the calls below are what the sound layer asks of
// a clip, answered by the clip classes.
//
// Threading: main thread. Ownership: the clip owns its link record (it
// detaches it when it goes; handles still holding the record then read no
// clip) and its node.

#include <cstdint>

#include "Kits/FMOD/FMODTypes.h"
#include "Runtime/Audio/sound/SoundLink.h"
#include "Runtime/Core/Plugins/StreamedResource.h"
#include "Runtime/Core/Utilities/List.h"
#include "Runtime/ObjectModel/NamedObject.h"

class SoundHandle;

class SampleClip : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    SampleClip(MemoryLabel label, ObjectCreationMode mode);
    ~SampleClip() override;

    ORVEX_DECLARE_CLASS(SampleClip, NamedObject)

    // The clip's back-reference record (target: this clip).
    SoundLink* GetLink() const { return m_Link; }
    const StreamedResource& GetResource() const { return m_Resource; }

    // A background read the clip asked for has been overtaken by a later
    // batch (the sound must be taken as it is now).
    virtual bool HasStaleBackgroundRead() const { return false; }
    // A stream of this clip played to its end; the clip lets go of its own
    // handle when it refers to the same sound.
    virtual void OnStreamEnded(const SoundHandle& handle) { (void)handle; }
    // Lets go of the clip's audio data.
    virtual void UnloadAudioData() {}
    // A sound made for this clip failed to open, for the kit's reason.
    virtual void OnSoundFailed(FMOD::Result result) { (void)result; }

    int32_t m_CompressionFormat = 0;
    int32_t m_Frequency = 0;
    // Seconds.
    float m_Length = 0.0f;
    bool m_PreloadAudioData = false;
    StreamedResource m_Resource;
    // Membership in the sound manager's modified-clip list.
    ListNode<SampleClip> m_ModifiedNode;

private:
    SoundLink* m_Link;
};
