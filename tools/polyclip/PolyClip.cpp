// polyclip: runs one clipping operation of the integer polygon clipper over
// paths read from text files and prints each result ring with its points and
// signed (shoelace) area; the outside check compares the output with point
// sampling of the inputs.
//
// A path file holds one closed path per line: x y x y ... as integers; blank
// lines and lines starting with '#' are skipped.
//
//   polyclip <operation> <fill rule> <subject file> [<clip file>]
//            [--prune <distance>] [--options <bits>]
//
// Operations: intersection, union, difference, xor. Fill rules: evenodd,
// nonzero, positive, negative (both roles use the same one). Output:
// "rings N", then per ring "ring I area A points P: x y x y ...". Exit 0 on
// success, 1 when Execute fails, 2 on bad arguments or input.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipper.h"
#include "Runtime/Physics2D/Solver/Clipper/PolygonPruning.h"

namespace
{
using namespace orvex;

int Usage(const char* message)
{
    std::fprintf(stderr, "polyclip: %s\n", message);
    std::fprintf(stderr, "usage: polyclip <intersection|union|difference|xor> <evenodd|nonzero|positive|negative> "
                         "<subject file> [<clip file>] [--prune <distance>] [--options <bits>]\n");
    return 2;
}

bool ReadPaths(const char* file, IntPolygons& paths)
{
    std::ifstream in(file);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::vector<long long> values;
        long long value = 0;
        while (fields >> value)
            values.push_back(value);
        if (!fields.eof() || values.size() % 2 != 0)
            return false;
        IntPolygon& path = paths.emplace_back();
        for (size_t i = 0; i < values.size(); i += 2)
            path.push_back({values[i], values[i + 1]});
    }
    return true;
}

// The ring's area by the shoelace formula, in the returned order.
double ShoelaceArea(const IntPolygon& path)
{
    double area = 0.0;
    for (size_t i = 0; i < path.size(); ++i)
    {
        const IntPoint& a = path[i];
        const IntPoint& b = path[(i + 1) % path.size()];
        area +=
            static_cast<double>(a.x) * static_cast<double>(b.y) - static_cast<double>(b.x) * static_cast<double>(a.y);
    }
    return area * 0.5;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage("too few arguments");
    static const char* const kOperations[] = {"intersection", "union", "difference", "xor"};
    static const char* const kFillRules[] = {"evenodd", "nonzero", "positive", "negative"};
    int operation = -1;
    int fill = -1;
    for (int i = 0; i < 4; ++i)
    {
        if (std::strcmp(argv[1], kOperations[i]) == 0)
            operation = i;
        if (std::strcmp(argv[2], kFillRules[i]) == 0)
            fill = i;
    }
    if (operation < 0)
        return Usage("unknown operation");
    if (fill < 0)
        return Usage("unknown fill rule");

    IntPolygons subjects;
    IntPolygons clips;
    if (!ReadPaths(argv[3], subjects))
        return Usage("cannot read the subject file");
    double prune = -1.0;
    unsigned long options = 0;
    for (int i = 4; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        char* end = nullptr;
        if (std::strcmp(argv[i], "--prune") == 0 && hasValue)
        {
            prune = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(prune >= 0.0))
                return Usage("bad prune distance");
        }
        else if (std::strcmp(argv[i], "--options") == 0 && hasValue)
        {
            errno = 0;
            options = std::strtoul(argv[++i], &end, 0);
            if (*end != '\0' || errno != 0)
                return Usage("bad option bits");
        }
        else if (i == 4 && argv[i][0] != '-')
        {
            if (!ReadPaths(argv[i], clips))
                return Usage("cannot read the clip file");
        }
        else
            return Usage("unknown argument");
    }

    PolygonClipper clipper(static_cast<uint32_t>(options));
    clipper.AddPolygons(subjects, PolygonRole::Subject, true);
    clipper.AddPolygons(clips, PolygonRole::Clip, true);
    IntPolygons result;
    const FillRule rule = static_cast<FillRule>(fill);
    if (!clipper.Execute(static_cast<ClipOperation>(operation), result, rule, rule))
    {
        std::printf("failed\n");
        return 1;
    }
    if (prune >= 0.0)
        PrunePolygons(result, prune);
    std::printf("rings %zu\n", result.size());
    for (size_t i = 0; i < result.size(); ++i)
    {
        std::printf("ring %zu area %.1f points %zu:", i, ShoelaceArea(result[i]), result[i].size());
        for (const IntPoint& p : result[i])
            std::printf(" %lld %lld", static_cast<long long>(p.x), static_cast<long long>(p.y));
        std::printf("\n");
    }
    return 0;
}
