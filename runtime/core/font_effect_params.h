#pragma once
// The SDF effect settings of a font, a text element or an evaluated text
// track: a plain record shared by text drawing and sequence evaluation.
#include <cstdint>

struct FontEffectParams {
    bool effectsEnabled = false;
    float thickness = 0.0f;
    uint32_t coreColour = 0xFFFFFFFF;
    float coreAlpha = 1.0f;
    bool glowEnabled = false;
    float glowStart = 0.0f, glowEnd = 32.0f;
    uint32_t glowColour = 0xFFFFFFFF;
    float glowAlpha = 1.0f;
    bool outlineEnabled = false;
    float outlineDistance = 1.0f;
    uint32_t outlineColour = 0xFF000000;
    float outlineAlpha = 1.0f;
    bool dropShadowEnabled = false;
    float dropShadowSoftness = 0.0f;
    float dropShadowOffsetX = 0.0f, dropShadowOffsetY = 0.0f;
    uint32_t dropShadowColour = 0xFF000000;
    float dropShadowAlpha = 1.0f;
};
