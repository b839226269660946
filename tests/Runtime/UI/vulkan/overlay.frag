#version 450
// The vertex colour, as it is.
layout(location = 0) in vec4 v_Color;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = v_Color;
}
