#version 450
// Writes depth only (the shadow caster's pass draws no colour).
void main()
{
}
