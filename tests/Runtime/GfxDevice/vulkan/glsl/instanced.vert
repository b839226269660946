#version 450
// Each instance placed by its own matrix and coloured by its own colour,
// element gl_InstanceIndex (from 0 in every draw) of the instancing buffer's
// arrays.
layout(location = 0) in vec3 position;
layout(std140, set = 0, binding = 0) uniform Instancing
{
    mat4 objectToWorld[4];
    vec4 colors[4];
} instancing;
layout(location = 0) out vec4 v_color;
void main()
{
    gl_Position = instancing.objectToWorld[gl_InstanceIndex] * vec4(position, 1.0);
    v_color = instancing.colors[gl_InstanceIndex];
}
