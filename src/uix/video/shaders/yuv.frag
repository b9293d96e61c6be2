#version 440
// yuv420p (limited range, BT.601) to RGB: Y at full size, U and V at half width and half height.
layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};
layout(binding = 1) uniform sampler2D yTexture;
layout(binding = 2) uniform sampler2D uTexture;
layout(binding = 3) uniform sampler2D vTexture;
void main()
{
    float y = 1.164 * (texture(yTexture, texCoord).r - 0.0625);
    float u = texture(uTexture, texCoord).r - 0.5;
    float v = texture(vTexture, texCoord).r - 0.5;
    vec3 rgb = vec3(y + 1.596 * v, y - 0.392 * u - 0.813 * v, y + 2.017 * u);
    fragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0) * qt_Opacity;
}
