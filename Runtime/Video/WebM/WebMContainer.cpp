/*
 * Indexes a WebM byte source and reads single clusters from it on demand. Open walks the source
 * once with WebMIndexCallback, which records tracks, cues and cluster positions but skips the
 * cluster bodies. LoadCluster later starts a fresh parser at a recorded position, and
 * ClusterCallback collects that cluster's blocks with their frames and times in nanoseconds. Both
 * walks read through ParserReader and check elements of known size against the source length. The
 * container keeps a pointer to the caller's byte reader, so that reader must stay alive until
 * Close.
 */
#include "Runtime/Video/WebM/WebMContainer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include "Runtime/Video/WebM/WebMSources.h"

namespace
{
// A stop the walk asks for itself (the cluster it wanted has ended).
constexpr int32_t kStopAfterCluster = 1;
// The byte source failed to deliver bytes it has.
constexpr int32_t kSourceFailed = 2;

// The parser's cursor over the byte reader. The parser asks for element
// headers a few bytes at a time, so small reads are served from a window
// read ahead; reads larger than the window go to the source directly.
class ParserReader : public webm::Reader
{
public:
    // A walk may start anywhere: Open passes position 0, LoadCluster the start of a cluster.
    // Positions stay absolute in the source, so the ones the parser reports can be stored and
    // reused.
    ParserReader(WebMByteReader& reader, uint64_t length, uint64_t position)
        : m_Reader(reader), m_Length(length), m_Position(position)
    {
    }

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* done) override
    {
        *done = 0;
        // The inner minimum makes the remainder 0 when the cursor is at or past the end, where a
        // plain unsigned subtraction could wrap.
        const uint64_t take = std::min<uint64_t>(count, m_Length - std::min(m_Length, m_Position));
        if (take == 0)
            return webm::Status(webm::Status::kEndOfFile);
        // The window serves a read only when it holds all of it. With bytes 0 to 65535 loaded, 12
        // bytes at 65530 end at 65542, so the window is refilled from 65530.
        if (m_Position >= m_WindowStart && m_Position + take <= m_WindowStart + m_Window.size())
            std::memcpy(buffer, m_Window.data() + (m_Position - m_WindowStart), size_t(take));
        else if (take >= kWindowSize)
        {
            if (m_Reader.Read(int64_t(m_Position), int64_t(take), buffer) != 0)
                return webm::Status(kSourceFailed);
        }
        else
        {
            const uint64_t fill = std::min<uint64_t>(kWindowSize, m_Length - m_Position);
            m_Window.resize(size_t(fill));
            if (m_Reader.Read(int64_t(m_Position), int64_t(fill), m_Window.data()) != 0)
            {
                // The buffer was resized for a read that failed; emptying it keeps a later read
                // from being served from it.
                m_Window.clear();
                return webm::Status(kSourceFailed);
            }
            m_WindowStart = m_Position;
            std::memcpy(buffer, m_Window.data(), size_t(take));
        }
        m_Position += take;
        *done = take;
        return webm::Status(take == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    webm::Status Skip(std::uint64_t count, std::uint64_t* done) override
    {
        *done = 0;
        const uint64_t take = std::min<uint64_t>(count, m_Length - std::min(m_Length, m_Position));
        if (take == 0)
            return webm::Status(webm::Status::kEndOfFile);
        // Only the cursor moves, so passing over a large cluster costs no source read. The window
        // can stay, because Read compares positions afresh.
        m_Position += take;
        *done = take;
        return webm::Status(take == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    std::uint64_t Position() const override { return m_Position; }

private:
    static constexpr uint64_t kWindowSize = 64 * 1024;

    WebMByteReader& m_Reader;
    uint64_t m_Length;
    uint64_t m_Position;
    std::vector<uint8_t> m_Window;
    uint64_t m_WindowStart = 0;
};

// Every element of known size must end within the source.
webm::Status CheckBounds(const webm::ElementMetadata& metadata, uint64_t sourceLength)
{
    if (metadata.size == webm::kUnknownElementSize || metadata.position == webm::kUnknownElementPosition)
        return webm::Status(webm::Status::kOkCompleted);
    const uint64_t header = metadata.header_size == webm::kUnknownHeaderSize ? 0 : metadata.header_size;
    // Subtracting step by step avoids a sum that could wrap. In a source of 1000 bytes, an element
    // at 900 with an 8-byte header may hold 92 bytes; 93 is an overflow.
    if (metadata.position > sourceLength || header > sourceLength - metadata.position ||
        metadata.size > sourceLength - metadata.position - header)
        return webm::Status(webm::Status::kElementOverflow);
    return webm::Status(webm::Status::kOkCompleted);
}

// Frames read into the entry's frame list.
webm::Status ReadFrame(webm::Reader* reader, std::uint64_t* remaining, std::vector<uint8_t>& into)
{
    const size_t start = into.size();
    // A frame of 4 GiB or more is refused before the vector grows to its size.
    if (*remaining > std::numeric_limits<uint32_t>::max())
        return webm::Status(webm::Status::kNotEnoughMemory);
    into.resize(start + size_t(*remaining));
    size_t at = start;
    // Read may deliver less than asked, so the loop runs on until the remainder is 0, which the
    // parser expects of a frame callback that answers completed.
    while (*remaining > 0)
    {
        std::uint64_t done = 0;
        const webm::Status status = reader->Read(size_t(*remaining), into.data() + at, &done);
        at += size_t(done);
        *remaining -= done;
        if (status.code != webm::Status::kOkCompleted && status.code != webm::Status::kOkPartial)
            return status;
        if (done == 0)
            return webm::Status(webm::Status::kEndOfFile);
    }
    return webm::Status(webm::Status::kOkCompleted);
}
} // namespace

int64_t WebMScaleTime(int64_t units, uint64_t scale)
{
    if (scale == 0 || units == 0)
        return 0;
    // The 128-bit product cannot overflow, so it can be compared with the 64-bit limits
    // afterwards. 5000 units at a scale of 1000000 give 5000000000 ns, or 5 seconds.
    const __int128 product = __int128(units) * __int128(scale);
    if (product > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (product < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return int64_t(product);
}

class WebMIndexCallback : public webm::Callback
{
public:
    explicit WebMIndexCallback(WebMContainer& container) : m_Container(container) {}

    webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        return CheckBounds(metadata, m_Container.m_SourceLength);
    }
    webm::Status OnEbml(const webm::ElementMetadata&, const webm::Ebml&) override
    {
        sawHeader = true;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnSegmentBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        // One segment is played: a second one ends the walk.
        if (sawSegment)
            return webm::Status(kStopAfterCluster);
        *action = webm::Action::kRead;
        sawSegment = true;
        // Cue positions count from the first byte after the segment's header, so that offset is
        // kept for FindClusterForCue.
        if (metadata.header_size != webm::kUnknownHeaderSize && metadata.position != webm::kUnknownElementPosition)
            m_Container.m_SegmentDataStart = metadata.position + metadata.header_size;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override
    {
        // The scale is stored before use: the duration here and the cue points met later are
        // multiplied by it.
        m_Container.m_TimecodeScale = info.timecode_scale.value();
        const double duration = info.duration.is_present() ? info.duration.value() : 0.0;
        const double ns = duration * double(m_Container.m_TimecodeScale);
        // The bound lies just under the int64 limit of about 9.22e18, so the cast is defined; a
        // NaN fails the tests and gives 0. A duration of 12500 at scale 1000000 gives 12.5
        // seconds.
        m_Container.m_DurationNs = ns > 0.0 && ns < 9.2e18 ? int64_t(ns) : 0;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override
    {
        WebMTrack track;
        track.number = entry.track_number.value();
        track.type = uint64_t(entry.track_type.value());
        track.codecId = entry.codec_id.value();
        track.codecPrivate = entry.codec_private.value();
        // An absent language stays empty instead of taking the parser's default value.
        track.language = entry.language.is_present() ? entry.language.value() : std::string();
        track.defaultDuration = entry.default_duration.value();
        if (entry.video.is_present())
        {
            const webm::Video& video = entry.video.value();
            track.pixelWidth = video.pixel_width.value();
            track.pixelHeight = video.pixel_height.value();
            track.displayWidth = video.display_width.value();
            track.displayHeight = video.display_height.value();
            track.hasAlpha = video.alpha_mode.value() == 1;
            track.frameRate = video.frame_rate.is_present() ? video.frame_rate.value() : 0.0;
        }
        m_Container.m_Tracks.push_back(std::move(track));
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnClusterBegin(const webm::ElementMetadata& metadata, const webm::Cluster& cluster,
                                webm::Action* action) override
    {
        *action = webm::Action::kSkip;
        if (metadata.position == webm::kUnknownElementPosition)
            return webm::Status(webm::Status::kInvalidElementValue);
        // The timecode is kept in the file's units, unlike the cue times, which are scaled.
        m_Container.m_Clusters.push_back({metadata.position, cluster.timecode.value()});
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnCuePoint(const webm::ElementMetadata&, const webm::CuePoint& point) override
    {
        const uint64_t time = point.time.value();
        for (const webm::Element<webm::CueTrackPositions>& positions : point.cue_track_positions)
        {
            WebMCue cue;
            // The unsigned time is capped before the signed conversion, which could otherwise turn
            // it negative.
            cue.time = WebMScaleTime(time > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(time),
                                     m_Container.m_TimecodeScale);
            cue.track = positions.value().track.value();
            cue.clusterPosition = positions.value().cluster_position.value();
            cue.blockNumber = positions.value().block_number.value();
            m_Container.m_Cues.push_back(cue);
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    bool sawHeader = false;
    bool sawSegment = false;

private:
    WebMContainer& m_Container;
};

namespace
{
// Gathers the blocks of all tracks in file order. Each block opens an entry, and the frames and
// the addition that follow go to the last entry, so the order of the parser's calls matters.
class ClusterCallback : public webm::Callback
{
public:
    ClusterCallback(uint64_t sourceLength, uint64_t timecodeScale, std::vector<WebMBlockEntry>& entries)
        : m_SourceLength(sourceLength), m_Scale(timecodeScale), m_Entries(entries)
    {
    }

    webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        return CheckBounds(metadata, m_SourceLength);
    }
    webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                                webm::Action* action) override
    {
        *action = webm::Action::kRead;
        const uint64_t timecode = cluster.timecode.value();
        m_ClusterTime = timecode > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(timecode);
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
                                    webm::Action* action) override
    {
        return BeginEntry(block, action);
    }
    webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override
    {
        return BeginEntry(block, action);
    }
    webm::Status OnBlockGroupEnd(const webm::ElementMetadata&, const webm::BlockGroup& group) override
    {
        if (m_Entries.empty() || !group.additions.is_present())
            return webm::Status(webm::Status::kOkCompleted);
        // Additions are read at the end of the group, when the parser has them and the group's
        // block is already the last entry. Id 1 is where WebM carries alpha data.
        for (const webm::Element<webm::BlockMore>& more : group.additions.value().block_mores)
            if (more.value().id.value() == 1)
            {
                m_Entries.back().addition = more.value().data.value();
                break;
            }
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnFrame(const webm::FrameMetadata&, webm::Reader* reader, std::uint64_t* remaining) override
    {
        if (m_Entries.empty())
            return webm::Status(webm::Status::kInvalidElementValue);
        // A laced block reports several frames, each stored in its own buffer.
        std::vector<uint8_t>& frame = m_Entries.back().frames.emplace_back();
        return ReadFrame(reader, remaining, frame);
    }
    webm::Status OnClusterEnd(const webm::ElementMetadata&, const webm::Cluster&) override
    {
        // Without this stop the parser would run on into the next cluster and add its blocks too.
        return webm::Status(kStopAfterCluster);
    }

private:
    webm::Status BeginEntry(const webm::Block& block, webm::Action* action)
    {
        *action = webm::Action::kRead;
        WebMBlockEntry& entry = m_Entries.emplace_back();
        entry.track = block.track_number;
        // The cluster's time is at most INT64_MAX: the sum saturates there.
        const int64_t units = block.timecode > 0 && m_ClusterTime > INT64_MAX - block.timecode
                                  ? INT64_MAX
                                  : m_ClusterTime + block.timecode;
        // Block times are signed offsets from the cluster: cluster 5000 and block -20 make 4980
        // units, 4.98 seconds at scale 1000000.
        entry.time = WebMScaleTime(units, m_Scale);
        return webm::Status(webm::Status::kOkCompleted);
    }

    uint64_t m_SourceLength;
    uint64_t m_Scale;
    int64_t m_ClusterTime = 0;
    std::vector<WebMBlockEntry>& m_Entries;
};
} // namespace

bool WebMContainer::Open(WebMByteReader& reader)
{
    // A source already open is dropped first, so a failed open leaves the container closed rather
    // than on the previous source.
    Close();
    int64_t total = 0;
    if (reader.Length(&total, nullptr) != 0 || total <= 0)
        return false;
    m_Reader = &reader;
    m_SourceLength = uint64_t(total);
    WebMIndexCallback callback(*this);
    ParserReader cursor(reader, m_SourceLength, 0);
    webm::WebmParser parser;
    const webm::Status status = parser.Feed(&callback, &cursor);
    // The parser's own failure codes are negative, so the positive stop code cannot be mistaken
    // for one.
    const bool complete = status.code == webm::Status::kOkCompleted || status.code == kStopAfterCluster;
    if (!complete || !callback.sawHeader || !callback.sawSegment)
    {
        Close();
        return false;
    }
    return true;
}

void WebMContainer::Close()
{
    m_Reader = nullptr;
    m_SourceLength = 0;
    m_SegmentDataStart = 0;
    // The scale returns to the format's default, 1 millisecond per unit, which a walk uses until
    // it meets an Info element.
    m_TimecodeScale = 1000000;
    m_DurationNs = 0;
    m_Tracks.clear();
    m_Cues.clear();
    m_Clusters.clear();
}

int64_t WebMContainer::FindClusterForCue(const WebMCue& cue) const
{
    if (cue.clusterPosition > UINT64_MAX - m_SegmentDataStart)
        return -1;
    // With segment data at 48, a cue position of 4096 means the cluster at 4144. Only an exact
    // start matches; a cue pointing elsewhere gives -1.
    const uint64_t position = m_SegmentDataStart + cue.clusterPosition;
    for (size_t i = 0; i < m_Clusters.size(); ++i)
        if (m_Clusters[i].position == position)
            return int64_t(i);
    return -1;
}

bool WebMContainer::LoadCluster(size_t index, std::vector<WebMBlockEntry>& entries) const
{
    entries.clear();
    if (m_Reader == nullptr || index >= m_Clusters.size())
        return false;
    ClusterCallback callback(m_SourceLength, m_TimecodeScale, entries);
    ParserReader cursor(*m_Reader, m_SourceLength, m_Clusters[index].position);
    webm::WebmParser parser;
    // Tells the parser that it starts mid-file, so that it accepts a cluster first instead of
    // expecting the EBML header.
    parser.DidSeek();
    const webm::Status status = parser.Feed(&callback, &cursor);
    // The last cluster may end with the source.
    if (status.code == kStopAfterCluster || status.code == webm::Status::kOkCompleted)
        return true;
    // Blocks gathered before the error are dropped, so a false answer comes with an empty list.
    entries.clear();
    return false;
}
