#version 450
// The error shader: solid magenta.
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(1.0, 0.0, 1.0, 1.0);
}
