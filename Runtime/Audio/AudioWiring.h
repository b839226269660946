#pragma once

// The audio library's one wiring entry ("audio" in the player's wiring list)
// and the audio module's start-up and clean-up. The module's initialisation
// makes the module interface object (label "Audio"); installing the wiring
// puts it in the audio module slot and fills the player-loop slots 40
// (AudioFixedUpdateHook: the fixed-step audio update, only while play mode is
// active this frame), 79 (AudioUpdateHook: the frame's audio update) and 89
// (AudioMovieUpdateHook: the legacy movie textures' end-of-frame update, only
// while the loop runs and a graphics device exists). Uninstalling empties the
// three slots and the module slot; the module's clean-up frees the object.
//
// Threading: main thread, outside any frame.

class AudioModuleInterface;

void InstallAudioWiring();
void UninstallAudioWiring();

void InitializeAudioModule();
void CleanupAudioModule();
// The module's interface object (made on first use).
AudioModuleInterface& GetAudioModule();

void AudioFixedUpdateHook();
void AudioUpdateHook();
void AudioMovieUpdateHook();
