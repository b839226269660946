#pragma once

// The audio module's registration (kModuleAudio): its initialisation and
// clean-up come from the audio library (Runtime/Audio/AudioWiring.h); its
// internal-call entry fills the audio manager's script hooks with the
// managed configuration-changed dispatcher (AudioSettings.
// InvokeOnAudioConfigurationChanged, from the audio class cache) and
// registers the internal calls of AudioSource (AudioSourceBindings.cpp) and
// of the mixer classes (AudioMixerBindings.cpp). The two playable-graph
// audio calls exist but no table registers them.
//
// Threading: main thread.

#include <cstdint>

struct PlayableHandle;

void RegisterAudioInternalCalls();
void RegisterAudioSourceBindings();
void RegisterAudioMixerBindings();

// The graph's audio outputs: -1 for an invalid graph (its check logs why).
int32_t AudioPlayableGraph_internalAudioOutputCount(PlayableHandle* graph);
// The handle of audio output `index` into *output; false, with the null
// handle, for an invalid graph or no such output.
bool AudioPlayableGraph_InternalGetAudioOutput(PlayableHandle* graph, int32_t index, PlayableHandle* output);
