// Lighting of the models in the IMU view: a diffuse colour lit by the scene's lights, a plain specular
// highlight and an ambient floor, with the material values the view sets.
void MAIN()
{
    BASE_COLOR = vec4(mat_color * mat_diffuse, mat_transparency);
}

void AMBIENT_LIGHT()
{
    DIFFUSE += mat_color * mat_diffuse * (0.35 + mat_intensity * 0.5);
}

void DIRECTIONAL_LIGHT()
{
    DIFFUSE += mat_color * mat_diffuse * LIGHT_COLOR * SHADOW_CONTRIB * max(0.0, dot(normalize(NORMAL), TO_LIGHT_DIR));
}

void SPECULAR_LIGHT()
{
    vec3 halfway = normalize(TO_LIGHT_DIR + VIEW_VECTOR);
    float amount = pow(max(0.0, dot(normalize(NORMAL), halfway)), 24.0);
    SPECULAR += mat_specular * LIGHT_COLOR * amount * mat_intensity;
}
