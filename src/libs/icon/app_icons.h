// The applet's application icons: the icon file it declares (or the images
// of its icon block) resolved into the 20 slots of the application icon
// table at start-up, then turned into the image list its windows and
// plugins get.
#pragma once

#include "core/errors/error_codes.h"
#include "platform/image_nodes.h"

struct vcApplet;
struct vcStartup;

// With an icon file declared: reads it (a linked one through its virtual
// name) into the application icon entries, then every slot drops its icon
// block name and borrows the pixels and standard flag of the entry of its
// size (the selected image for the selected slots). Without one: 0 and the
// slots keep their names. ERR_MEM when a linked name cannot be made, the
// reading's errors.
vcErrorCode ResolveAppIconFiles(vcApplet* applet, vcStartup* startup);
// Each slot in order: a named image is loaded (its size must be the
// slot's: ERR_ICONDIMS with "WxH"), a borrowed one copied; the nodes
// become the application icon images, the slots' links are cleared and the
// entries freed. The loaders' errors, ERR_MEM.
vcErrorCode LoadAppIconImages(int flag);

// The window icon images: the built-in images followed by copies of the
// application icon images whose size and selected state they lack. Null
// on failure.
vcImageNode* GetAppIconImages();
