// Prints QuaternionToEulerFloat4 for the quaternions read from standard input,
// one "order x y z w" a line, as "ex ey ez" (radians, nine digits) a line.
// The outside check (euler_check.py) compares them with numpy.

#include <cstdio>

#include "Runtime/Core/Math/EulerFloat4.h"

int main()
{
    int order;
    float x, y, z, w;
    while (std::scanf("%d %f %f %f %f", &order, &x, &y, &z, &w) == 5)
    {
        const Vector4f angles = QuaternionToEulerFloat4(order, Vector4f(x, y, z, w));
        std::printf("%.9g %.9g %.9g\n", double(angles.x), double(angles.y), double(angles.z));
    }
    return 0;
}
