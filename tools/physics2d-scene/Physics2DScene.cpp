// Runs small text scenes through the 2D solver and prints what it answers.
//
//   physics2d-scene --queries <file>
//
// One line per shape or query; '#' starts a comment. Shapes (every one ends
// with its transform x y angle):
//   shape <name> circle <radius> <cx> <cy> <x> <y> <angle>
//   shape <name> box <hx> <hy> <radius> <x> <y> <angle>
//   shape <name> capsule <radius> <x1> <y1> <x2> <y2> <x> <y> <angle>
//   shape <name> polygon <radius> <n> <x1> <y1> ... <x> <y> <angle>
//   shape <name> edge <x1> <y1> <x2> <y2> <x> <y> <angle>
//   shape <name> chain <radius> loop|open <n> <x1> <y1> ... <x> <y> <angle>
// Queries, each printing one line:
//   distance <a> <b> radii|points   -> distance <a> <b> <d> <ax> <ay> <bx> <by>
//   overlap <a> <b>                 -> overlap <a> <b> true|false
//   toi <a> <b> <dx> <dy>           -> toi <a> <b> <state> <t>   (b moves by dx, dy over the step)
//   ray <a> <x1> <y1> <x2> <y2> <maxFraction> [child]
//                                   -> ray <a> hit <fraction> <nx> <ny> | ray <a> miss

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Physics2D/Solver/Distance.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

using namespace orvex;

