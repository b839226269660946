#version 450
// A stage that does not compile: the builder passes the compiler's lines on.
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(1.0, 0.0, 0.0) // a vec3 for a vec4, and no semicolon
}
