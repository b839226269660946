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
//
//   physics2d-scene --contacts <file>
//
// A world of named bodies and fixtures, then a script of moves; each
// `step` looks for new pairs and updates the contacts. Every contact event
// prints one line "frame <n> begin|end|presolve <fixture A> <fixture B>",
// with n the number of the step that comes next (ops between steps report
// under it). Lines:
//   body <name> static|kinematic|dynamic <x> <y> [inactive]
//   fixture <name> <body> circle <radius> [sensor] [filter <category> <mask> <group>]
//   fixture <name> <body> box <hx> <hy> [sensor] [filter <category> <mask> <group>]
//   move <body> <x> <y>                       (SetTransform, angle 0)
//   active <body> 0|1                         (SetActive)
//   type <body> static|kinematic|dynamic      (SetType)
//   filter <fixture> <category> <mask> <group> (the filter, then Refilter)
//   step                                      (FindNewContacts, then Collide)
//
//   physics2d-scene --scene <file>
//
// A world stepped by b2World::Step: the body and fixture lines above
// (bodies may add `bullet`, fixtures `density <d>`, `friction <f>`,
// `restitution <e>` and `conveyor <speed>`, the tangent speed its contacts
// get), and:
//   gravity <x> <y>
//   distance <bodyA> <bodyB> <ax> <ay> <bx> <by> <length> [<frequency> <damping>]
//                                             (a distance joint, local anchors)
//   run <steps> <every> [<dt> <velocityIterations> <positionIterations>]
//                                             (default 1/60 s, 8 and 3)
//   expect ...                                (read by step_oracle.py only)
// Every <every> steps and after the last one, one line per body
// "step <n> <body> <x> <y> <angle> <vx> <vy> <w>" in the order of the body
// lines, then "step <n> joint <i> <anchor distance>" per joint; contact
// events print "step <n> begin|end <fixture A> <fixture B>".
//
//   physics2d-scene --joints <file>
//
// A world of the --scene kind (gravity, body and fixture lines, run) with
// joints by name and two more body lines:
//   pose <body> <x> <y> <angle>               (SetTransform)
//   velocity <body> <vx> <vy> <w>
//   hinge <name> <bodyA> <bodyB> <ax> <ay> <bx> <by> [limit <lower> <upper>] [motor <speed> <maxTorque>]
//   slider <name> <bodyA> <bodyB> <ax> <ay> <bx> <by> <axisX> <axisY> [limit <lower> <upper>]
//          [motor <speed> <maxForce>]
//   wheel <name> <bodyA> <bodyB> <ax> <ay> <bx> <by> <axisX> <axisY> [spring <hz> <damping>]
//         [motor <speed> <maxTorque>]
//   pulley <name> <bodyA> <bodyB> <groundAx> <groundAy> <groundBx> <groundBy> <ratio>
//                                             (rope ends at the centres, lengths as they stand)
//   gear <name> <joint1> <joint2> <ratio>
// Anchors are local; a hinge's reference angle is 0, a slider's the
// bodies' angle difference at its creation.
// Every <every> steps and after the last one, one line per joint other
// than a gear, in the order of the joint lines: "step <n> <name> <angle>
// <speed> <translation>" (hinge: angle and angular speed, translation 0;
// slider: relative angle, linear speed and translation; wheel: angle,
// angular speed and translation; pulley: the two rope lengths and 0).
//
//   physics2d-scene --pyramid <rows> --steps <n>
//
// The pyramid of the determinism test: ms per step, the step at which every
// body sleeps, the touching-contact count and the state hash.

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Distance.h"
#include "Runtime/Physics2D/Solver/DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/PulleyJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"
#include "tests/Runtime/Physics2D/Solver/PyramidScene.h"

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

// The lines of a scene file with '#' comments and blank lines skipped.
class SceneLines
{
public:
    explicit SceneLines(const char* path) : m_File(path) {}
    bool IsOpen() const { return m_File.is_open(); }
    int LineNumber() const { return m_LineNumber; }

    // The next line's first word, and the stream over the rest of it.
    bool Next(std::istringstream* in, std::string* word)
    {
        std::string line;
        while (std::getline(m_File, line))
        {
            ++m_LineNumber;
            std::string::size_type hash = line.find('#');
            if (hash != std::string::npos)
                line.erase(hash);
            in->clear();
            in->str(line);
            if (*in >> *word)
                return true;
        }
        return false;
    }

private:
    std::ifstream m_File;
    int m_LineNumber = 0;
};

