// A fresh VM and an empty plugin system per test; the kit plugins' log and a
// directory to install them in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/applet/applet_body.h"
#include "core/errors/error_state.h"
#include "core/runtime/libraries.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/adapters.h"
#include "core/vm/api.h"
#include "core/vm/state.h"
#include "plugins/plugin_loader.h"
#include "plugins/vm_call_hooks.h"
#include "support/kit_plugins.h"

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetErrorState();
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        GetAppletBodyState()->linkedApplet = 0;
        L = OpenVM();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override {
        FreeVMCallHooks();
        FreeAdapterLists();
        FreeLibraryList();
        UnloadAllPlugins();
        if (L) CloseVM(L);
        ResetRuntimeAttrs();
    }

    std::string Message() const { return GetErrorState()->messageBuffer; }
    // Installs a kit variant in the test's directory; the path.
    std::string Install(const std::string& variant, const std::string& fileName) {
        vctest::InstallKitPlugin(variant, dir.path(), fileName);
        return dir.file(fileName);
    }

    vcState* L = nullptr;
    vctest::KitLog log;
    vctest::TempDir dir;
};
