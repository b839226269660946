#pragma once

// The text type of path helpers. It stands in for the engine string until
// that lands; every path function takes and returns this alias so that the
// switch is one line.

#include <string>

typedef std::string PathString;
