// The joint suites' probe component, shared by their files.

#include "Runtime/Physics/JointTestSupport.h"

namespace physicstest
{
ORVEX_IMPLEMENT_UNLISTED_CLASS(BreakProbe, 96101)
}
