// line-strip-probe: the ribbon builder's vertices for lines read from
// standard input (LineStripCase.h gives the form of a line), for the check
// run from outside (line_strip_check.py). For each it prints
// "line <name> <count>", then one line per vertex (PrintLineVertex). The
// input and output matrices are the identity. Exit status 0 on success.

#include <cstdio>
#include <vector>

#include "LineStripCase.h"

int main()
{
    LineStripCase line;
    while (line.Read(stdin))
    {
        const int64_t vertexCount = line.VertexCount();
        std::vector<LineVertex> out(static_cast<size_t>(vertexCount));
        BuildLineStrip(line.Input(out.data()));
        std::printf("line %s %lld\n", line.name, static_cast<long long>(vertexCount));
        for (const LineVertex& v : out)
            PrintLineVertex(stdout, v);
    }
    return 0;
}
