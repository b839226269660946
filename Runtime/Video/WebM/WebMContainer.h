#pragma once

// The walk of a WebM (Matroska) container over libwebm's callback parser.
// Open makes one index pass over the whole source: the EBML header, the
// segment's Info and Tracks (codec private data too), every Cluster's
// position and time and the Cues, skipping the clusters' bodies. Reading
// re-parses one cluster at a time from its recorded position into its block
// entries (track, time, frames and the block addition of a block group).
//
// Untrusted data: every element whose size is known must end within the
// source, the parser checks children against their parents and a block's
// lacing against the block, and the first inconsistency fails the open or
// the cluster load; nothing is read past the source's end.
//
// Threading: the media's thread.

#include <cstdint>
#include <string>
#include <vector>

class WebMByteReader;

struct WebMTrack
{
    uint64_t number = 0;
    // 1 video, 2 audio (the container's track types).
    uint64_t type = 0;
    std::string codecId;
    std::vector<uint8_t> codecPrivate;
    std::string language;
    uint64_t defaultDuration = 0;
    uint64_t pixelWidth = 0;
    uint64_t pixelHeight = 0;
    uint64_t displayWidth = 0;
    uint64_t displayHeight = 0;
    // The video carries a second stream for alpha in block additions.
    bool hasAlpha = false;
    double frameRate = 0.0;
};

struct WebMCue
{
    // Nanoseconds.
    int64_t time = 0;
    uint64_t track = 0;
    // From the start of the segment's data.
    uint64_t clusterPosition = 0;
    // 1 for the cluster's first block.
    uint64_t blockNumber = 1;
};

struct WebMBlockEntry
{
    uint64_t track = 0;
    // Nanoseconds.
    int64_t time = 0;
    std::vector<std::vector<uint8_t>> frames;
    // The block group's addition with id 1 (empty when none).
    std::vector<uint8_t> addition;
};

class WebMContainer
{
public:
    // The index pass; false (and nothing kept) on any inconsistency, without
    // a segment or without an EBML header.
    bool Open(WebMByteReader& reader);
    void Close();

    const std::vector<WebMTrack>& GetTracks() const { return m_Tracks; }
    const std::vector<WebMCue>& GetCues() const { return m_Cues; }
    // Of the segment (Info's duration x timecode scale); 0 when absent.
    int64_t GetDurationNs() const { return m_DurationNs; }
    size_t GetClusterCount() const { return m_Clusters.size(); }
    // The cluster that starts at a cue's cluster position; -1 when none.
    int64_t FindClusterForCue(const WebMCue& cue) const;
    // Re-parses one cluster into its block entries, in file order.
    bool LoadCluster(size_t index, std::vector<WebMBlockEntry>& entries) const;

private:
    struct ClusterPosition
    {
        uint64_t position;
        uint64_t timecode;
    };
    WebMByteReader* m_Reader = nullptr;
    uint64_t m_SourceLength = 0;
    uint64_t m_SegmentDataStart = 0;
    uint64_t m_TimecodeScale = 1000000;
    int64_t m_DurationNs = 0;
    std::vector<WebMTrack> m_Tracks;
    std::vector<WebMCue> m_Cues;
    std::vector<ClusterPosition> m_Clusters;

    friend class WebMIndexCallback;
};

// Time units of the container to nanoseconds, saturating.
int64_t WebMScaleTime(int64_t units, uint64_t scale);
