// packed-vector-probe: the packed vectors' stored forms for a check from
// outside (packed_vector_check.py).
//   write <file>: packs the values given on standard input (one line each of
//     integers, floats, quaternion components) as an integer, a float (with
//     the bit size given first on the float line) and a quaternion vector and
//     writes their stored forms one after the other into <file>.
//   read <file>: reads the three stored forms from <file> and prints the
//     unpacked values, one line each, in the same order.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"

namespace
{
// Takes one whole input line per call, so an empty line gives an empty vector and the next call
// still starts on its own line. Parsing stops at the first token that is not a T, and the rest of
// that line is dropped without an error.
template<class T>
std::vector<T> ReadLine()
{
    std::string line;
    std::getline(std::cin, line);
    std::istringstream in(line);
    std::vector<T> values;
    T value;
    while (in >> value)
        values.push_back(value);
    return values;
}

// Returns 2 when the input lines cannot be used and 1 when storing fails; main passes this on as
// the exit status.
int Write(const char* path)
{
    const std::vector<uint32_t> ints = ReadLine<uint32_t>();
    std::vector<float> floats = ReadLine<float>();
    const std::vector<float> quatComponents = ReadLine<float>();
    // The float line needs at least its leading bit size, and the quaternion line must divide into
    // groups of four, or the loop below would index past the end.
    if (floats.empty() || quatComponents.size() % 4 != 0)
        return 2;
    // A line "8 0.5 1.5" gives bits 8 and the floats 0.5 and 1.5; without the erase the bit size
    // would be packed as a value too.
    const int32_t bits = int32_t(floats[0]);
    floats.erase(floats.begin());
    std::vector<Quaternionf> quats;
    for (size_t i = 0; i < quatComponents.size(); i += 4)
        quats.emplace_back(quatComponents[i], quatComponents[i + 1], quatComponents[i + 2], quatComponents[i + 3]);

    PackedIntVector intVector;
    intVector.PackInts(ints.data(), uint32_t(ints.size()));
    PackedFloatVector floatVector;
    // The 1 and 4 are repeated in Read's UnpackFloats call; change both together.
    floatVector.PackFloats(floats.data(), 1, 4, uint32_t(floats.size()), bits, false);
    PackedQuatVector quatVector;
    quatVector.PackQuats(quats.data(), uint32_t(quats.size()));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    // Read transfers the vectors in this same order, so the two sequences must stay in step.
    writer.Transfer(intVector, "m_Ints");
    writer.Transfer(floatVector, "m_Floats");
    writer.Transfer(quatVector, "m_Quats");
    // Must come before bytes is used below. On failure the output file has not been opened yet, so
    // an existing one keeps its contents.
    if (!writer.GetCachedWriter().CompleteWriting())
        return 1;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}

int Read(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened ends up as an empty vector, just like an empty file.
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(uint32_t(file.size()));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!file.empty())
        std::memcpy(stored.data(), file.data(), file.size());
    MemoryCacheReader backend(stored);
    BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, stored.size());
    PackedIntVector intVector;
    PackedFloatVector floatVector;
    PackedQuatVector quatVector;
    reader.Transfer(intVector, "m_Ints");
    reader.Transfer(floatVector, "m_Floats");
    reader.Transfer(quatVector, "m_Quats");
    // The three vectors have to use up the file exactly; leftover bytes count as a failure.
    if (reader.GetCachedReader().End() != stored.size())
        return 1;

    // The item counts come from the stored vectors, so the buffers can only be sized after the
    // transfers.
    std::vector<uint32_t> ints(intVector.m_NumItems);
    std::vector<float> floats(floatVector.m_NumItems);
    std::vector<Quaternionf> quats(quatVector.m_NumItems);
    if (!intVector.UnpackInts(ints.data(), uint32_t(ints.size()), "m_Ints") ||
        !floatVector.UnpackFloats(floats.data(), 1, 4, 0, -1, "m_Floats") ||
        !quatVector.UnpackQuats(quats.data(), uint32_t(quats.size()), "m_Quats"))
        return 1;
    for (uint32_t value : ints)
        std::printf("%u ", value);
    std::printf("\n");
    // Nine significant digits are enough to get the same float back: 0.1f prints as 0.100000001.
    for (float value : floats)
        std::printf("%.9g ", double(value));
    // Printed for an empty vector too, so the output keeps its three lines.
    std::printf("\n");
    for (const Quaternionf& q : quats)
        std::printf("%.9g %.9g %.9g %.9g ", double(q.x), double(q.y), double(q.z), double(q.w));
    std::printf("\n");
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: packed-vector-probe write|read <file>\n");
        return 2;
    }
    // Runs ahead of both modes, which allocate with kMemTempAlloc.
    InitializeCore();
    if (std::strcmp(argv[1], "write") == 0)
        return Write(argv[2]);
    if (std::strcmp(argv[1], "read") == 0)
        return Read(argv[2]);
    return 2;
}
