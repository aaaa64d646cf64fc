#include "brush/sprite/screen_sprites.h"

int CountScreenSprites(const vcBGPic*) { return 0; }
