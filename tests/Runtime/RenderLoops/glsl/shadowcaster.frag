#version 450
// The shadow map check's caster pass writes depth only.
void main()
{
}
