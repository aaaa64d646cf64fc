// The ALSA slot group (libasound, bound at run time).
#pragma once

#include <alsa/asoundlib.h>

#include "platform/x11/lib_funcs.h"
#include "platform/x11/lib_slot.h"

struct vcAlsaFuncs {
    VC_ALSA_FUNCS(VC_LIB_SLOT)
};

vcAlsaFuncs* GetAlsaFuncs();
