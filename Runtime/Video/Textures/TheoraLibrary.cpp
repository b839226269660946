#include "Runtime/Video/Textures/TheoraLibrary.h"

#include <cstring>
#include <mutex>

#include "Runtime/Core/Utilities/SystemLibrary.h"

namespace
{
// What every entry answers without the library.
int NoDecodeHeader(theora_info*, theora_comment*, ogg_packet*) { return OC_FAULT; }
int NoDecodeInit(theora_state*, theora_info*) { return OC_FAULT; }
int NoDecodePacketin(theora_state*, ogg_packet*) { return OC_FAULT; }
int NoDecodeYUVout(theora_state*, yuv_buffer*) { return OC_FAULT; }
double NoGranuleTime(theora_state*, ogg_int64_t) { return -1.0; }
void NoInfoInit(theora_info* info) { std::memset(info, 0, sizeof(*info)); }
void NoInfoClear(theora_info*) {}
void NoClear(theora_state*) {}
void NoCommentInit(theora_comment* comment) { std::memset(comment, 0, sizeof(*comment)); }
char* NoCommentQuery(theora_comment*, char*, int) { return nullptr; }
void NoCommentClear(theora_comment*) {}

const TheoraEntryPoints kMissing = {&NoDecodeHeader, &NoDecodeInit, &NoDecodePacketin, &NoDecodeYUVout,
                                    &NoGranuleTime,  &NoInfoInit,   &NoInfoClear,      &NoClear,
                                    &NoCommentInit,  &NoCommentQuery, &NoCommentClear};

TheoraEntryPoints s_Entries = kMissing;

void Open()
{
    SystemLibrary library("libtheoradec.so.1", "libtheora");
    TheoraEntryPoints entries = kMissing;
    library.Bind("theora_decode_header", entries.decodeHeader);
    library.Bind("theora_decode_init", entries.decodeInit);
    library.Bind("theora_decode_packetin", entries.decodePacketin);
    library.Bind("theora_decode_YUVout", entries.decodeYUVout);
    library.Bind("theora_granule_time", entries.granuleTime);
    library.Bind("theora_info_init", entries.infoInit);
    library.Bind("theora_info_clear", entries.infoClear);
    library.Bind("theora_clear", entries.clear);
    library.Bind("theora_comment_init", entries.commentInit);
    library.Bind("theora_comment_query", entries.commentQuery);
    library.Bind("theora_comment_clear", entries.commentClear);
    if (library.Finish())
        s_Entries = entries;
}

std::once_flag s_Once;
} // namespace

const TheoraEntryPoints& Theora()
{
    std::call_once(s_Once, &Open);
    return s_Entries;
}
