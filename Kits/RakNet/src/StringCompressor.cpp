/*
 * Strings travel as a 16-bit count of code bits followed by canonical Huffman codes, one per byte.
 * The table is computed from fixed weights on first use and then shared read-only by writing and
 * reading. Nothing of the table is sent, so both ends must build it from the same weights and the
 * same tie-breaking; a change to either changes the format. Bytes outside the accepted set go out
 * as '?' and are refused when read.
 */
#include "Kits/RakNet/include/StringCompressor.h"

#include <cstring>

namespace orvexrak
{
namespace
{
const int kMaxCodeLength = 15;

// The weight of each byte value in the code: every value has a code (so any
// bit sequence decodes), the table's values by rough frequency in game
// texts, the rest with weight 1.
uint32_t ByteWeight(int c)
{
    // A letter's position here sets its weight: 'e' at 0 gets 2600, 't' at 1 gets 2510, 'z' at 25
    // gets 350. All 26 letters must stay in the list, or strchr returns null and the subtraction
    // is meaningless.
    static const char kLetters[] = "etaoinsrhldcumfpgwybvkxjqz";
    if (c == ' ')
        return 4000;
    if (c >= 'a' && c <= 'z')
        return 2600 - 90 * uint32_t(strchr(kLetters, c) - kLetters);
    if (c >= 'A' && c <= 'Z')
        return 400 - 12 * uint32_t(strchr(kLetters, c - 'A' + 'a') - kLetters);
    if (c >= '0' && c <= '9')
        return 300;
    if (c == '.' || c == ',' || c == '_' || c == '-')
        return 200;
    if (c == '\n' || c == '\t' || c == '\r')
        return 40;
    if (c > ' ' && c < 0x7F)
        return 60;
    if (c >= 0x80 && c <= 0xBF)
        return 50;
    if (c >= 0xC2 && c <= 0xF4)
        return 20;
    return 1;
}

struct Code
{
    // Canonical codes: lengths and the first code and symbol index per length.
    uint8_t length[256];
    // Right-aligned code values; the matching length says how many low bits count.
    uint16_t code[256];
    uint16_t firstCode[kMaxCodeLength + 2];
    uint16_t firstIndex[kMaxCodeLength + 2];
    uint16_t count[kMaxCodeLength + 2];
    // Byte values sorted by code length, then by value, so a length's symbols lie side by side
    // from its firstIndex.
    uint8_t symbols[256];

    Code()
    {
        uint32_t weights[256];
        for (int c = 0; c < 256; ++c)
            weights[c] = ByteWeight(c);
        // Huffman lengths; the weights are flattened until no code is longer
        // than kMaxCodeLength.
        for (;;)
        {
            BuildLengths(weights);
            int longest = 0;
            for (int c = 0; c < 256; ++c)
                longest = length[c] > longest ? length[c] : longest;
            if (longest <= kMaxCodeLength)
                break;
            // Halving narrows the ratios that make deep trees, and the + 1 keeps weights above
            // zero: 4000 becomes 2001, then 1001, while 1 stays 1. Repeated, this brings the
            // weights down to 1 or 2, a nearly balanced tree, so the loop ends.
            for (int c = 0; c < 256; ++c)
                weights[c] = weights[c] / 2 + 1;
        }
        memset(count, 0, sizeof(count));
        for (int c = 0; c < 256; ++c)
            ++count[length[c]];
        // Codes of one length are consecutive, and the next length starts at the following value
        // shifted left. For example, two codes of length 2 are 00 and 01; next is then 2, so
        // length 3 starts at 4, binary 100.
        int index = 0;
        uint16_t next = 0;
        for (int len = 1; len <= kMaxCodeLength; ++len)
        {
            firstCode[len] = next;
            firstIndex[len] = uint16_t(index);
            for (int c = 0; c < 256; ++c)
                if (length[c] == len)
                {
                    code[c] = next++;
                    symbols[index++] = uint8_t(c);
                }
            next = uint16_t(next << 1);
        }
    }

