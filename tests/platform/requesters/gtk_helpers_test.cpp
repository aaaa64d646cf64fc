// What the GTK dialogs hand to and take from GTK without showing a dialog:
// text conversion, the font record from a chosen font name, and the file
// filter's patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/encoding.h"
#include "platform/requesters/gtk_dialogs.h"
#include "platform/requesters/requesters.h"
#include "platform/x11/lib_slots_gtk.h"
#include "platform/x11/runtime_libs.h"

namespace {

// Loads the real GTK and GLib libraries around each test. The text mode goes back to 1 afterwards
// because it outlives a test, and the next one would otherwise convert its texts differently.
class GtkHelpers : public ::testing::Test {
protected:
    void SetUp() override { LoadRuntimeLibraries(); }
    void TearDown() override {
        UnloadRuntimeLibraries();
        SetUtf8Mode(1);
    }
    // Copies the text and releases the original with GLib's own g_free, so it has to run while the
    // libraries are loaded. A null result becomes "(none)", which lets a failed conversion be
    // compared like any other text.
    static std::string Take(gchar* text) {
        if (!text) return "(none)";
        std::string copy(text);
        GetGLibFuncs()->g_free(text);
        return copy;
    }
};

TEST_F(GtkHelpers, TextsCrossToGtkAsUtf8) {
    struct Case {
        int utf8Mode;
        const char* program;
        const char* gtk;
    };
    // In mode 0 the single byte E9 becomes the pair C3 A9 and comes back as E9. In mode 1 both
    // directions leave the bytes as they are.
    const Case cases[] = {
        {0, "Caf\xE9", "Caf\xC3\xA9"},
        {1, "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {0, "", ""},
    };
    for (const Case& c : cases) {
        SetUtf8Mode(c.utf8Mode);
        EXPECT_EQ(Take(ToUtf8ForGtk(c.program)), c.gtk) << c.program;
        EXPECT_EQ(Take(FromUtf8ForGtk(c.gtk)), c.program) << c.program;
    }
    // A letter ISO 8859-1 lacks cannot come back: callers keep GTK's text.
    SetUtf8Mode(0);
    EXPECT_EQ(Take(FromUtf8ForGtk("\xE2\x82\xAC 5")), "(none)");
    vcGtkText kept(FromUtf8ForGtk("\xE2\x82\xAC 5"), "\xE2\x82\xAC 5");
    EXPECT_STREQ(kept.text(), "\xE2\x82\xAC 5");
}

TEST_F(GtkHelpers, AChosenFontNameFillsTheFontRecord) {
    struct Case {
        const char* fontName;
        const char* name;
        int32_t size, weight, slant;
        uint32_t bold, italic;
    };
    // The bold flag does not simply follow the weight: 180, 200 and 205 set it, while 210 (Heavy)
    // and 100 (Medium) do not. Slants 100 and 110 both count as italic.
    const Case cases[] = {
        {"Sans Bold Italic 12", "Sans", 12, 200, 100, 1, 1},
        {"Serif 10", "Serif", 10, 80, 0, 0, 0},
        {"DejaVu Sans Semi-Bold Oblique 9", "DejaVu Sans", 9, 180, 110, 1, 1},
        {"Monospace Ultra-Bold 14", "Monospace", 14, 205, 0, 1, 0},
        {"Sans Light 8", "Sans", 8, 50, 0, 0, 0},
        {"Sans Heavy 8", "Sans", 8, 210, 0, 0, 0},
        {"Sans Medium 8", "Sans", 8, 100, 0, 0, 0},
        {"Sans Thin 8", "Sans", 8, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        vcFontChoice font{};
        // Filled with 9 beforehand so that the zeros checked below must have been written by
        // FillFontChoice.
        font.styleFlags[0] = font.styleFlags[1] = font.last = 9;
        FillFontChoice(c.fontName, &font);
        EXPECT_STREQ(font.name, c.name) << c.fontName;
        EXPECT_EQ(font.size, c.size) << c.fontName;
        EXPECT_EQ(font.weight, c.weight) << c.fontName;
        EXPECT_EQ(font.slant, c.slant) << c.fontName;
        EXPECT_EQ(font.bold, c.bold) << c.fontName;
        EXPECT_EQ(font.italic, c.italic) << c.fontName;
        EXPECT_EQ(font.styleFlags[0] | font.styleFlags[1] | font.last, 0u) << c.fontName;
    }
}

// The fake has GTK's plain function signature and can carry no list of its own, hence this
// pointer. It is valid only while the test that owns the vector runs.
std::vector<std::string>* patterns;
void RecordPattern(GtkFileFilter*, const gchar* pattern) { patterns->push_back(pattern); }

TEST_F(GtkHelpers, OneFilterPatternPerExtension) {
    std::vector<std::string> recorded;
    patterns = &recorded;
    // SetUp has already loaded the real GTK, so it is unloaded before the fake group is put in its
    // place and the libraries are loaded again.
    UnloadRuntimeLibraries();
    vcGtkFuncs fake{};
    fake.gtk_file_filter_add_pattern = RecordPattern;
    InstallSlotGroup(VCLIB_GTK, &fake, sizeof fake);
    LoadRuntimeLibraries();
    const std::string longExtension(200, 'x');
    struct Case {
        std::string extensions;
        std::vector<std::string> patterns;
    };
    // One leading dot is dropped before "*." goes in front, so "..iff" becomes ".iff" and then
    // "*..iff". An extension of 200 letters is cut to 125.
    const Case cases[] = {
        {"png|.jpg", {"*.png", "*.jpg"}},
        {"vca", {"*.vca"}},
        {"..iff|ilbm", {"*..iff", "*.ilbm"}},
        {longExtension, {"*." + longExtension.substr(0, 125)}},
    };
    for (const Case& c : cases) {
        recorded.clear();
        // The null filter does no harm here, as RecordPattern ignores its first argument.
        AddExtensionPatterns(nullptr, c.extensions.c_str());
        EXPECT_EQ(recorded, c.patterns) << c.extensions;
    }
}

}  // namespace
