// The player executable's entry.

#include "Platform/Windows/PlayerMain.h"

int main(int argc, char** argv)
{
    return PlayerMain(nullptr, argc, argv, 1);
}
