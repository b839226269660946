#pragma once

// The Theora decoder's entry points (its legacy decoding interface), opened
// when the first movie is instead of linked: the system's decoder library
// pulls a drawing library and a dozen of its dependencies into every launch.
// The first call to Theora() opens "libtheoradec.so.1" and binds every
// entry; when it cannot, it logs "Unable to load libtheora: <reason>" once
// and every entry answers a failure (headers are refused, records are
// zeroed, queries find nothing), so a movie plays without its video.
// Thread-safe: the binding happens once.

#include <theora/theora.h>

struct TheoraEntryPoints
{
    int (*decodeHeader)(theora_info* info, theora_comment* comment, ogg_packet* packet);
    int (*decodeInit)(theora_state* state, theora_info* info);
    int (*decodePacketin)(theora_state* state, ogg_packet* packet);
    int (*decodeYUVout)(theora_state* state, yuv_buffer* yuv);
    double (*granuleTime)(theora_state* state, ogg_int64_t granulePosition);
    void (*infoInit)(theora_info* info);
    void (*infoClear)(theora_info* info);
    void (*clear)(theora_state* state);
    void (*commentInit)(theora_comment* comment);
    char* (*commentQuery)(theora_comment* comment, char* tag, int count);
    void (*commentClear)(theora_comment* comment);
};

const TheoraEntryPoints& Theora();
