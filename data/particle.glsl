#version 330
// Sprite particles: a soft texture tinted by each particle's colour
#pragma vertex_shader
in vec3 vertex;
in vec2 texCoord;
in vec4 colour;
uniform mat4 transform;
out vec2 uv;
out vec4 tint;
void main() {
    uv = texCoord;
    tint = colour;
    gl_Position = transform * vec4(vertex, 1.0);
}
#pragma fragment_shader
in vec2 uv;
in vec4 tint;
uniform sampler2D diffuse;
out vec4 fragment;
void main() { fragment = texture(diffuse, uv) * tint; }
