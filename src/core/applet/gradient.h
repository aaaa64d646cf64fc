// The gradient record shared by display and background-picture declarations
// and the brush library, as far as applets store it.
#pragma once

#include <cstdint>

constexpr int GRADIENT_MAX_STOPS = 64;

struct vcGradientStop {
    uint32_t color;
    double position;  // 0..1
};

struct vcGradient {
    uint32_t style;  // 2 linear, 3 radial, 4 conical
    uint32_t startColor;
    uint32_t endColor;
    uint32_t stopCount;
    int32_t angle;
    vcGradientStop stops[GRADIENT_MAX_STOPS];
    double centerX;
    double centerY;
    double balance;
    double border;
};

// Style 2, centre 0.5/0.5, balance 0.5, border 0; unless keep is set also
// no stops and angle 0.
void InitGradientOptions(vcGradient* gradient, int keep);
