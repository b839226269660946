#version 450
layout(set = 0, binding = 1) uniform Big
{
    vec4 v[8];
    float f;
} big;
layout(location = 0) out vec4 result;
void main()
{
    result = big.v[3] * big.f;
}
