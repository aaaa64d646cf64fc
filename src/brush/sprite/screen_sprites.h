// What other libraries ask of the sprites on a picture. The sprite library
// fills these in; until it exists no picture shows sprites.
#pragma once

struct vcBGPic;

// The number of sprites in the picture's on-screen list.
int CountScreenSprites(const vcBGPic* bgpic);
