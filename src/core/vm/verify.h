// The symbolic verifier every loaded prototype passes before it can run, and
// its target-register form that the debug interface uses to name values.
#pragma once

#include <cstdint>

#include "core/vm/object.h"

constexpr int VM_NO_REG = -1;  // VerifyCode without a target register

// Walks instructions 0 .. lastPc - 1 once and checks them (registers,
// constants, jump targets, what must follow a test, call and return forms).
// 0 on the first violation; else 1, with *lastWriter (may be null) set to the
// instruction that last wrote register `reg`, or the final OP_RETURN. With a
// target register, forward OP_JMPs that stay within lastPc are followed.
int VerifyCode(const vcProto* p, int lastPc, int reg, uint32_t* lastWriter);
// The whole code without a target register: 1 when the prototype may run.
int CheckCode(const vcProto* p);
