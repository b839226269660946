#version 450
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(0.0, 0.0, 0.0, 1.0);
}
