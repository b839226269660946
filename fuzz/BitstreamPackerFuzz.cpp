// The bit-stream packer's readers over a stream and a delta base from any
// peer. Byte 0: bit 0 turns delta coding on, the rest picks the order of the
// reads; bytes 1 and 2 give the base's length (cut to what follows), then
// the base, then the stream. Every Serialize* reader runs in turn until the
// stream is spent.
// Properties: no crash or read past the input; with delta coding the new
// state holds one slot per value read (texts their length and bytes); the
// values read, written again by a packer over the same base and read back
// by a third, come back unchanged (floats bit for bit).

#include <cstring>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
struct Values
{
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> words;
    std::vector<CoreString> texts;
};

// Zero of either sign is one value: a delta writer keeps the base's.
uint32_t Bits(float value)
{
    if (value == 0.0F)
        value = 0.0F;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Runs the readers (or, with given values, the writers) in the order ops
// picks; records what it serialized.
void Run(BitstreamPacker& packer, uint8_t ops, size_t steps, Values& seen, const Values* replay)
{
    size_t word = 0, text = 0;
    auto next = [&]() { return replay ? replay->words[word++] : 0u; };
    for (size_t step = 0; step < steps; ++step)
    {
        const uint8_t kind = replay ? replay->kinds[step] : uint8_t((ops + step * 5) % 9);
        if (!replay && packer.GetStream().GetNumberOfUnreadBits() == 0)
            return;
        seen.kinds.push_back(kind);
        switch (kind)
        {
        case 0:
        {
            bool v = next() != 0;
            packer.SerializeBool(v);
            seen.words.push_back(v ? 1 : 0);
            break;
        }
        case 1:
        {
            char v = char(next());
            packer.SerializeChar(v);
            seen.words.push_back(uint8_t(v));
            break;
        }
        case 2:
        {
            int16_t v = int16_t(next());
            packer.SerializeShort(v);
            seen.words.push_back(uint16_t(v));
            break;
        }
        case 3:
        {
            int32_t v = int32_t(next());
            packer.SerializeInt(v);
            seen.words.push_back(uint32_t(v));
            break;
        }
        case 4:
        {
            uint32_t bits = next();
            float v;
            std::memcpy(&v, &bits, 4);
            packer.SerializeFloat(v, 0.0F);
            seen.words.push_back(Bits(v));
            break;
        }
        case 5:
        {
            Vector3f v = {0.0F, 0.0F, 0.0F};
            float* parts[3] = {&v.x, &v.y, &v.z};
            for (float* part : parts)
            {
                uint32_t bits = next();
                std::memcpy(part, &bits, 4);
            }
            packer.SerializeVector3(v, 0.0F);
            for (float* part : parts)
                seen.words.push_back(Bits(*part));
            break;
        }
        case 6:
        {
            Quaternionf v = {0.0F, 0.0F, 0.0F, 0.0F};
            float* parts[4] = {&v.x, &v.y, &v.z, &v.w};
            for (float* part : parts)
            {
                uint32_t bits = next();
                std::memcpy(part, &bits, 4);
            }
            packer.SerializeQuaternion(v, 0.0F);
            for (float* part : parts)
                seen.words.push_back(Bits(*part));
            break;
        }
        case 7:
        {
            const uint32_t prefix = next(), id = next(), type = next();
            NetworkViewID v = NetworkViewID::FromWords(prefix, id, type);
            packer.SerializeViewID(v);
            seen.words.push_back(v.GetLevelPrefix());
            seen.words.push_back(v.GetIndex());
            seen.words.push_back(v.GetType());
            break;
        }
        default:
        {
            CoreString v = replay ? replay->texts[text++] : CoreString();
            packer.SerializeString(v);
            // A writer sends at most the coding's length (a base's longer
            // text only comes from a damaged base).
            if (v.size() > BitstreamPacker::kMaxStringCharacters)
                v.assign(CoreString(v).c_str(), BitstreamPacker::kMaxStringCharacters);
            seen.texts.push_back(v);
            break;
        }
        }
    }
}

size_t StateSize(const Values& values)
{
    static const size_t kSizes[] = {1, 1, 2, 4, 4, 12, 16, 12, 0};
    size_t size = 0;
    for (uint8_t kind : values.kinds)
        size += kSizes[kind];
    for (const CoreString& text : values.texts)
        size += 4 + text.size();
    return size;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const bool delta = (data[0] & 1) != 0;
    const uint8_t ops = uint8_t(data[0] >> 1);
    size_t baseSize = size_t(data[1]) << 8 | data[2];
    if (baseSize > size - 3)
        baseSize = size - 3;
    // Copies of their exact size, so that a read past either is seen.
    const std::vector<uint8_t> base(data + 3, data + 3 + baseSize);
    std::vector<uint8_t> bytes(data + 3 + baseSize, data + size);

    orvexrak::BitStream stream(bytes.data(), unsigned(bytes.size()), false);
    dynamic_array<uint8_t> state(kMemTempAlloc);
    BitstreamPacker reader(stream, delta ? &state : nullptr, base.data(), uint32_t(base.size()), true);
    Values read;
    Run(reader, ops, 64, read, nullptr);
    if (delta)
        FUZZ_CHECK(state.size() == StateSize(read));
    if (!reader.HasReadOk())
        return 0;

    // Written again over the same base and read back: the same values.
    orvexrak::BitStream again;
    dynamic_array<uint8_t> writtenState(kMemTempAlloc);
    BitstreamPacker writer(again, delta ? &writtenState : nullptr, base.data(), uint32_t(base.size()), false);
    Values written;
    Run(writer, ops, read.kinds.size(), written, &read);
    dynamic_array<uint8_t> backState(kMemTempAlloc);
    BitstreamPacker back(again, delta ? &backState : nullptr, base.data(), uint32_t(base.size()), true);
    Values readBack;
    Run(back, ops, read.kinds.size(), readBack, &read);
    FUZZ_CHECK(back.HasReadOk());
    FUZZ_CHECK(readBack.words == read.words);
    FUZZ_CHECK(readBack.texts.size() == read.texts.size());
    for (size_t i = 0; i < read.texts.size(); ++i)
        FUZZ_CHECK(readBack.texts[i] == read.texts[i]);
    return 0;
}

// The seeds: the streams a writer gives for every kind of value, plain and
// delta-coded against a base of its own.
namespace
{
void SeedBitstreamPacker(const std::filesystem::path& folder)
{
    for (int delta = 0; delta < 2; ++delta)
    {
        Values values;
        for (uint8_t kind = 0; kind < 9; ++kind)
            values.kinds.push_back(kind);
        values.words = {1, 'a', 0x1234, 7, Bits(1.5F), Bits(1.0F), Bits(2.0F), Bits(3.0F), Bits(0.0F), Bits(0.0F),
                        Bits(0.0F), Bits(1.0F), 3, 5, 1};
        values.texts = {CoreString("level one")};
        dynamic_array<uint8_t> base(kMemTempAlloc);
        if (delta)
        {
            orvexrak::BitStream first;
            BitstreamPacker writer(first, &base, nullptr, 0, false);
            Values seen;
            Run(writer, 0, values.kinds.size(), seen, &values);
            values.words[3] = 8; // one int changed against the base
        }
        orvexrak::BitStream stream;
        dynamic_array<uint8_t> state(kMemTempAlloc);
        BitstreamPacker writer(stream, delta ? &state : nullptr, base.data(), uint32_t(base.size()), false);
        Values seen;
        Run(writer, 0, values.kinds.size(), seen, &values);
        std::vector<uint8_t> input = {uint8_t(delta), uint8_t(base.size() >> 8), uint8_t(base.size())};
        input.insert(input.end(), base.begin(), base.end());
        input.insert(input.end(), stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
        FuzzSeed(folder, "bitstream_packer", delta ? "delta" : "plain", input);
    }
}
} // namespace
FUZZ_SEEDS(SeedBitstreamPacker)
