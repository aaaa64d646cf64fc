// The binder of optional libraries, over stub libraries handed to it by
// file name, and over the real ones the set-up installs.
#include <gtest/gtest.h>

#include "platform/x11/runtime_libs.h"

#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "platform/x11/lib_slots_alsa.h"
#include "platform/x11/lib_slots_gtk.h"
#include "platform/x11/lib_slots_x11.h"
#include "support/paths.h"

namespace {

std::string Stub(const char* name) { return vctest::BinaryDir() + "/tests/fixtures/stublibs/" + name + ".so"; }

// Absence needs a path that cannot be opened. A null name would not do, since the binder then
// falls back on its own names, as the test of the installed libraries relies on.
const char* const kMissing = "/nonexistent/libvc-missing.so.0";

// Every library file named by the case; the rest missing.
class RuntimeLibsTest : public ::testing::Test {
protected:
    // The names are global and point into strings this fixture owns, so they must be reset before
    // it is destroyed; otherwise the next test would start with dangling pointers.
    void TearDown() override {
        UnloadRuntimeLibraries();
        for (const char*& name : GetRuntimeLibsState()->fileNames) name = nullptr;
    }
    void Open(std::vector<std::pair<vcRuntimeLibrary, std::string>> files) {
        // Clearing the strings invalidates names set by an earlier call, so the loop below must
        // replace them all before anything loads.
        stubs_.clear();
        for (const char*& name : GetRuntimeLibsState()->fileNames) name = kMissing;
        for (auto& [library, file] : files) {
            // The list keeps each string at a fixed address while more are added. In a vector,
            // growth could move short strings and leave the stored c_str() pointers dangling.
            stubs_.push_back(file);
            GetRuntimeLibsState()->fileNames[library] = stubs_.back().c_str();
        }
    }
    // Loads and returns the warnings it printed (on standard error).
    static std::string Load() {
        testing::internal::CaptureStderr();
        LoadRuntimeLibraries();
        return testing::internal::GetCapturedStderr();
    }

private:
    std::list<std::string> stubs_;
};

// A group is bound as a whole or not at all: the warning names only snd_pcm_recover, yet the slot
// of snd_pcm_open stays null too.
TEST_F(RuntimeLibsTest, AGroupLackingACheckedFunctionIsReportedAndLeftUnbound) {
    Open({{VCLIB_ALSA, Stub("stub_alsa_no_recover")}});
    EXPECT_EQ(Load(),
              "WARNING: Library function snd_pcm_recover not found in alsa_base!\n"
              "WARNING: Could not import all symbols -- Vellacort might crash!\n");
    EXPECT_FALSE(IsRuntimeLibraryBound(VCLIB_ALSA));
    EXPECT_EQ(GetAlsaFuncs()->snd_pcm_open, nullptr);
}

TEST_F(RuntimeLibsTest, SilentCases) {
    struct Case {
        const char* name;
        std::vector<std::pair<vcRuntimeLibrary, std::string>> files;
        uint32_t gtkAvailable;
        uint32_t xrandrAvailable;
    };
    // GTK, GLib and GObject count as one unit: without GObject, the two stubs that are there stay
    // unbound as well. With all three, a missing unchecked function does not matter. An incomplete
    // XRandR library is refused without the warnings ALSA gets.
    const Case cases[] = {
        {"nothing installed", {}, 0, 0},
        {"GTK without GObject", {{VCLIB_GTK, Stub("stub_gtk_old")}, {VCLIB_GLIB, Stub("stub_glib")}}, 0, 0},
        {"GTK without an unchecked function",
         {{VCLIB_GTK, Stub("stub_gtk_old")}, {VCLIB_GLIB, Stub("stub_glib")}, {VCLIB_GOBJECT, Stub("stub_gobject")}},
         1, 0},
        {"XRandR without one of its functions", {{VCLIB_XRANDR, Stub("stub_xrandr_no_current")}}, 0, 0},
    };
    for (const Case& c : cases) {
        Open(c.files);
        EXPECT_EQ(Load(), "") << c.name;
        EXPECT_EQ(GetRuntimeLibsState()->gtkAvailable, c.gtkAvailable) << c.name;
        EXPECT_EQ(GetRuntimeLibsState()->xrandrAvailable, c.xrandrAvailable) << c.name;
        for (vcRuntimeLibrary l : {VCLIB_GTK, VCLIB_GLIB, VCLIB_GOBJECT})
            EXPECT_EQ(IsRuntimeLibraryBound(l), int(c.gtkAvailable)) << c.name << " " << l;
        EXPECT_EQ(GetGtkFuncs()->gtk_init_check != nullptr, c.gtkAvailable != 0) << c.name;
        // This slot is null even in the case where GTK is bound, so a caller must test it before
        // the call; gtkAvailable does not vouch for it.
        EXPECT_EQ(GetGtkFuncs()->gtk_dialog_get_content_area, nullptr) << c.name;
        EXPECT_FALSE(IsRuntimeLibraryBound(VCLIB_XRANDR)) << c.name;
        // TearDown runs only after the last case, so each round unloads for itself; otherwise
        // libraries bound for one case would still be there in the next.
        UnloadRuntimeLibraries();
    }
}

// Open() is not called here, so no file names are overridden and the result depends on the real
// libraries being installed on the machine.
TEST_F(RuntimeLibsTest, TheInstalledLibrariesBindWithoutAWord) {
    EXPECT_EQ(Load(), "");
    for (int l = 0; l < VCLIB_COUNT; ++l)
        EXPECT_TRUE(IsRuntimeLibraryBound(vcRuntimeLibrary(l))) << "library " << l;
    EXPECT_EQ(GetRuntimeLibsState()->gtkAvailable, 1u);
    EXPECT_EQ(GetRuntimeLibsState()->xrandrAvailable, 1u);
    EXPECT_NE(GetAlsaFuncs()->snd_pcm_open, nullptr);
    EXPECT_NE(GetXFixesFuncs()->XFixesQueryVersion, nullptr);
    EXPECT_NE(GetNotifyFuncs()->notify_init, nullptr);
    UnloadRuntimeLibraries();
    for (int l = 0; l < VCLIB_COUNT; ++l) EXPECT_FALSE(IsRuntimeLibraryBound(vcRuntimeLibrary(l)));
    EXPECT_EQ(GetAlsaFuncs()->snd_pcm_open, nullptr);
}

// From start-up on, each library is opened the first time something asks
// for it, GTK with GLib and GObject, and its warnings come then.
TEST_F(RuntimeLibsTest, EachLibraryIsBoundWhenFirstAskedFor) {
    Open({{VCLIB_ALSA, Stub("stub_alsa_no_recover")},
          {VCLIB_GTK, Stub("stub_gtk_old")},
          {VCLIB_GLIB, Stub("stub_glib")},
          {VCLIB_GOBJECT, Stub("stub_gobject")}});
    testing::internal::CaptureStdout();
    // This only arms the binding. The stubs are already named, yet every handle must still be null
    // afterwards.
    BindRuntimeLibrariesOnUse();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (int l = 0; l < VCLIB_COUNT; ++l) EXPECT_EQ(GetRuntimeLibsState()->handles[l], nullptr) << l;

    // The question itself does the loading: one request opens all three libraries of the GTK unit
    // and leaves ALSA alone.
    EXPECT_TRUE(IsGtkAvailable());
    for (vcRuntimeLibrary l : {VCLIB_GTK, VCLIB_GLIB, VCLIB_GOBJECT})
        EXPECT_NE(GetRuntimeLibsState()->handles[l], nullptr) << l;
    EXPECT_EQ(GetRuntimeLibsState()->handles[VCLIB_ALSA], nullptr);

    testing::internal::CaptureStderr();
    // The query triggers ALSA's first load, which is why the capture has to begin before it.
    EXPECT_FALSE(IsRuntimeLibraryBound(VCLIB_ALSA));
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Library function snd_pcm_recover not found in alsa_base!\n"
              "WARNING: Could not import all symbols -- Vellacort might crash!\n");
    // Tried once: asking again says nothing more.
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetAlsaFuncs()->snd_pcm_open, nullptr);
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(IsXRandRAvailable());
    // Closed down, nothing is bound again until start-up.
    UnloadRuntimeLibraries();
    // The GTK stubs are still named, so a new attempt would succeed as it did above; false shows
    // that unloading also ends binding on use.
    EXPECT_FALSE(IsGtkAvailable());
    EXPECT_EQ(GetRuntimeLibsState()->handles[VCLIB_GTK], nullptr);
}

