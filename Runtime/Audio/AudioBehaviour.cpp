#include "Runtime/Audio/AudioBehaviour.h"

ORVEX_IMPLEMENT_CLASS(AudioBehaviour, 180, .isAbstract = true)
