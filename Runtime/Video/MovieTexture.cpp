/*
 * Keeps a list of the live movie textures, which each one joins in its constructor and leaves in
 * its destructor, so that one call can pause, resume, stop or release them all. A flag on each
 * movie tells a pause made by the list from one made by the movie itself.
 */
#include "Runtime/Video/MovieTexture.h"

#include <algorithm>
#include <vector>

ORVEX_IMPLEMENT_CLASS(MovieTexture, 152)

namespace
{
std::vector<MovieTexture*>& LiveMovies()
{
    static std::vector<MovieTexture*> s_Movies;
    return s_Movies;
}

// Over a copy: a step may take a movie off the list.
template<class Visit>
void ForEachMovie(Visit&& visit)
{
    const std::vector<MovieTexture*> movies = LiveMovies();
    for (MovieTexture* movie : movies)
        visit(*movie);
}
} // namespace

MovieTexture::MovieTexture(MemoryLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode)
{
    LiveMovies().push_back(this);
}

MovieTexture::~MovieTexture()
{
    std::vector<MovieTexture*>& movies = LiveMovies();
    movies.erase(std::remove(movies.begin(), movies.end(), this), movies.end());
}

void MovieTexture::Play()
{
    m_PausedByList = false;
    BaseVideoTexture::Play();
}

void MovieTexture::Pause()
{
    m_PausedByList = false;
    BaseVideoTexture::Pause();
}

void MovieTexture::Stop()
{
    m_PausedByList = false;
    BaseVideoTexture::Stop();
}

void MovieTexture::PauseAll()
{
    ForEachMovie(
        [](MovieTexture& movie)
        {
            if (!movie.IsPlaying())
                return;
            // The base pause is called directly because the override would clear the flag; a movie
            // that is not playing is skipped above and so stays unmarked.
            movie.BaseVideoTexture::Pause();
            movie.m_PausedByList = true;
        });
}

void MovieTexture::UpdateAll()
{
    ForEachMovie([](MovieTexture& movie) { movie.UpdateFrame(); });
}

void MovieTexture::StopAll()
{
    ForEachMovie([](MovieTexture& movie) { movie.Stop(); });
}

void MovieTexture::ResumeAll()
{
    ForEachMovie(
        [](MovieTexture& movie)
        {
            // Play clears the mark, so a second ResumeAll starts nothing.
            if (movie.m_PausedByList)
                movie.Play();
        });
}

void MovieTexture::ReleaseAll()
{
    ForEachMovie([](MovieTexture& movie) { movie.GetMoviePlayback().SetAudioChannel(nullptr); });
}

int32_t MovieTexture::GetLiveCount()
{
    return static_cast<int32_t>(LiveMovies().size());
}
