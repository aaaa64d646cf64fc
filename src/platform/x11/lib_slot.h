// One function slot of a library bound at run time: a pointer of the
// function's own type under the function's own name.
#pragma once

#define VC_LIB_SLOT(name, checked) decltype(&::name) name;
