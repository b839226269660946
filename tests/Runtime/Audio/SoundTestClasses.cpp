// The sound suites' stand-in clip class, shared by their files.

#include "SoundTestSupport.h"

namespace soundtest
{
ORVEX_IMPLEMENT_UNLISTED_CLASS(TestClip, 95271)
} // namespace soundtest
