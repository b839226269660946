#pragma once

// The audio module's registration (kModuleAudio): its initialisation and
// clean-up come from the audio library (Runtime/Audio/AudioWiring.h); its
// internal-call entry fills the audio manager's script hooks with the
// managed configuration-changed dispatcher (AudioSettings.
// InvokeOnAudioConfigurationChanged, from the audio class cache) and
// registers six tables in this order: audio (the settings, clip and
// listener calls, the components' rows of AudioComponentBindings.cpp, the
// microphone's), mixer, mixer snapshot, mixer group (AudioMixerBindings.cpp),
// webcam texture and movie texture (VideoTextureBindings.cpp). The two
// playable-graph audio calls exist but no table registers them.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/InternalCallRegistration.h"

struct PlayableHandle;

void RegisterAudioInternalCalls();

// The module's tables in registration order, each ended by a null name.
constexpr size_t kAudioBindingTableCount = 6;
void GetAudioBindingTables(InternalCallTable (&tables)[kAudioBindingTableCount]);

// The pieces the tables are made of.
InternalCallTable GetAudioComponentCalls();
InternalCallTable GetAudioMixerCalls();
InternalCallTable GetAudioMixerSnapshotCalls();
InternalCallTable GetAudioMixerGroupCalls();
InternalCallTable GetWebCamTextureCalls();
InternalCallTable GetMovieTextureCalls();

// The graph's audio outputs: -1 for an invalid graph (its check logs why).
int32_t AudioPlayableGraph_internalAudioOutputCount(PlayableHandle* graph);
// The handle of audio output `index` into *output; false, with the null
// handle, for an invalid graph or no such output.
bool AudioPlayableGraph_InternalGetAudioOutput(PlayableHandle* graph, int32_t index, PlayableHandle* output);