namespace
{
struct Body
{
    std::unique_ptr<b2Shape> shape;
    b2Transform xf;
    float angle = 0.0f;
};

const char* const kStates[] = {"unknown", "failed", "overlapped", "touching", "separated"};

bool ReadShape(std::istringstream& in, Body* body)
{
    std::string kind;
    in >> kind;
    if (kind == "circle")
    {
        auto circle = std::make_unique<b2CircleShape>();
        in >> circle->m_radius >> circle->m_p.x >> circle->m_p.y;
        body->shape = std::move(circle);
    }
    else if (kind == "box")
    {
        auto box = std::make_unique<b2PolygonShape>();
        float hx = 0, hy = 0;
        in >> hx >> hy >> box->m_radius;
        box->SetAsBox(hx, hy);
        body->shape = std::move(box);
    }
    else if (kind == "capsule")
    {
        auto capsule = std::make_unique<b2CapsuleShape>();
        float radius = 0;
        b2Vec2 a, b;
        in >> radius >> a.x >> a.y >> b.x >> b.y;
        capsule->Set(radius, a, b);
        body->shape = std::move(capsule);
    }
    else if (kind == "polygon")
    {
        auto polygon = std::make_unique<b2PolygonShape>();
        float radius = 0;
        int n = 0;
        in >> radius >> n;
        if (n < 0 || n > 64)
            return false;
        std::vector<b2Vec2> points(static_cast<size_t>(n));
        for (b2Vec2& p : points)
            in >> p.x >> p.y;
        polygon->Set(points.data(), n);
        polygon->m_radius = radius;
        body->shape = std::move(polygon);
    }
    else if (kind == "edge")
    {
        auto edge = std::make_unique<b2EdgeShape>();
        b2Vec2 a, b;
        in >> a.x >> a.y >> b.x >> b.y;
        edge->Set(a, b);
        body->shape = std::move(edge);
    }
    else if (kind == "chain")
    {
        auto chain = std::make_unique<b2ChainShape>();
        float radius = 0;
        std::string form;
        int n = 0;
        in >> radius >> form >> n;
        if (n < 0 || n > 64)
            return false;
        std::vector<b2Vec2> points(static_cast<size_t>(n));
        for (b2Vec2& p : points)
            in >> p.x >> p.y;
        if (form == "loop")
            chain->CreateLoop(points.data(), n);
        else
            chain->CreateChain(points.data(), n);
        if (chain->GetChildCount() < 1)
            return false;
        chain->m_radius = radius;
        body->shape = std::move(chain);
    }
    else
    {
        return false;
    }
    b2Vec2 p;
    in >> p.x >> p.y >> body->angle;
    body->xf.Set(p, body->angle);
    return !in.fail();
}

void ProxiesOf(const Body& a, const Body& b, b2DistanceProxy* pa, b2DistanceProxy* pb)
{
    pa->Set(a.shape.get(), 0);
    pb->Set(b.shape.get(), 0);
}

int RunQueries(const char* path)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "physics2d-scene: cannot read %s\n", path);
        return 2;
    }
    std::map<std::string, Body> bodies;
    std::string line;
    int lineNumber = 0;
    auto find = [&bodies](const std::string& name) -> const Body*
    {
        auto it = bodies.find(name);
        return it == bodies.end() ? nullptr : &it->second;
    };
    while (std::getline(file, line))
    {
        ++lineNumber;
        std::string::size_type hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        if (word == "shape")
        {
            std::string name;
            in >> name;
            Body body;
            if (!ReadShape(in, &body))
            {
                std::fprintf(stderr, "physics2d-scene: %s:%d: bad shape\n", path, lineNumber);
                return 2;
            }
            bodies[name] = std::move(body);
            continue;
        }
        std::string nameA, nameB;
        in >> nameA;
        const Body* a = find(nameA);
        if (word != "ray")
        {
            in >> nameB;
        }
        const Body* b = word == "ray" ? a : find(nameB);
        if (a == nullptr || b == nullptr)
        {
            std::fprintf(stderr, "physics2d-scene: %s:%d: unknown shape\n", path, lineNumber);
            return 2;
        }
        if (word == "distance")
        {
            std::string mode;
            in >> mode;
            b2DistanceInput input;
            ProxiesOf(*a, *b, &input.proxyA, &input.proxyB);
            input.transformA = a->xf;
            input.transformB = b->xf;
            input.useRadii = mode == "radii";
            b2SimplexCache cache;
            b2DistanceOutput out;
            b2Distance(&out, &cache, &input);
            std::printf("distance %s %s %.9g %.9g %.9g %.9g %.9g\n", nameA.c_str(), nameB.c_str(), out.distance,
                        out.pointA.x, out.pointA.y, out.pointB.x, out.pointB.y);
        }
        else if (word == "overlap")
        {
            bool overlap = b2TestOverlap(a->shape.get(), 0, b->shape.get(), 0, a->xf, b->xf);
            std::printf("overlap %s %s %s\n", nameA.c_str(), nameB.c_str(), overlap ? "true" : "false");
        }
        else if (word == "toi")
        {
            b2Vec2 d;
            in >> d.x >> d.y;
            b2TOIInput input;
            ProxiesOf(*a, *b, &input.proxyA, &input.proxyB);
            input.sweepA.c0 = input.sweepA.c = a->xf.p;
            input.sweepA.a0 = input.sweepA.a = a->angle;
            input.sweepB.c0 = b->xf.p;
            input.sweepB.c = b->xf.p + d;
            input.sweepB.a0 = input.sweepB.a = b->angle;
            input.tMax = 1.0f;
            b2TOIOutput out;
            b2TimeOfImpact(&out, &input);
            std::printf("toi %s %s %s %.9g\n", nameA.c_str(), nameB.c_str(), kStates[out.state], out.t);
        }
        else if (word == "ray")
        {
            b2RayCastInput input;
            in >> input.p1.x >> input.p1.y >> input.p2.x >> input.p2.y >> input.maxFraction;
            int32_t child = 0;
            if (!(in >> child))
            {
                child = 0;
                in.clear(in.rdstate() & ~std::ios::failbit);
            }
            if (child < 0 || child >= a->shape->GetChildCount())
            {
                std::fprintf(stderr, "physics2d-scene: %s:%d: no child %d\n", path, lineNumber, child);
                return 2;
            }
            b2RayCastOutput out;
            if (a->shape->RayCast(&out, input, a->xf, child))
                std::printf("ray %s hit %.9g %.9g %.9g\n", nameA.c_str(), out.fraction, out.normal.x, out.normal.y);
            else
                std::printf("ray %s miss\n", nameA.c_str());
        }
        else
        {
            std::fprintf(stderr, "physics2d-scene: %s:%d: unknown query %s\n", path, lineNumber, word.c_str());
            return 2;
        }
        if (in.fail())
        {
            std::fprintf(stderr, "physics2d-scene: %s:%d: bad query\n", path, lineNumber);
            return 2;
        }
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    if (argc == 3 && std::strcmp(argv[1], "--queries") == 0)
        return RunQueries(argv[2]);
    std::fprintf(stderr, "usage: physics2d-scene --queries <file>\n");
    return 2;
}