    // Plain O(n^2) Huffman over 256 leaves, ties broken by node order.
    void BuildLengths(const uint32_t* weights)
    {
        // 256 leaves and 255 merges make 511 nodes; the leaves are 0 to 255 and the last node made
        // is the root.
        uint64_t weight[511];
        int parent[511];
        bool used[511] = {};
        for (int i = 0; i < 256; ++i)
            weight[i] = weights[i];
        int nodes = 256;
        for (int merge = 0; merge < 255; ++merge)
        {
            int pick[2] = {-1, -1};
            for (int k = 0; k < 2; ++k)
            {
                // The strict comparison keeps the lowest index among equal weights, which makes
                // the lengths the same on each build. Marking the first pick as used keeps the
                // second from choosing it again.
                for (int i = 0; i < nodes; ++i)
                    if (!used[i] && (pick[k] < 0 || weight[i] < weight[pick[k]]))
                        pick[k] = i;
                used[pick[k]] = true;
            }
            weight[nodes] = weight[pick[0]] + weight[pick[1]];
            parent[pick[0]] = parent[pick[1]] = nodes;
            ++nodes;
        }
        for (int c = 0; c < 256; ++c)
        {
            int depth = 0;
            // The climb stops at the root, whose parent entry is never set.
            for (int n = c; n != nodes - 1; n = parent[n])
                ++depth;
            length[c] = uint8_t(depth > 255 ? 255 : depth);
        }
    }
};

const Code& TheCode()
{
    static const Code s_Code;
    return s_Code;
}
} // namespace

StringCompressor* StringCompressor::Instance()
{
    static StringCompressor s_Instance;
    return &s_Instance;
}

// Accepts the bytes to which ByteWeight gives more than its fallback weight of 1; the two lists
// must change together.
bool StringCompressor::InTable(unsigned char c)
{
    return c == '\t' || c == '\n' || c == '\r' || (c >= ' ' && c < 0x7F) || (c >= 0x80 && c <= 0xBF) ||
           (c >= 0xC2 && c <= 0xF4);
}

uint16_t StringCompressor::CodeOf(unsigned char c, int* lengthInBits)
{
    const Code& table = TheCode();
    if (lengthInBits)
        *lengthInBits = table.length[c];
    return table.code[c];
}

// The limit counts bytes without a terminator. A null input is written as an empty string, a count
// of 0, while a nonzero languageID writes nothing at all.
void StringCompressor::EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int languageID)
{
    if (languageID != 0 || output == nullptr)
        return;
    const Code& table = TheCode();
    size_t chars = input ? strlen(input) : 0;
    if (maxCharsToWrite < 0)
        maxCharsToWrite = 0;
    if (chars > size_t(maxCharsToWrite))
        chars = size_t(maxCharsToWrite);
    uint32_t bits = 0;
    for (size_t i = 0; i < chars; ++i)
    {
        unsigned char c = static_cast<unsigned char>(input[i]);
        // Must make the same '?' substitution as the writing loop below, or the count would not
        // match the bits that follow it.
        bits += table.length[InTable(c) ? c : '?'];
    }
    // A count the 16-bit field cannot hold (only when more than 4096
    // characters are allowed) keeps the characters that fit.
    while (bits > 0xFFFF)
    {
        --chars;
        unsigned char c = static_cast<unsigned char>(input[chars]);
        bits -= table.length[InTable(c) ? c : '?'];
    }
    output->Write(uint16_t(bits));
    for (size_t i = 0; i < chars; ++i)
    {
        unsigned char c = static_cast<unsigned char>(input[i]);
        if (!InTable(c))
            c = '?';
        const int len = table.length[c];
        // Moves the code to the top of the 16 bits so that its first bit leads the first byte: a
        // 5-bit 10110 shifted by 11 gives 0xB000, bytes 0xB0 and 0x00.
        const uint16_t code = uint16_t(table.code[c] << (16 - len));
        const unsigned char bytes[2] = {uint8_t(code >> 8), uint8_t(code)};
        output->WriteBits(bytes, BitSize_t(len), false);
    }
}

// On failure the read offset returns to where it was on entry, except that a nonzero languageID or
// null input returns before touching the stream. A null output still checks and consumes the
// string.
bool StringCompressor::DecodeString(char* output, int maxCharsToWrite, BitStream* input, int languageID)
{
    if (output && maxCharsToWrite > 0)
        output[0] = 0;
    if (languageID != 0 || input == nullptr)
        return false;
    const Code& table = TheCode();
    const BitSize_t start = input->GetReadOffset();
    uint16_t bits = 0;
    // Checking the count against the unread bits first means the single-bit reads below cannot run
    // past the end.
    if (!input->Read(bits) || bits > input->GetNumberOfUnreadBits())
    {
        input->SetReadOffset(start);
        return false;
    }
    int written = 0;
    BitSize_t left = bits;
    while (left > 0)
    {
        // Canonical decoding, one bit at a time.
        int codeValue = 0;
        int len = 0;
        int symbol = -1;
        while (len < kMaxCodeLength && left > 0)
        {
            bool bit = false;
            input->Read(bit);
            --left;
            codeValue = (codeValue << 1) | (bit ? 1 : 0);
            ++len;
            // A code is complete once its value falls within its length's run. If length 2 holds
            // 00 and 01 and length 3 starts at 100, the bits 101 give offset 2 at length 2, too
            // large, then offset 1 at length 3: that length's second symbol.
            const int offset = codeValue - table.firstCode[len];
            if (table.count[len] && offset >= 0 && offset < table.count[len])
            {
                symbol = table.symbols[table.firstIndex[len] + offset];
                break;
            }
        }
        // No symbol means the counted bits ended in the middle of a code. Either case refuses the
        // whole string, including characters already stored.
        if (symbol < 0 || !InTable(uint8_t(symbol)))
        {
            input->SetReadOffset(start);
            if (output && maxCharsToWrite > 0)
                output[0] = 0;
            return false;
        }
        // Leaves room for the terminator. Characters that do not fit are still decoded and
        // checked, so the stream ends just past the string and the result is true despite the cut.
        if (output && written + 1 < maxCharsToWrite)
            output[written++] = char(symbol);
    }
    if (output && maxCharsToWrite > 0)
        output[written] = 0;
    return true;
}
} // namespace orvexrak
