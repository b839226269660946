#version 450
// The tree pixel check's mesh tree: one flat colour.
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(0.9, 0.3, 0.1, 1.0);
}
