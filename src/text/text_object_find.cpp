#include "text/text_object_find.h"

vcErrorCode FindTextObjectById(vcState*, vcObjectId id, vcTextObjectImage*) {
    return ObjectNotFound(id, ERR_FINDTEXTOBJECT);
}
