#version 450
// The tree pixel check's imposter: the tree drawn into its atlas cell in
// one flat colour, opaque.
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(0.2, 0.8, 0.3, 1.0);
}