// The distinct numbers let the test recognise that a call through the slot arrived here.
Bool FakeQueryExtension(Display*, int* event, int* error) {
    *event = 88;
    *error = 99;
    return True;
}

TEST_F(RuntimeLibsTest, AnInstalledGroupStandsInForItsLibrary) {
    vcXRandRFuncs fake{};
    fake.XRRQueryExtension = FakeQueryExtension;
    // Open({}) then makes every library file missing, so only this group can make XRandR
    // available. One filled slot is enough: unlike a group read from a library file, it is not
    // refused for its null slots.
    InstallSlotGroup(VCLIB_XRANDR, &fake, sizeof fake);
    Open({});
    EXPECT_EQ(Load(), "");
    EXPECT_TRUE(IsRuntimeLibraryBound(VCLIB_XRANDR));
    EXPECT_EQ(GetRuntimeLibsState()->xrandrAvailable, 1u);
    int event = 0, error = 0;
    EXPECT_TRUE(GetXRandRFuncs()->XRRQueryExtension(nullptr, &event, &error));
    EXPECT_EQ(event, 88);
    // Unloading also drops the installed group, so the fake cannot reach a later test.
    UnloadRuntimeLibraries();
    EXPECT_FALSE(IsRuntimeLibraryBound(VCLIB_XRANDR));
    EXPECT_EQ(GetXRandRFuncs()->XRRQueryExtension, nullptr);
}

}  // namespace
