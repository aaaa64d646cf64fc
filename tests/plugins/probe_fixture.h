// The probe plugin loaded for one test, with the VM as the run's main
// state (the slots that need a VM take that one) and the brush library.
#pragma once

#include <dlfcn.h>

#include <string>

#include "brush/brush.h"
#include "brush/brush_library.h"
#include "core/errors/error_messages.h"
#include "core/runtime/run_state.h"
#include "fixtures/plugins/kit_probe.h"
#include "plugin_fixture.h"
#include "plugins/base_table.h"
#include "plugins/plugin_loader.h"

class ProbeTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        GetRunState()->vmState = L;
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenBrushLibrary(L), 0);
        SetStackTop(L, 0);
        uint32_t caps = 0;
        ASSERT_EQ(OpenPluginBinary(Install("kitprobe", "kitprobe.vcp").c_str(), &caps, &probe), 0);
    }
    void TearDown() override {
        if (probe) UnloadPlugin(probe);
        FreeAllBrushes(L);
        GetRunState()->vmState = nullptr;
        PluginTest::TearDown();
    }

    // An export of the probe as its type.
    template <typename F>
    F Export(const char* name) {
        void* p = dlsym(probe->library, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    static std::string Message(vcErrorCode code) {
        char text[256];
        FormatErrorMessage(code, text, sizeof text);
        return text;
    }

    vcPluginHandle* probe = nullptr;
};
