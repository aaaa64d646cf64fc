/*
 * Sets gradient defaults; the colours and the stop array are left alone whatever keep says.
 */
#include "core/applet/gradient.h"

void InitGradientOptions(vcGradient* gradient, int keep) {
    gradient->style = 2;
    gradient->centerX = 0.5;
    gradient->centerY = 0.5;
    gradient->balance = 0.5;
    gradient->border = 0;
    if (!keep) {
        gradient->stopCount = 0;
        gradient->angle = 0;
    }
}
