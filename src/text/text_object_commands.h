// The text-object commands: CreateTextObject, DisplayTextObject,
// FreeTextObject, CopyTextObject, ScaleTextObject and RotateTextObject,
// and the text-object rows of GetAttribute.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"

struct vcState;

int CmdCreateTextObject(vcState* L);
int CmdDisplayTextObject(vcState* L);
int CmdFreeTextObject(vcState* L);
int CmdCopyTextObject(vcState* L);
int CmdScaleTextObject(vcState* L);
int CmdRotateTextObject(vcState* L);

// GetAttribute of a text object: ATTRWIDTH, ATTRHEIGHT, ATTRTEXT and the
// font attributes of its text's font. The lookup's error, else
// ERR_UNKNOWNATTR for other attributes.
int GetTextObjectAttribute(vcState* L, vcObjectId id, int32_t attribute);
