// MovieTexture objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the texture's data. Whatever the data:
// the read keeps the movie bytes as stored, the queries answer without a
// loaded movie (no stream, no image, not playing), and the texture written
// back reads again to the same writing.

#include <cstring>

#include "Runtime/Video/Textures/MovieTexture.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tools/ogg-writer/OggWriter.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(MovieTexture& movie)
{
    const MoviePlayback& playback = movie.GetMoviePlayback();
    FUZZ_CHECK(!playback.HasAudio() && !playback.HasVideo());
    FUZZ_CHECK(!movie.IsPlaying());
    FUZZ_CHECK(movie.GetImageBuffer() == nullptr);
    FUZZ_CHECK(movie.GetDataWidth() == 16 && movie.GetDataHeight() == 16);
    (void)movie.GetLoop();
    (void)movie.GetAudioClipInstanceID();
    FUZZ_CHECK(movie.GetAudioClip() == nullptr);
    // Pause and stop of an unloaded movie do nothing.
    movie.Pause();
    movie.Stop();
    FUZZ_CHECK(!movie.IsPlaying());
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(MovieTexture, CheckKept)

// movie_texture: mode byte, then a stored texture that loops over a small
// writer movie with a clip reference, for each reader.
void SeedMovieTexture(const std::filesystem::path& folder)
{
    TypedObjectHolder<MovieTexture> movie;
    movie.object->Reset();
    movie.object->SetName("intro");
    movie.object->SetLoop(true);
    movie.object->SetAudioClipInstanceID(0);
    OggWriterOptions options;
    options.width = 16;
    options.height = 16;
    options.frameCount = 2;
    const std::vector<uint8_t> bytes = WriteOgg(options);
    movie.object->GetMovieData().resize_uninitialized(bytes.size());
    std::memcpy(movie.object->GetMovieData().data(), bytes.data(), bytes.size());
    SeedEachReader(folder, "movie_texture", "looping", *movie.object);
}
FUZZ_SEEDS(SeedMovieTexture)