void ProxiesOf(const Body& a, const Body& b, b2DistanceProxy* pa, b2DistanceProxy* pb)
{
    pa->Set(a.shape.get(), 0);
    pb->Set(b.shape.get(), 0);
}

int RunQueries(const char* path)
{
    SceneLines lines(path);
    if (!lines.IsOpen())
    {
        std::fprintf(stderr, "physics2d-scene: cannot read %s\n", path);
        return 2;
    }
    std::map<std::string, Body> bodies;
    auto find = [&bodies](const std::string& name) -> const Body*
    {
        auto it = bodies.find(name);
        return it == bodies.end() ? nullptr : &it->second;
    };
    std::istringstream in;
    std::string word;
    while (lines.Next(&in, &word))
    {
        if (word == "shape")
        {
            std::string name;
            in >> name;
            Body body;
            if (!ReadShape(in, &body))
            {
                std::fprintf(stderr, "physics2d-scene: %s:%d: bad shape\n", path, lines.LineNumber());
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
            std::fprintf(stderr, "physics2d-scene: %s:%d: unknown shape\n", path, lines.LineNumber());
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
                std::fprintf(stderr, "physics2d-scene: %s:%d: no child %d\n", path, lines.LineNumber(), child);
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
            std::fprintf(stderr, "physics2d-scene: %s:%d: unknown query %s\n", path, lines.LineNumber(), word.c_str());
            return 2;
        }
        if (in.fail())
        {
            std::fprintf(stderr, "physics2d-scene: %s:%d: bad query\n", path, lines.LineNumber());
            return 2;
        }
    }
    return 0;
}
// Prints every event under the current frame number.
class EventLog : public b2ContactListener
{
public:
    void BeginContact(b2Contact* c) override { Print("begin", c); }
    void EndContact(b2Contact* c) override { Print("end", c); }
    void PreSolve(b2Contact* c, const b2Manifold*) override { Print("presolve", c); }

    void Print(const char* what, const b2Contact* c) const
    {
        std::printf("frame %d %s %s %s\n", frame, what, static_cast<const char*>(c->fixtureA->userData),
                    static_cast<const char*>(c->fixtureB->userData));
    }

    int frame = 1;
};

bool ReadBodyType(const std::string& word, b2BodyType* type)
{
    if (word == "static")
        *type = b2_staticBody;
    else if (word == "kinematic")
        *type = b2_kinematicBody;
    else if (word == "dynamic")
        *type = b2_dynamicBody;
    else
        return false;
    return true;
}

bool ReadFilter(std::istringstream& in, b2Filter* filter)
{
    int category = 0, mask = 0, group = 0;
    if (!(in >> category >> mask >> group))
        return false;
    filter->categoryBits = static_cast<uint16_t>(category);
    filter->maskBits = static_cast<uint16_t>(mask);
    filter->groupIndex = static_cast<int16_t>(group);
    return true;
}

// The fixture line after its name and body: the shape and its options.
bool ReadFixture(std::istringstream& in, b2FixtureDef* def, std::unique_ptr<b2Shape>* shape, float* conveyor = nullptr)
{
    std::string kind;
    in >> kind;
    if (kind == "circle")
    {
        auto circle = std::make_unique<b2CircleShape>();
        in >> circle->m_radius;
        *shape = std::move(circle);
    }
    else if (kind == "box")
    {
        auto box = std::make_unique<b2PolygonShape>();
        float hx = 0, hy = 0;
        in >> hx >> hy;
        box->SetAsBox(hx, hy);
        *shape = std::move(box);
    }
    else
    {
        return false;
    }
    if (in.fail())
        return false;
    def->shape = shape->get();
    def->density = 1.0f;
    std::string option;
    while (in >> option)
    {
        if (option == "sensor")
            def->isSensor = true;
        else if (option == "density")
            in >> def->density;
        else if (option == "friction")
            in >> def->friction;
        else if (option == "restitution")
            in >> def->restitution;
        else if (option == "conveyor" && conveyor)
            in >> *conveyor;
        else if (option != "filter" || !ReadFilter(in, &def->filter))
            return false;
        if (in.fail())
            return false;
    }
    return true;
}

// The named bodies and fixtures of a scene, built from its lines.
struct SceneObjects
{
    explicit SceneObjects(b2World* worldIn) : world(worldIn) {}

    // "body <name> <type> <x> <y> [option]": the one option a scene kind
    // allows ("inactive" or "bullet"). Null for a bad line.
    b2Body* ReadBody(std::istringstream& in, const char* allowedOption)
    {
        std::string name, type, option;
        b2BodyDef def;
        in >> name >> type >> def.position.x >> def.position.y;
        if (!ReadBodyType(type, &def.type) || in.fail() || bodies.count(name) != 0)
            return nullptr;
        if (in >> option && option != allowedOption)
            return nullptr;
        def.active = option != "inactive";
        def.bullet = option == "bullet";
        b2Body* body = world->CreateBody(&def);
        bodies[name] = body;
        order.emplace_back(name, body);
        return body;
    }

    // "fixture <name> <body> <shape> [options]"; null for a bad line.
    b2Fixture* ReadFixtureLine(std::istringstream& in, float* conveyor)
    {
        std::string name, bodyName;
        in >> name >> bodyName;
        auto body = bodies.find(bodyName);
        b2FixtureDef def;
        std::unique_ptr<b2Shape> shape;
        if (body == bodies.end() || fixtures.count(name) != 0 || !ReadFixture(in, &def, &shape, conveyor))
            return nullptr;
        names.push_back(std::make_unique<std::string>(name));
        def.userData = const_cast<char*>(names.back()->c_str());
        b2Fixture* fixture = body->second->CreateFixture(&def);
        fixtures[name] = fixture;
        return fixture;
    }

    b2World* world;
    std::map<std::string, b2Body*> bodies;
    std::vector<std::pair<std::string, b2Body*>> order;
    std::map<std::string, b2Fixture*> fixtures;
    std::vector<std::unique_ptr<std::string>> names;
};

int RunContacts(const char* path)
{
    SceneLines lines(path);
    if (!lines.IsOpen())
    {
        std::fprintf(stderr, "physics2d-scene: cannot read %s\n", path);
        return 2;
    }
    b2World world(b2Vec2(0.0f, 0.0f));
    EventLog log;
    world.SetContactListener(&log);
    SceneObjects objects(&world);
    std::map<std::string, b2Body*>& bodies = objects.bodies;
    std::map<std::string, b2Fixture*>& fixtures = objects.fixtures;
    std::istringstream in;
    std::string word;
    while (lines.Next(&in, &word))
    {
        bool ok = true;
        if (word == "step")
        {
            world.contactManager.FindNewContacts();
            world.contactManager.Collide();
            ++log.frame;
        }
        else if (word == "body")
        {
            ok = objects.ReadBody(in, "inactive") != nullptr;
        }
        else if (word == "fixture")
        {
            ok = objects.ReadFixtureLine(in, nullptr) != nullptr;
        }
        else if (word == "filter")
        {
            std::string name;
            in >> name;
            auto fixture = fixtures.find(name);
            b2Filter filter;
            ok = fixture != fixtures.end() && ReadFilter(in, &filter);
            if (ok)
            {
                fixture->second->filter = filter;
                fixture->second->Refilter();
            }
        }
        else
        {
            std::string name;
            in >> name;
            auto body = bodies.find(name);
            ok = body != bodies.end();
            if (ok && word == "move")
            {
                b2Vec2 p;
                in >> p.x >> p.y;
                ok = !in.fail();
                if (ok)
                    body->second->SetTransform(p, 0.0f);
            }
            else if (ok && word == "active")
            {
                int flag = 0;
                ok = static_cast<bool>(in >> flag);
                if (ok)
                    body->second->SetActive(flag != 0);
            }
            else if (ok && word == "type")
            {
                std::string type;
                b2BodyType bodyType;
                in >> type;
                ok = ReadBodyType(type, &bodyType);
                if (ok)
                    body->second->SetType(bodyType);
            }
            else
            {
                ok = false;
            }
        }
        if (!ok)
        {
            std::fprintf(stderr, "physics2d-scene: %s:%d: bad line\n", path, lines.LineNumber());
            return 2;
        }
    }
    return 0;
}
// Prints begin and end under the current step and sets the conveyor speed
// of a fixture as its contacts' tangent speed.
class StepLog : public b2ContactListener
{
public:
    void BeginContact(b2Contact* c) override { Print("begin", c); }
    void EndContact(b2Contact* c) override { Print("end", c); }
    void PreSolve(b2Contact* c, const b2Manifold*) override
    {
        for (const b2Fixture* f : {c->fixtureA, c->fixtureB})
        {
            auto it = conveyors.find(f);
            if (it != conveyors.end())
                c->tangentSpeed = it->second;
        }
    }

    void Print(const char* what, const b2Contact* c) const
    {
        std::printf("step %d %s %s %s\n", step, what, static_cast<const char*>(c->fixtureA->userData),
                    static_cast<const char*>(c->fixtureB->userData));
    }

    int step = 0;
    std::map<const b2Fixture*, float> conveyors;
};

// The lines that --scene and --joints share: gravity, body and fixture
// (with the conveyor speeds, where the scene kind keeps them). True when
// the word is one of them, with *ok telling whether the line was good.
bool ReadWorldLine(const std::string& word, std::istringstream& in, b2World* world, SceneObjects* objects,
                   std::map<const b2Fixture*, float>* conveyors, bool* ok)
{
    if (word == "gravity")
    {
        *ok = static_cast<bool>(in >> world->gravity.x >> world->gravity.y);
    }
    else if (word == "body")
    {
        *ok = objects->ReadBody(in, "bullet") != nullptr;
    }
    else if (word == "fixture")
    {
        float conveyor = 0.0f;
        b2Fixture* fixture = objects->ReadFixtureLine(in, conveyors ? &conveyor : nullptr);
        *ok = fixture != nullptr;
        if (*ok && conveyor != 0.0f)
            (*conveyors)[fixture] = conveyor;
    }
    else
    {
        return false;
    }
    return true;
}

int RunScene(const char* path)
{
    SceneLines lines(path);
    if (!lines.IsOpen())
    {
        std::fprintf(stderr, "physics2d-scene: cannot read %s\n", path);
        return 2;
    }
    b2World world(b2Vec2(0.0f, -10.0f));
    StepLog log;
    world.SetContactListener(&log);
    SceneObjects objects(&world);
    std::map<std::string, b2Body*>& bodies = objects.bodies;
    std::vector<b2Joint*> joints;
    auto print = [&]()
    {
        for (const auto& [name, body] : objects.order)
            std::printf("step %d %s %.9g %.9g %.9g %.9g %.9g %.9g\n", log.step, name.c_str(), body->GetPosition().x,
                        body->GetPosition().y, body->GetAngle(), body->linearVelocity.x, body->linearVelocity.y,
                        body->angularVelocity);
        for (size_t i = 0; i < joints.size(); ++i)
            std::printf("step %d joint %zu %.9g\n", log.step, i,
                        b2Distance(joints[i]->GetAnchorA(), joints[i]->GetAnchorB()));
    };
    std::istringstream in;
    std::string word;
    while (lines.Next(&in, &word))
    {
        bool ok = true;
        if (word == "expect")
            continue;
        if (ReadWorldLine(word, in, &world, &objects, &log.conveyors, &ok))
        {
            // A gravity, body or fixture line, read; ok tells how it went.
        }
        else if (word == "distance")
        {
            std::string nameA, nameB;
            b2DistanceJointDef def;
            in >> nameA >> nameB >> def.localAnchorA.x >> def.localAnchorA.y >> def.localAnchorB.x >>
                def.localAnchorB.y >> def.length;
            ok = !in.fail() && bodies.count(nameA) && bodies.count(nameB) && nameA != nameB;
            if (in >> def.frequencyHz)
                ok = ok && static_cast<bool>(in >> def.dampingRatio);
            if (ok)
            {
                def.bodyA = bodies[nameA];
                def.bodyB = bodies[nameB];
                joints.push_back(world.CreateJoint(&def));
            }
        }
        else if (word == "run")
        {
            int steps = 0, every = 0, velocityIterations = 8, positionIterations = 3;
            float dt = 1.0f / 60.0f;
            ok = static_cast<bool>(in >> steps >> every) && every > 0 && steps >= 0;
            if (ok && in >> dt)
                ok = static_cast<bool>(in >> velocityIterations >> positionIterations);
            for (int i = 1; ok && i <= steps; ++i)
            {
                ++log.step;
                world.Step(dt, velocityIterations, positionIterations);
                if (i % every == 0 || i == steps)
                    print();
            }
        }
        else
        {
            ok = false;
        }
        if (!ok)
        {
            std::fprintf(stderr, "physics2d-scene: %s:%d: bad line\n", path, lines.LineNumber());
            return 2;
        }
    }
    return 0;
}

// Reads the optional "limit <l> <u>", "motor <speed> <max>" and "spring
// <hz> <damping>" words of a joint line; false for any other word.
struct JointOptions
{
    bool limit = false;
    float lower = 0.0f, upper = 0.0f;
    bool motor = false;
    float speed = 0.0f, maxMotor = 0.0f;
    float hz = 0.0f, damping = 0.0f;

    bool Read(std::istringstream& in, bool spring)
    {
        std::string option;
        while (in >> option)
        {
            if (option == "limit")
                limit = static_cast<bool>(in >> lower >> upper);
            else if (option == "motor")
                motor = static_cast<bool>(in >> speed >> maxMotor);
            else if (option == "spring" && spring)
                in >> hz >> damping;
            else
                return false;
            if (in.fail())
                return false;
        }
        return true;
    }
};

int RunJoints(const char* path)
{
    SceneLines lines(path);
    if (!lines.IsOpen())
    {
        std::fprintf(stderr, "physics2d-scene: cannot read %s\n", path);
        return 2;
    }
    b2World world(b2Vec2(0.0f, -10.0f));
    SceneObjects objects(&world);
    std::map<std::string, b2Body*>& bodies = objects.bodies;
    std::map<std::string, b2Joint*> named;
    std::vector<std::pair<std::string, b2Joint*>> printed;
    int step = 0;
    auto print = [&]()
    {
        for (const auto& [name, joint] : printed)
        {
            double a = 0.0, b = 0.0, c = 0.0;
            if (joint->type == e_revoluteJoint)
            {
                auto* j = static_cast<b2RevoluteJoint*>(joint);
                a = j->GetJointAngle();
                b = j->GetJointSpeed();
            }
            else if (joint->type == e_prismaticJoint)
            {
                auto* j = static_cast<b2PrismaticJoint*>(joint);
                a = j->bodyB->GetAngle() - j->bodyA->GetAngle() - j->referenceAngle;
                b = j->GetJointSpeed();
                c = j->GetJointTranslation();
            }
            else if (joint->type == e_wheelJoint)
            {
                auto* j = static_cast<b2WheelJoint*>(joint);
                a = j->GetJointAngle();
                b = j->GetJointSpeed();
                c = j->GetJointTranslation();
            }
            else
            {
                auto* j = static_cast<b2PulleyJoint*>(joint);
                a = b2Distance(j->GetAnchorA(), j->groundAnchorA);
                b = b2Distance(j->GetAnchorB(), j->groundAnchorB);
            }
            std::printf("step %d %s %.9g %.9g %.9g\n", step, name.c_str(), a, b, c);
        }
    };
    std::istringstream in;
    std::string word;
    while (lines.Next(&in, &word))
    {
        bool ok = true;
        std::string name, nameA, nameB;
        b2Joint* created = nullptr;
        if (word == "expect")
            continue;
        if (ReadWorldLine(word, in, &world, &objects, nullptr, &ok))
        {
            // A gravity, body or fixture line, read; ok tells how it went.
        }
        else if (word == "pose" || word == "velocity")
        {
            float x = 0, y = 0, angle = 0;
            in >> name >> x >> y >> angle;
            ok = !in.fail() && bodies.count(name);
            if (ok && word == "pose")
                bodies[name]->SetTransform(b2Vec2(x, y), angle);
            else if (ok)
            {
                bodies[name]->linearVelocity.Set(x, y);
                bodies[name]->angularVelocity = angle;
            }
        }
        else if (word == "hinge" || word == "slider" || word == "wheel" || word == "pulley")
        {
            b2Vec2 p1, p2, axis;
            float ratio = 1.0f;
            in >> name >> nameA >> nameB >> p1.x >> p1.y >> p2.x >> p2.y;
            if (word == "slider" || word == "wheel")
                in >> axis.x >> axis.y;
            if (word == "pulley")
                in >> ratio;
            ok = !in.fail() && bodies.count(nameA) && bodies.count(nameB) && nameA != nameB && !named.count(name);
            JointOptions options;
            ok = ok && (word == "pulley" || options.Read(in, word == "wheel"));
            if (ok)
            {
                b2Body* a = bodies[nameA];
                b2Body* b = bodies[nameB];
                float reference = b->GetAngle() - a->GetAngle();
                // The bodies, anchors and motor switch and speed of the three
                // kinds with a motor.
                auto common = [&](auto& def)
                {
                    def.bodyA = a;
                    def.bodyB = b;
                    def.localAnchorA = p1;
                    def.localAnchorB = p2;
                    def.enableMotor = options.motor;
                    def.motorSpeed = options.speed;
                };
                if (word == "hinge")
                {
                    b2RevoluteJointDef def;
                    common(def);
                    def.enableLimit = options.limit;
                    def.lowerAngle = options.lower;
                    def.upperAngle = options.upper;
                    def.maxMotorTorque = options.maxMotor;
                    created = world.CreateJoint(&def);
                }
                else if (word == "slider")
                {
                    b2PrismaticJointDef def;
                    common(def);
                    def.localAxisA = axis;
                    def.referenceAngle = reference;
                    def.enableLimit = options.limit;
                    def.lowerTranslation = options.lower;
                    def.upperTranslation = options.upper;
                    def.maxMotorForce = options.maxMotor;
                    created = world.CreateJoint(&def);
                }
                else if (word == "wheel")
                {
                    b2WheelJointDef def;
                    common(def);
                    def.localAxisA = axis;
                    def.frequencyHz = options.hz;
                    def.dampingRatio = options.damping;
                    def.maxMotorTorque = options.maxMotor;
                    created = world.CreateJoint(&def);
                }
                else
                {
                    b2PulleyJointDef def;
                    def.bodyA = a;
                    def.bodyB = b;
                    def.groundAnchorA = p1;
                    def.groundAnchorB = p2;
                    def.localAnchorA.SetZero();
                    def.localAnchorB.SetZero();
                    def.lengthA = b2Distance(a->GetPosition(), p1);
                    def.lengthB = b2Distance(b->GetPosition(), p2);
                    def.ratio = ratio;
                    created = world.CreateJoint(&def);
                }
            }
        }
        else if (word == "gear")
        {
            b2GearJointDef def;
            in >> name >> nameA >> nameB >> def.ratio;
            ok = !in.fail() && named.count(nameA) && named.count(nameB) && !named.count(name);
            if (ok)
            {
                def.joint1 = named[nameA];
                def.joint2 = named[nameB];
                def.bodyA = def.joint1->bodyB;
                def.bodyB = def.joint2->bodyB;
                created = world.CreateJoint(&def);
                ok = created != nullptr;
                if (ok)
                    named[name] = created;
            }
        }
        else if (word == "run")
        {
            int steps = 0, every = 0;
            ok = static_cast<bool>(in >> steps >> every) && every > 0 && steps >= 0;
            for (int i = 1; ok && i <= steps; ++i)
            {
                ++step;
                world.Step(1.0f / 60.0f, 8, 3);
                if (i % every == 0 || i == steps)
                    print();
            }
        }
        else
        {
            ok = false;
        }
        if (created && word != "gear")
        {
            named[name] = created;
            printed.emplace_back(name, created);
        }
        if (!ok)
        {
            std::fprintf(stderr, "physics2d-scene: %s:%d: bad line\n", path, lines.LineNumber());
            return 2;
        }
    }
    return 0;
}

int RunPyramid(int rows, int steps)
{
    if (rows < 1 || rows > 200 || steps < 0)
    {
        std::fprintf(stderr, "physics2d-scene: rows 1 to 200 and steps 0 or more\n");
        return 2;
    }
    b2World world(b2Vec2(0.0f, -10.0f));
    pyramid::Build(&world, rows);
    int asleepAt = -1;
    auto start = std::chrono::steady_clock::now();
    for (int step = 1; step <= steps; ++step)
    {
        world.Step(pyramid::kStep, pyramid::kVelocityIterations, pyramid::kPositionIterations);
        if (asleepAt >= 0)
            continue;
        bool allAsleep = true;
        for (const b2Body* b = world.bodyList; b && allAsleep; b = b->next)
            allAsleep = b->type == b2_staticBody || !b->IsAwake();
        if (allAsleep)
            asleepAt = step;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("pyramid rows %d steps %d\n", rows, steps);
    std::printf("ms per step %.4f\n", steps > 0 ? ms / steps : 0.0);
    std::printf("asleep at step %d\n", asleepAt);
    std::printf("touching contacts %d\n", pyramid::TouchingCount(world));
    std::printf("top height %.6f\n", pyramid::TopHeight(world));
    std::printf("hash 0x%016" PRIx64 "\n", pyramid::StateHash(world));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    if (argc == 3 && std::strcmp(argv[1], "--queries") == 0)
        return RunQueries(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--contacts") == 0)
        return RunContacts(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--scene") == 0)
        return RunScene(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--joints") == 0)
        return RunJoints(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--pyramid") == 0 && std::strcmp(argv[3], "--steps") == 0)
        return RunPyramid(std::atoi(argv[2]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: physics2d-scene --queries <file> | --contacts <file> | --scene <file> | "
                         "--joints <file> | --pyramid <rows> --steps <n>\n");
    return 2;
}
