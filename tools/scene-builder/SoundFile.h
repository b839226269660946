#pragma once

// What an AudioClip stores about its sound, read from the bytes of a WAV or
// an Ogg Vorbis file: the kind (the clip's compression format), the
// channels, the sample rate, the bits of a sample and the length. The clip
// keeps the file's bytes as they are in its resource file, and the sound
// kit decodes them by their content when the clip loads; the player answers
// a clip's length, rate and channels from these stored numbers, so they must
// be the file's own.
//
// WAV: a RIFF "WAVE" file with a "fmt " chunk of integer PCM (1), floating
// point (3) or the extensible form (0xFFFE) over either, and a "data"
// chunk; the length is the data's frames over the rate. Ogg: the first
// page's identification packet of a Vorbis stream gives channels and rate;
// the last page of that stream gives the granule position, the frames.
//
// Outside data: every size and offset is checked against the bytes; the
// first problem gives a message and false.
//
// Threading: any thread; no engine state.

#include <cstddef>
#include <cstdint>
#include <string>

struct SoundFileInfo
{
    // The clip's "m_CompressionFormat": 0 PCM (a WAV file), 1 Vorbis.
    int32_t compressionFormat = 0;
    int32_t channels = 0;
    int32_t frequency = 0;
    int32_t bitsPerSample = 0;
    uint64_t frames = 0;
    // Seconds: frames / frequency, rounded so that frequency x length is
    // never below the frames (the player counts samples so).
    float length = 0.0f;
};

bool ReadSoundFileInfo(const uint8_t* bytes, size_t size, SoundFileInfo& info, std::string& problem);
