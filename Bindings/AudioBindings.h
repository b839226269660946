#pragma once

// The audio module's registration (kModuleAudio): its initialisation and
// clean-up come from the audio library (Runtime/Audio/AudioWiring.h); its
// internal-call entry fills the audio manager's script hooks with the
// managed configuration-changed dispatcher (AudioSettings.
// InvokeOnAudioConfigurationChanged, from the audio class cache) and
// registers the internal calls of AudioSource (AudioSourceBindings.cpp) and
// of the mixer classes (AudioMixerBindings.cpp).
//
// Threading: main thread.

void RegisterAudioInternalCalls();
void RegisterAudioSourceBindings();
void RegisterAudioMixerBindings();
