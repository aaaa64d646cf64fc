// The brush commands that change a brush's picture in place or read it:
// one table of cases over small brushes made with RGBArrayToBrush, then
// the frame every command shares (busy, vector and hardware brushes) and
// the commands that push results or write files.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "brush/brush_pixels.h"
#include "brush/brush_process.h"
#include "display/graphics/graphics_fixture.h"
#include "media/codecs/image_source.h"
#include "scene/layer_lookup.h"
#include "support/noted_termination.h"

namespace brushtest {
namespace {

constexpr uint32_t C = 0xFF00FFFF, M = 0xFFFF00FF, Y = 0xFFFFFF00;
// Pixels hidden by a mask or alpha 0 keep their colour: 0x00RRGGBB.
constexpr uint32_t Hidden(uint32_t colour) { return colour & 0xFFFFFF; }
// An expected picture without pixels checks the size and planes only.
constexpr int UNCHECKED = 0;

class BrushProcess : public BrushPixelTest {
protected:
    // A list {values[0] at index 0, ...}.
    Kept List(const std::vector<double>& values) {
        NewTable(L);
        for (size_t i = 0; i < values.size(); ++i) {
            PushNumber(L, values[i]);
            SetTableIndexRaw(L, -2, int(i));
        }
        return Keep();
    }
};

TEST_F(BrushProcess, CommandsChangeThePictureOrFailLeavingIt) {
    const Pic square{2, 2, NOPLANE, {R, G, B, K}};
    const Pic masked{2, 2, MASKED, {R, T, B, W}};
    const Pic alpha{2, 2, ALPHA, {R, 0x80FFFFFF, 0, W}};
    const Pic ring{3, 3, NOPLANE, {W, K, W, K, W, K, W, K, W}};
    const Pic dot{3, 3, ALPHA, {0, 0, 0, 0, 0x40FF0000, 0x2000FF00, 0, 0, 0}};
    const Pic clear{2, 2, ALPHA, {0, 0, 0, 0}};
    // 16 x 16: red grows to the right, blue downwards.
    Pic ramp{16, 16, NOPLANE, {}}, blocks{16, 16, NOPLANE, {}};
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            ramp.pixels.push_back(0xFF000000 | x * 16 << 16 | y * 16);
            blocks.pixels.push_back(0xFF000000 | (x & 8) * 16 << 16 | (y & 8) * 16);
        }
    const Kept redToBlue = List({double(R), double(B), -1});
    const Kept chain = List({double(R), double(G), double(G), double(B), -1});
    const Kept noEnd = List({double(R), double(B)});
    const Kept onlyEnd = List({-1});
    struct Case {
        const char* command;
        Pic in;
        std::vector<Arg> args;
        vcErrorCode code;
        Pic out;  // the brush afterwards (in when code is an error)
    };
    const Case cases[] = {
        {"invertbrush", square, {1}, 0, {2, 2, NOPLANE, {C, M, Y, W}}},
        {"invertbrush", masked, {1}, 0, {2, 2, MASKED, {C, Hidden(W), Y, K}}},
        {"flipbrush", masked, {1, 0}, 0, {2, 2, MASKED, {B, W, R, T}}},
        {"flipbrush", alpha, {1, 1}, 0, {2, 2, ALPHA, {0x80FFFFFF, R, W, 0}}},
        {"brushtogray", square, {1}, 0, {2, 2, NOPLANE, {0xFF4C4C4C, 0xFF959595, 0xFF1D1D1D, K}}},
        {"tintbrush", masked, {1, double(B), 255}, 0, {2, 2, MASKED, {B, Hidden(B), B, B}}},
        {"tintbrush", square, {1, double(B), "0%"}, 0, square},
        {"mixbrush", square, {1, 2, 255}, 0, {2, 2, NOPLANE, {G, G, G, G}}},
        // Level 0 keeps 255/256 of the first brush.
        {"mixbrush", square, {1, 2, 0}, 0, {2, 2, NOPLANE, {0xFFFE0000, G, 0xFF0000FE, K}}},
        {"mixbrush", square, {1, 9, 0}, ERR_FINDBRUSH, square},
        // Colour tables: pairs up to -1, walked on by each pixel; a list
        // without -1 ends at its first absent entry.
        {"replacecolors", square, {1, redToBlue}, 0, {2, 2, NOPLANE, {B, G, B, K}}},
        {"replacecolors", square, {1, chain}, 0, {2, 2, NOPLANE, {B, B, B, K}}},
        {"replacecolors", masked, {1, noEnd}, 0, {2, 2, MASKED, {B, T, B, W}}},
        {"replacecolors", square, {99, onlyEnd}, 0, square},
        {"quantizebrush", square, {1, 0}, ERR_WRONGUSAGE, square},
        {"quantizebrush", square, {1, 257}, ERR_WRONGUSAGE, square},
        {"quantizebrush", square, {1, 256, 0}, 0, {2, 2, NOPLANE, {}}},
        {"quantizebrush", {2, 1, NOPLANE, {R, R}}, {1, 1}, 0, {2, 1, NOPLANE, {R, R}}},
        {"floodfill", ring, {1, 1, 1, double(K), double(R)}, 0, {3, 3, NOPLANE, {W, K, W, K, R, K, W, K, W}}},
        {"floodfill", ring, {1, 0, 0, double(K), double(R)}, 0, {3, 3, NOPLANE, {R, K, W, K, W, K, W, K, W}}},
        {"floodfill", ring, {1, 1, 0, double(K), double(R)}, 0, ring},  // starts on the border
        {"floodfill", ring, {1, -1, 0, double(K), double(R)}, ERR_NEGCOORDS, ring},
        {"floodfill", ring, {1, 0, 3, double(K), double(R)}, ERR_COORDSRANGE, ring},
        {"floodfill", ring, {1, 0, 0}, ERR_NUMEXPECTED, ring},
        {"setbrushtransparency", square, {1, double(R & 0xFFFFFF)}, 0, {2, 2, MASKED, {Hidden(R), G, B, K}}},
        {"setbrushtransparency", alpha, {1, -1}, 0, {2, 2, NOPLANE, {R, W, K, W}}},
        {"changebrushtransparency", alpha, {1, 28}, 0, {2, 2, MASKED, {R, Hidden(W), Hidden(K), W}}},
        {"changebrushtransparency", masked, {1, 30}, 0, {2, 2, ALPHA, {R, T, B, W}}},
        {"changebrushtransparency", square, {1, 28}, 0, {2, 2, MASKED, square.pixels}},
        {"changebrushtransparency", square, {1, 30}, 0, {2, 2, ALPHA, square.pixels}},
        {"changebrushtransparency", masked, {1, -1}, 0, {2, 2, NOPLANE, {R, K, B, W}}},
        {"changebrushtransparency", masked, {1, 28}, 0, masked},
        {"changebrushtransparency", masked, {1, 5}, ERR_WRONGUSAGE, masked},
        {"invertalphachannel", alpha, {1}, 0, {2, 2, ALPHA, {Hidden(R), 0x7FFFFFFF, K, Hidden(W)}}},
        {"invertalphachannel", masked, {1}, ERR_WRONGUSAGE, masked},
        {"invertmask", masked, {1}, 0, {2, 2, MASKED, {Hidden(R), K, Hidden(B), Hidden(W)}}},
        {"invertmask", square, {1}, ERR_WRONGUSAGE, square},
        {"reducealphachannel", alpha, {1, "50%"}, 0, {2, 2, ALPHA, {0x7FFF0000, 0x3FFFFFFF, 0, 0x7FFFFFFF}}},
        {"reducealphachannel", alpha, {1, 256}, ERR_WRONGUSAGE, alpha},
        {"reducealphachannel", masked, {1, 100}, ERR_WRONGUSAGE, masked},
        {"reducealphachannel", alpha, {1, "101%"}, ERR_PERCENTFORMAT, alpha},
        {"deletemask", masked, {1}, 0, {2, 2, NOPLANE, {R, K, B, W}}},
        {"deletealphachannel", alpha, {1}, 0, {2, 2, NOPLANE, {R, W, K, W}}},
        {"deletealphachannel", square, {1}, 0, square},
        // Crop and trim replace the bitmaps.
        {"cropbrush", ring, {1, 1, 1, 5, 5}, 0, {2, 2, NOPLANE, {W, K, K, W}}},
        {"cropbrush", ring, {1, 0, 0, 0, 2}, ERR_BADDIMENSIONS, ring},
        {"cropbrush", ring, {1, -1, 0, 2, 2}, ERR_NEGCOORDS, ring},
        {"cropbrush", ring, {1, 0, 3, 2, 2}, ERR_COORDSRANGE, ring},
        {"trimbrush", dot, {1}, 0, {2, 1, ALPHA, {0x40FF0000, 0x2000FF00}}},
        {"trimbrush", ring, {1}, 0, ring},
        {"trimbrush", clear, {1}, ERR_TRANSBRUSH, clear},
        {"pixelatebrush", square, {1, 2}, 0, {2, 2, NOPLANE, {R, R, R, R}}},
        {"pixelatebrush", square, {1, 3}, ERR_WRONGUSAGE, square},
        {"pixelatebrush", ramp, {1, 8}, 0, blocks},
        {"cropbrush", ramp, {1, -100000, -100000, 2, 1}, 0, {2, 1, NOPLANE, {0xFF700070, 0xFF800070}}},  // #CENTER
        {"pixelatebrush", square, {1, 0}, ERR_WRONGUSAGE, square},
        // The engine's output has a one-pixel margin: the picture stays in place inside it.
        {"perspectivedistortbrush", masked, {1, 0, 0, 2, 0, 2, 2, 0, 2}, 0,
         {4, 4, MASKED, {T, T, T, T, T, R, T, T, T, B, W, T, T, T, T, T}}},
        {"barreldistortbrush", masked, {1, 0, 0, 0, 1}, 0, masked},
        // The drivers' own business: run, keep size and planes.
        {"sepiatonebrush", alpha, {1, "80%"}, 0, {2, 2, ALPHA, {}}},
        {"solarizebrush", masked, {1, 128}, 0, {2, 2, MASKED, {}}},
        {"gammabrush", alpha, {1, 1, 2, 0.5}, 0, {2, 2, ALPHA, {}}},
        {"modulatebrush", masked, {1, 1, 1, 1}, 0, {2, 2, MASKED, {}}},
        {"modulatebrush", masked, {1, 1, -1, 1}, ERR_WRONGUSAGE, masked},
        {"contrastbrush", square, {1, 1, 2}, 0, {2, 2, NOPLANE, {}}},
        {"contrastbrush", square, {1, 1, 0}, ERR_WRONGUSAGE, square},
        {"oilpaintbrush", masked, {1, 1}, 0, {2, 2, MASKED, {}}},
        {"oilpaintbrush", masked, {1, -1}, ERR_WRONGUSAGE, masked},
        {"charcoalbrush", alpha, {1, 1}, 0, {2, 2, ALPHA, {}}},
        {"charcoalbrush", alpha, {1, -1}, ERR_WRONGUSAGE, alpha},
        {"sharpenbrush", square, {1}, 0, {2, 2, NOPLANE, {}}},
        {"edgebrush", square, {1, -1}, ERR_WRONGUSAGE, square},
        {"embossbrush", masked, {1, 1}, 0, {2, 2, MASKED, {}}},
        {"blurbrush", alpha, {1, 2, 1}, 0, {2, 2, ALPHA, {}}},
        {"blurbrush", alpha, {1, -2}, ERR_WRONGUSAGE, alpha},
        {"swirlbrush", masked, {1, 90}, 0, {2, 2, MASKED, {}}},
        {"waterripplebrush", alpha, {1}, 0, {2, 2, ALPHA, {}}},
        {"brushtomonochrome", square, {1, 0}, 0, {2, 2, NOPLANE, {K, W, K, K}}},
        {"arcdistortbrush", square, {1, 60}, 0, {UNCHECKED, UNCHECKED, NOPLANE, {}}},
        {"polardistortbrush", square, {1}, 0, {UNCHECKED, UNCHECKED, NOPLANE, {}}},
        {"rasterizebrush", square, {1}, ERR_WRONGUSAGE, square},
    };
    for (const Case& c : cases) {
        MakeBrush(1, c.in);
        MakeBrush(2, {2, 2, NOPLANE, {G, G, G, G}});
        EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
        const Pic got = Read(1);
        if (!c.out.pixels.empty()) {
            EXPECT_EQ(got, c.out) << c.command;
        } else if (c.out.width != UNCHECKED) {
            EXPECT_EQ(got.width, c.out.width) << c.command;
            EXPECT_EQ(got.height, c.out.height) << c.command;
            EXPECT_EQ(got.type, c.out.type) << c.command;
        }
    }
}

// Filters whose work grows with a radius or a count of passes look at the
// termination note as they go: once a signal is noted they stop after their
// first band of work and put the brush back as it was (1003, and the
// script ends); without one they filter the whole brush.
TEST_F(BrushProcess, LongFiltersStopAtATerminationSignalLeavingTheBrush) {
    Pic noise{96, 96, ALPHA, {}};
    std::mt19937 rng(7);
    for (int i = 0; i < 96 * 96; ++i) noise.pixels.push_back(uint32_t(rng()));
    const std::vector<std::pair<const char*, std::vector<Arg>>> filters = {
        {"sharpenbrush", {1, 20}}, {"edgebrush", {1, 20}},     {"embossbrush", {1, 20}},
        {"blurbrush", {1, 20}},    {"blurbrush", {1, 0, 12}},  {"oilpaintbrush", {1, 20}},
        {"charcoalbrush", {1, 20}}, {"contrastbrush", {1, 1, 1000}},
    };
    for (const auto& [command, args] : filters)
        for (const bool noted : {true, false}) {
            MakeBrush(1, noise);
            const Pic before = Read(1);
            vcErrorCode code;
            {
                std::optional<vctest::NotedTermination> signal;
                if (noted) signal.emplace();
                code = Call(command, args);
            }
            EXPECT_EQ(code, noted ? ERR_USERABORT : 0) << command;
            const Pic after = Read(1);
            EXPECT_EQ(after == before, noted) << command << (noted ? ": changed after the signal" : ": unchanged");
            if (!noted) {
                // The last row too was reached.
                const auto lastRow = [](const Pic& p) { return std::vector(p.pixels.end() - 96, p.pixels.end()); };
                EXPECT_NE(lastRow(after), lastRow(before)) << command;
            }
        }
}

TEST_F(BrushProcess, BusyVectorAndHardwareBrushesAreRefused) {
    MakeBrush(1, {2, 2, ALPHA, {R, G, 0x80000000, B}});
    const Pic before = Read(1);
    // Modifying commands, one of each kind.
    const std::vector<std::pair<const char*, std::vector<Arg>>> changes = {
        {"invertbrush", {1}},          {"floodfill", {1, 0, 0, 0, 0}},     {"trimbrush", {1}},
        {"writebrushpixel", {1, 0, 0, 0}}, {"deletealphachannel", {1}},    {"barreldistortbrush", {1, 0, 0, 0, 1}},
        {"changebrushtransparency", {1, 28}},
    };
    WhileDrawingInto(1, [&] {
        for (const auto& [command, args] : changes) EXPECT_EQ(Call(command, args), ERR_MODIFYABR) << command;
        // Reading it is fine.
        Ok("readbrushpixel", {1, 0, 0});
        EXPECT_EQ(Num(1), double(R & 0xFFFFFF));
    });
    EXPECT_EQ(Read(1), before);

    // A vector brush must be rasterised first; reading needs no such step.
    Brush(1)->kind = BRUSHKIND_VECTOR;
    Brush(1)->source = CreatePixelImageSource(2, 2);
    for (const auto& [command, args] : changes) EXPECT_EQ(Call(command, args), ERR_BRUSHTYPE) << command;
    EXPECT_EQ(Call("floodfill", {1, 0, 0}), ERR_NUMEXPECTED);
    EXPECT_EQ(Message(ERR_NUMEXPECTED), "Number expected in argument 4!");
    EXPECT_EQ(Message(ERR_BRUSHTYPE), "This operation is not supported by the specified brush type!");
    Ok("isbrushempty", {1});
    EXPECT_EQ(Num(1), 0);
    Ok("rasterizebrush", {1});
    EXPECT_EQ(Brush(1)->kind, BRUSHKIND_BITMAP);
    EXPECT_EQ(Brush(1)->source, nullptr);
    Ok("invertbrush", {1});
    EXPECT_EQ(Read(1).pixels[0], C);

    // Hardware brushes: neither changed nor read here; saved all the same.
    Brush(1)->hardware = 1;
    for (const auto& [command, args] : changes) EXPECT_EQ(Call(command, args), ERR_HWBRUSH) << command;
    EXPECT_EQ(Call("readbrushpixel", {1, 0, 0}), ERR_HWBRUSH);
    Ok("savebrush", {1, Path("hw.bmp")});
    Brush(1)->hardware = 0;
    EXPECT_EQ(Call("invertbrush", {7}), ERR_FINDBRUSH);
}

// A brush asked for again is taken without the search only where the
// search takes it too: each kind of brush against every set of flags, once
// as the list's last found and once after the list forgot it.
TEST_F(BrushProcess, ABrushFoundAgainAnswersAsTheFullSearch) {
    MakeBrush(1, {1, 1, ALPHA, {R}});
    vcBrush* b = Brush(1);
    const vcObjectId id{1, nullptr};
    const struct {
        const char* name;
        void (*make)(vcBrush*);
    } kinds[] = {
        {"plain", [](vcBrush*) {}},
        {"hardware", [](vcBrush* x) { x->hardware = 1; }},
        {"vector", [](vcBrush* x) { x->kind = BRUSHKIND_VECTOR; }},
        {"kept for layers", [](vcBrush* x) { x->deferredDelete = 1; }},
        {"busy", [](vcBrush* x) { x->lockCount = 1; }},
    };
    vcObjectList* list = &GetBrushState()->brushList;
    for (const auto& k : kinds) {
        k.make(b);
        for (uint32_t flags = 0; flags < 32; ++flags) {
            vcBrush *again = nullptr, *searched = nullptr;
            FindBrushById(L, id, &again, FIND_DEFERRED | FIND_HARDWARE);
            ASSERT_EQ(LastFoundWithId(list, id), b) << k.name;
            const vcErrorCode quick = FindBrushById(L, id, &again, flags);
            list->lastFound = nullptr;
            EXPECT_EQ(quick, FindBrushById(L, id, &searched, flags)) << k.name << ", flags " << flags;
            EXPECT_EQ(again, searched) << k.name << ", flags " << flags;
        }
        b->hardware = b->deferredDelete = b->lockCount = 0;
        b->kind = BRUSHKIND_BITMAP;
    }
}

TEST_F(BrushProcess, PixelsAreReadAndWrittenWithTheirTransparency) {
    MakeBrush(1, {2, 2, MASKED, {R, T, B, W}});
    MakeBrush(2, {2, 1, ALPHA, {0x40FF0000, 0}});
    MakeBrush(3, {1, 1, NOPLANE, {G}});
    struct Read {
        int32_t brush, x, y;
        double colour, transparency;
    };
    const Read reads[] = {
        {1, 0, 0, 0xFF0000, 1}, {1, 1, 0, 0, 0}, {1, -80000, -60000, 0xFFFFFF, 1},  // #RIGHT, #BOTTOM
        {2, 0, 0, 0xFF0000, 0x40}, {3, 0, 0, 0x00FF00, -1},
        {1, 2, 0, 4294967295.0, -1}, {1, -1, 0, 4294967295.0, -1}, {3, 0, 1, 4294967295.0, -1},
    };
    for (const Read& r : reads) {
        Ok("readbrushpixel", {r.brush, r.x, r.y});
        EXPECT_EQ(Num(1), r.colour) << r.brush << " " << r.x << "," << r.y;
        EXPECT_EQ(Num(2), r.transparency) << r.brush << " " << r.x << "," << r.y;
    }

    // Writing: the colour's top byte never reaches the bitmap; alpha -1
    // leaves the plane, 0 hides, anything else shows.
    Ok("writebrushpixel", {1, 1, 0, double(0x7F00FF00)});
    Ok("writebrushpixel", {1, 0, 1, double(G), 0});
    Ok("writebrushpixel", {1, 1, 1, double(G), 9});
    Ok("writebrushpixel", {2, 1, 0, double(B), 0x1C0});
    Ok("writebrushpixel", {1, 5, 5, double(G), 0});  // outside: nothing
    EXPECT_EQ(this->Read(1), (Pic{2, 2, MASKED, {R, Hidden(G), Hidden(G), G}}));
    EXPECT_EQ(this->Read(2), (Pic{2, 1, ALPHA, {0x40FF0000, 0xC00000FF}}));

    // The whole brush as a table, alpha from the plane (inverted on request).
    Ok("brushtorgbarray", {2});
    GetTableIndexRaw(L, 1, 1);
    EXPECT_EQ(Num(-1), double(0xC00000FF));
    Ok("brushtorgbarray", {1, 1});
    GetTableIndexRaw(L, 1, 0);
    EXPECT_EQ(Num(-1), double(R & 0xFFFFFF));
    GetTableIndexRaw(L, 1, 1);
    EXPECT_EQ(Num(-1), double(0xFF00FF00));
    GetTableIndexRaw(L, 1, 4);
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
}

TEST_F(BrushProcess, EmptinessTrimOffsetsAndColourTableEntries) {
    MakeBrush(1, {3, 2, ALPHA, {0, 0, 0, 0, 0, 0x01000000}});
    MakeBrush(2, {2, 2, MASKED, {T, T, T, T}});
    MakeBrush(3, {1, 1, NOPLANE, {K}});
    const std::pair<int, double> empty[] = {{1, 0}, {2, 1}, {3, 0}};
    for (const auto& [brush, expected] : empty) {
        Ok("isbrushempty", {brush});
        EXPECT_EQ(Num(1), expected) << brush;
    }
    Ok("trimbrush", {1});
    EXPECT_EQ(Num(1), 2);
    EXPECT_EQ(Num(2), 1);
    EXPECT_EQ(Read(1), (Pic{1, 1, ALPHA, {0x01000000}}));
    Ok("trimbrush", {3});
    EXPECT_EQ(Num(1), 0);
    EXPECT_EQ(Num(2), 0);
    EXPECT_EQ(Call("trimbrush", {2}), ERR_TRANSBRUSH);
    // Far to the right of a very wide brush.
    Pic wide{100002, 1, ALPHA, std::vector<uint32_t>(100002, 0)};
    wide.pixels.back() = R;
    MakeBrush(4, wide);
    Ok("trimbrush", {4});
    EXPECT_EQ(Num(1), 100001);
    EXPECT_EQ(Read(4), (Pic{1, 1, ALPHA, {R}}));
    EXPECT_EQ(Message(ERR_TRANSBRUSH), "Cannot trim brush because it is fully transparent!");

    // Every entry read must be a number; the walk stops at -1 first.
    NewTable(L);
    PushNumber(L, double(K));
    SetTableIndexRaw(L, -2, 0);
    PushString(L, "red");
    SetTableIndexRaw(L, -2, 1);
    Kept word = Keep();
    EXPECT_EQ(Call("replacecolors", {3, word}), ERR_NUMTABLEARG);
    EXPECT_EQ(Message(ERR_NUMTABLEARG), "Number expected in table argument \"colortable\"!");
    EXPECT_EQ(Read(3).pixels[0], K);
}

TEST_F(BrushProcess, SavedBitmapPictureHoldsTheRowsBottomUp) {
    MakeBrush(1, {2, 2, MASKED, {R, T, B, W}});
    Ok("savebrush", {1, Path("b.bmp"), double(G & 0xFFFFFF), 0});
    const std::string file = graphicstest::ReadFileBytes(Path("b.bmp"));
    ASSERT_EQ(file.size(), 70u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    auto word = [&](size_t at) { return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
                                        uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24; };
    EXPECT_EQ(word(2), 70u);
    EXPECT_EQ(word(10), 54u);
    EXPECT_EQ(word(18), 2u);
    EXPECT_EQ(word(22), 2u);
    // Bottom row first: blue, white; then red and the hidden pixel in the
    // transparent colour; B, G, R bytes and two bytes of padding.
    const std::string rows = file.substr(54);
    EXPECT_EQ(rows, std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00"
                                "\x00\x00\xFF\x00\xFF\x00\x00\x00", 16));
    EXPECT_EQ(Call("savebrush", {9, Path("c.bmp")}), ERR_FINDBRUSH);
}

TEST_F(BrushProcess, PluginsReachTheBitMapsOfBitmapBrushesOnly) {
    MakeBrush(1, {2, 1, ALPHA, {R, G}});
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    EXPECT_EQ(GetBrushBitMaps(L, {1, nullptr}, &bitmap, &mask, &alpha, &w, &h), 1);
    EXPECT_EQ(bitmap, Brush(1)->bitmap);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(alpha, Brush(1)->alpha);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(GetBrushBitMaps(L, {2, nullptr}, &bitmap, nullptr, nullptr, nullptr, nullptr), 0);
    Brush(1)->kind = BRUSHKIND_VECTOR;
    EXPECT_EQ(GetBrushBitMaps(L, {1, nullptr}, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    Brush(1)->kind = BRUSHKIND_BITMAP;
}

TEST_F(BrushProcess, LayersKeepShowingThePictureFromBeforeTheChange) {
    display->layersOn = 1;
    MakeBrush(1, {2, 2, NOPLANE, {R, G, B, K}});
    Ok("displaybrush", {1, 10, 20});
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    ASSERT_NE(layer, nullptr);
    // Cropping swaps the bitmaps: the layer now shows a copy of its own.
    Ok("cropbrush", {1, 0, 0, 1, 1});
    EXPECT_EQ(Read(1), (Pic{1, 1, NOPLANE, {R}}));
    EXPECT_NE(layer->objectId, (vcObjectId{1, nullptr}));
    vcBrush* copy = static_cast<vcBrush*>(layer->objectId.pointer);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 2);
    EXPECT_EQ(ReadMaskOrPixel(copy->bitmap, 1, 1, 0), 0u);
    EXPECT_EQ(Composed(11, 20), G & 0xFFFFFF);
}

}  // namespace
}  // namespace brushtest
