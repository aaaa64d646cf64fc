// A VM with no library opened, closed at the end of the scope: for tests
// that open the one library they check themselves.
#pragma once

#include "core/vm/api.h"

namespace libtest {

struct ScopedVM {
    vcState* L = OpenVM();
    ~ScopedVM() { CloseVM(L); }
};

}  // namespace libtest
