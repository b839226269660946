/*
 * Decides from groups, categories and masks whether two fixtures may collide, and hands out the
 * shared default filter and listener.
 */
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"

#include "Runtime/Physics2D/Solver/Fixture.h"

namespace orvex
{
bool b2ContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& filterA = fixtureA->filter;
    const b2Filter& filterB = fixtureB->filter;
    // Groups 3 and 3 collide, -3 and -3 do not, and 3 and 4 go on to the bits.
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}

b2DefaultContactFilter* b2GetDefaultContactFilter()
{
    static b2DefaultContactFilter filter;
    return &filter;
}

b2DefaultContactListener* b2GetDefaultContactListener()
{
    static b2DefaultContactListener listener;
    return &listener;
}
} // namespace orvex
