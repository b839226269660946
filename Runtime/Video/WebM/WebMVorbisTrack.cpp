/*
 * Turns a Vorbis track's header data into a running libvorbis decoder, then block frames into
 * interleaved float samples. Setup has to succeed once before DecodeBlock does anything; m_Ready
 * records that and also tells whether m_Dsp and m_Block exist. Decoded samples pile up in
 * m_Samples until the owner takes them or Reset drops them.
 */
#include "Runtime/Video/WebM/WebMVorbisTrack.h"

bool SplitXiphLacedHeaders(const uint8_t* data, size_t size, const uint8_t* packets[3], size_t sizes[3])
{
    // The first byte is the packet count less one, so 2 means three packets.
    if (data == nullptr || size < 1 || data[0] != 2)
        return false;
    size_t at = 1;
    for (int i = 0; i < 2; ++i)
    {
        // A length is the sum of bytes up to the first below 255: 255, 45 gives 300, and 255, 0
        // gives 255.
        size_t length = 0;
        for (;;)
        {
            if (at >= size)
                return false;
            const uint8_t part = data[at++];
            length += part;
            if (part < 255)
                break;
        }
        sizes[i] = length;
    }
    // Tested by subtraction, as adding two large lengths could wrap; at never exceeds size here.
    if (sizes[0] > size - at || sizes[1] > size - at - sizes[0])
        return false;
    packets[0] = data + at;
    packets[1] = packets[0] + sizes[0];
    packets[2] = packets[1] + sizes[1];
    sizes[2] = size - at - sizes[0] - sizes[1];
    return true;
}

WebMVorbisTrack::WebMVorbisTrack(uint64_t trackNumber, const CoreString& language)
    : m_TrackNumber(trackNumber), m_Language(language, kMemVideo), m_Samples(kMemVideo)
{
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_Comment);
}

WebMVorbisTrack::~WebMVorbisTrack()
{
    // m_Dsp points to m_VorbisInfo, so the decoder is cleared before the info.
    Release();
    vorbis_comment_clear(&m_Comment);
    vorbis_info_clear(&m_VorbisInfo);
}

void WebMVorbisTrack::Release()
{
    if (m_Ready)
    {
        vorbis_block_clear(&m_Block);
        vorbis_dsp_clear(&m_Dsp);
    }
    m_Ready = false;
}

bool WebMVorbisTrack::Setup(const uint8_t* codecPrivate, size_t size)
{
    const uint8_t* packets[3];
    size_t sizes[3];
    if (m_Ready || !SplitXiphLacedHeaders(codecPrivate, size, packets, sizes))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(packets[i]);
        packet.bytes = long(sizes[i]);
        // libvorbis accepts the first header only with the stream-start flag.
        packet.b_o_s = i == 0;
        packet.packetno = i;
        if (vorbis_synthesis_headerin(&m_VorbisInfo, &m_Comment, &packet) != 0)
            return false;
    }
    if (vorbis_synthesis_init(&m_Dsp, &m_VorbisInfo) != 0)
        return false;
    if (vorbis_block_init(&m_Dsp, &m_Block) != 0)
    {
        vorbis_dsp_clear(&m_Dsp);
        return false;
    }
    m_Channels = m_VorbisInfo.channels;
    m_SampleRate = uint32_t(m_VorbisInfo.rate);
    // The headers were packets 0 to 2.
    m_PacketCounter = 3;
    m_Ready = true;
    return true;
}

void WebMVorbisTrack::DecodeBlock(const std::vector<std::vector<uint8_t>>& frames)
{
    if (!m_Ready)
        return;
    for (const std::vector<uint8_t>& frame : frames)
    {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(frame.data());
        packet.bytes = long(frame.size());
        packet.packetno = m_PacketCounter++;
        // Samples of earlier frames stay when a frame is empty or refused.
        if (frame.empty() || vorbis_synthesis(&m_Block, &packet) != 0 || vorbis_synthesis_blockin(&m_Dsp, &m_Block) != 0)
            return;
        float** pcm = nullptr;
        int count;
        while ((count = vorbis_synthesis_pcmout(&m_Dsp, &pcm)) > 0)
        {
            const size_t start = m_Samples.size();
            m_Samples.resize_uninitialized(uint32_t(start + size_t(count) * size_t(m_Channels)));
            float* out = m_Samples.data() + start;
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < m_Channels; ++c)
                    *out++ = pcm[c][k];
            // Without this, pcmout would report the same samples again and the loop would not end.
            vorbis_synthesis_read(&m_Dsp, count);
        }
    }
}

void WebMVorbisTrack::Reset()
{
    // A restart keeps the headers, so decoding goes on without another Setup.
    if (m_Ready)
        vorbis_synthesis_restart(&m_Dsp);
    m_Samples.clear();
}
