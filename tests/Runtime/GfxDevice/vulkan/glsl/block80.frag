#version 450
layout(set = 0, binding = 3) uniform Block
{
    vec4 a;
    vec3 b;
    float c;
    vec4 d[2];
    vec4 e;
} block;
layout(set = 1, binding = 0) uniform Later
{
    vec4 z;
} later;
layout(location = 0) out vec4 result;
void main()
{
    result = block.a + vec4(block.b, block.c) + block.d[1] + block.e.x + later.z;
}
