#version 450
// The floor program's fragment stage: unlit white, as the sample's material.
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = vec4(1.0);
}
