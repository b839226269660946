#pragma once

// Text coding of the networking kit: a Huffman code over a fixed table of
// byte frequencies of this kit's own (language 0, the only language). A coded
// text is a 16-bit count of code bits followed by the code, at most
// maxCharsToWrite characters of it (code lengths are at most 15 bits, so
// 4096 characters always fit the count).
//
// The table holds tab, line feed, carriage return, the printable ASCII
// characters and every byte of well-formed UTF-8 (0x80-0xBF, 0xC2-0xF4);
// other bytes are encoded as '?' and a code that decodes to one of them is
// refused. Any thread.

#include "Kits/RakNet/include/BitStream.h"

namespace orvexrak
{
class StringCompressor
{
public:
    static StringCompressor* Instance();

    // The first maxCharsToWrite characters of input. Nothing is written for
    // a language other than 0.
    void EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int languageID = 0);
    // Decodes one text into output, zero-terminated, keeping at most
    // maxCharsToWrite - 1 characters (the rest is read and dropped). False,
    // with output empty, when the count runs past the stream, a code is cut
    // off or decodes outside the table, or the language is not 0; the read
    // position then stays where it was.
    bool DecodeString(char* output, int maxCharsToWrite, BitStream* input, int languageID = 0);

    // Whether the table holds byte value c.
    static bool InTable(unsigned char c);
    // The code of byte value c (every value has one) and its length in bits.
    static uint16_t CodeOf(unsigned char c, int* lengthInBits);
};
} // namespace orvexrak
