// The object lists of the libraries behind their own find functions: many
// objects made under numbers and automatic ids, some freed (also while the
// list is walked), numbers used again; every lookup, of live, freed and
// never-made ids, must answer as a walk of the list does, with the same
// error, and the list must keep its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/sprite/sprite.h"
#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "libs/memblock/memblock.h"
#include "libs/system/timer_objects.h"
#include "media/anim/anim_list.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_library.h"
#include "scene/bgpic.h"
#include "text/vector/vector_paths.h"

namespace {

// One row per library: its list, and wrappers that give the library's own make, free and find
// calls one common signature. The checks below are written against these pointers, so covering
// another kind of object takes just another row.
struct Kind {
    const char* name;
    uint32_t type;
    vcErrorCode notFound;  // for a number no object has
    vcObjectList* (*list)();
    // Makes a new object under the id (a number free now, or automatic
    // with a pointer word) and returns it.
    vcObjectHeader* (*make)(vcObjectId id);
    vcErrorCode (*free)(vcObjectId id);
    vcErrorCode (*find)(vcObjectId id, vcObjectHeader** out);
    void (*freeAll)();
};

// Drops the record when the finder reports an error, so a failed lookup reads as null whatever the
// finder left in its output.
vcObjectHeader* Found(vcErrorCode err, void* record) { return err ? nullptr : static_cast<vcObjectHeader*>(record); }

const Kind kKinds[] = {
    {"brushes", OBJTYPE_BRUSH, ERR_FINDBRUSH, [] { return &GetBrushState()->brushList; },
     [](vcObjectId id) -> vcObjectHeader* {
         // The record pointer starts as null, so a failed create comes back as null and stops Make
         // at its assertion. The other makers rely on the same.
         vcBrush* b = nullptr;
         CreateBrushBitMaps(&id, 1, 1, 0, 0, 0, 0, 0, 0, 0, nullptr, &b);
         return b;
     },
     [](vcObjectId id) { return DeleteBrush(nullptr, id, 1); },
     [](vcObjectId id, vcObjectHeader** out) {
         vcBrush* b = nullptr;
         vcErrorCode err = FindBrushById(nullptr, id, &b, 0);
         *out = Found(err, b);
         return err;
     },
     [] { FreeAllBrushes(nullptr); }},
    {"bgpics", OBJTYPE_BGPIC, ERR_FINDBGPIC, [] { return &GetBGPicState()->bgpicList; },
     [](vcObjectId id) -> vcObjectHeader* {
         vcBGPic* b = nullptr;
         CreateBGPic(nullptr, id, 1, 1, 0, &b);
         return b;
     },
     [](vcObjectId id) { return DeleteBGPic(nullptr, id, 1); },
     [](vcObjectId id, vcObjectHeader** out) {
         vcBGPic* b = nullptr;
         vcErrorCode err = FindBGPicById(nullptr, id, &b, 0);
         *out = Found(err, b);
         return err;
     },
     [] { FreeAllBGPics(nullptr); }},
    {"anims", OBJTYPE_ANIM, ERR_FINDANIM, [] { return &GetAnimState()->animList; },
     [](vcObjectId id) -> vcObjectHeader* {
         vcAnim* a = nullptr;
         AllocAnim(&id, 1, 1, nullptr, nullptr, nullptr, nullptr, 0, 0xFFFFFFFF, 0, 0, 0, &a);
         return a;
     },
     [](vcObjectId id) { return DeleteAnim(nullptr, id, 1); },
     [](vcObjectId id, vcObjectHeader** out) {
         vcAnim* a = nullptr;
         vcErrorCode err = FindAnimById(nullptr, id, &a, 0);
         *out = Found(err, a);
         return err;
     },
     [] { FreeAllAnims(nullptr); }},
    {"sprites", OBJTYPE_SPRITE, ERR_FINDSPRITE, [] { return &GetSpriteState()->spriteList; },
     [](vcObjectId id) -> vcObjectHeader* {
         vcSprite* s = nullptr;
         AddSprite(&id, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0xFFFFFFFF, nullptr, &s);
         return s;
     },
     [](vcObjectId id) { return DeleteSprite(nullptr, id, 1); },
     [](vcObjectId id, vcObjectHeader** out) {
         vcSprite* s = nullptr;
         vcErrorCode err = FindSpriteById(nullptr, id, &s, 0);
         *out = Found(err, s);
         return err;
     },
     [] { FreeAllSprites(nullptr); }},
    {"samples", OBJTYPE_SAMPLE, ERR_FINDSAMPLE, [] { return &GetSoundLibState()->sampleList; },
     [](vcObjectId id) -> vcObjectHeader* {
         // A sample needs audio data behind it, so two zeroed bytes are first wrapped as 8-bit
         // mono at 8000 Hz. When that fails, no sample is made.
         auto* data = static_cast<uint8_t*>(AllocHostMem(2, 1));
         vcAudioSample* audio = nullptr;
         uint32_t format = 0;
         if (CreateAudioSample(data, 2, 8000, SAMPLEFMT_MONO8, &audio, &format)) return nullptr;
         vcSample* s = nullptr;
         // Calls that take the id in two parts get its number and a flag: a non-null pointer means
         // automatic, and the address itself is not passed on.
         AddSample(nullptr, id.number, id.pointer != nullptr, audio, 8000, 0, &s);
         return s;
     },
     [](vcObjectId id) { return FreeSampleById(nullptr, id); },
     [](vcObjectId id, vcObjectHeader** out) {
         vcSample* s = nullptr;
         vcErrorCode err = FindSampleById(id, &s);
         *out = Found(err, s);
         return err;
     },
     [] { FreeAllSamples(nullptr); }},
    {"timers", OBJTYPE_TIMER, ERR_FINDTIMER, [] { return &GetTimerObjectState()->timerList; },
     [](vcObjectId id) -> vcObjectHeader* {
         vcTimerObject* t = nullptr;
         StartTimerObject(id.number, id.pointer != nullptr, &t);
         return t;
     },
     [](vcObjectId id) {
         vcTimerObject* t = nullptr;
         // Stopping takes the record rather than the id, so the id is looked up first, and the
         // error of a failed lookup goes back unchanged.
         if (vcErrorCode err = FindTimerById(id, &t)) return err;
         StopTimerObject(nullptr, t);
         return vcErrorCode(0);
     },
     [](vcObjectId id, vcObjectHeader** out) {
         vcTimerObject* t = nullptr;
         vcErrorCode err = FindTimerById(id, &t);
         *out = Found(err, t);
         return err;
     },
     [] { FreeAllTimerObjects(nullptr); }},
    {"memory blocks", OBJTYPE_MEMORY, ERR_FINDMEMBLK, [] { return &GetMemblockLibState()->blockList; },
     [](vcObjectId id) -> vcObjectHeader* {
         vcMemblock* b = nullptr;
         AllocMemblock(nullptr, id.number, id.pointer != nullptr, 4, &b);
         return b;
     },
     [](vcObjectId id) { return FreeMemblockById(nullptr, id); },
     [](vcObjectId id, vcObjectHeader** out) {
         vcMemblock* b = nullptr;
         vcErrorCode err = FindMemblockById(id, &b);
         *out = Found(err, b);
         return err;
     },
     [] { FreeAllMemblocks(nullptr); }},
    {"vector paths", OBJTYPE_VECTORPATH, ERR_FINDPATH, [] { return &GetVectorPathState()->vectorPathList; },
     [](vcObjectId id) -> vcObjectHeader* {
         vcVectorPath* p = nullptr;
         StartVectorPath(nullptr, id.number, id.pointer != nullptr, &p);
         return p;
     },
     [](vcObjectId id) { return DeleteVectorPath(nullptr, id); },
     [](vcObjectId id, vcObjectHeader** out) {
         vcVectorPath* p = nullptr;
         vcErrorCode err = FindVectorPathById(id, &p);
         *out = Found(err, p);
         return err;
     },
     [] { FreeAllVectorPaths(nullptr); }},
};

// The highest number an object is made under; the lookups go one past the range at both ends.
constexpr int32_t kNumbers = 120;

class ObjectKindsTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        // With the registry emptied first, FindObject has just the list under test to search.
        FreeObjectRegistry();
        ASSERT_EQ(RegisterObjectList(GetParam().list()), 0);
        // The audio engine stays closed: no channel plays a freed sample.
        savedChannels = GetAudioEngineState()->channelCount;
        GetAudioEngineState()->channelCount = 0;
    }
    void TearDown() override {
        // The objects go while their list is still registered. An emptied list must also have
        // given back its index table, hence the capacity of 0.
        GetParam().freeAll();
        EXPECT_EQ(GetParam().list()->head, nullptr);
        EXPECT_EQ(GetParam().list()->byId.capacity, 0u);
        GetAudioEngineState()->channelCount = savedChannels;
        FreeObjectRegistry();
    }
    int32_t savedChannels = 0;

    // Numbers are freed first, as the creating commands do.
    void Make(vcObjectId id) {
        const Kind& k = GetParam();
        if (!id.pointer) Free(id);
        vcObjectHeader* made = k.make(id);
        ASSERT_NE(made, nullptr) << k.name;
        order.push_back(made);
        // An automatic id is known only once the record exists, so it is read back from the
        // header, not taken from the argument.
        if (made->idPointer) ids.push_back(GetObjectHeaderId(made));
    }
    void Free(vcObjectId id) {
        const Kind& k = GetParam();
        // The record has to be found before it is freed, because its address says which element to
        // take out of order. After the free that address is compared but not followed. For an id
        // no object has, gone is null and nothing matches.
        vcObjectHeader* gone = nullptr;
        k.find(id, &gone);
        k.free(id);
        order.erase(std::remove(order.begin(), order.end(), gone), order.end());
    }

    void ExpectLookupsMatchWalk(const std::string& step) {
        const Kind& k = GetParam();
        const vcObjectList* list = k.list();
        std::vector<vcObjectHeader*> walked;
        for (vcObjectHeader* h = list->head; h; h = h->next) walked.push_back(h);
        EXPECT_EQ(walked, order) << k.name << ", " << step;
        // This includes the automatic ids of objects already freed, which must now be missed
        // unless a new object has taken the same id.
        std::vector<vcObjectId> all = ids;
        for (int32_t n = 0; n <= kNumbers + 1; ++n) all.push_back({n, nullptr});
        for (const vcObjectId& id : all) {
            vcObjectHeader* expected = nullptr;
            // The first match from the head is the answer that both the library's finder and the
            // registry have to give.
            for (vcObjectHeader* h : walked)
                if (GetObjectHeaderId(h) == id) {
                    expected = h;
                    break;
                }
            vcObjectHeader* found = reinterpret_cast<vcObjectHeader*>(1);
            const vcErrorCode err = k.find(id, &found);
            const std::string what = k.name + (", " + step) + ", id " + std::to_string(id.number);
            EXPECT_EQ(found, expected) << what;
            // A hit gives 0. The error of a miss depends on the form of the id: ERR_FINDARRAY for
            // a pointer, the library's own code for a number.
            EXPECT_EQ(err, expected ? 0 : id.pointer ? vcErrorCode(ERR_FINDARRAY) : k.notFound) << what;
            EXPECT_EQ(FindObject(k.type, id), expected) << what;
        }
    }

    std::vector<vcObjectHeader*> order;  // what the list should hold, in order
    std::vector<vcObjectId> ids;         // every automatic id handed out
};

TEST_P(ObjectKindsTest, LookupsAnswerAsAWalkOfTheList) {
    const Kind& k = GetParam();
    // The pointer here just marks the request as automatic; Make reads the real id from the new
    // record.
    vcObjectId automatic{0, reinterpret_cast<void*>(1)};
    // Every third object is automatic, 134 of the 400. The others take 1 + 7i mod 120: i = 1 gives
    // 8, i = 2 gives 15, and i = 121 gives 8 again, so Make frees the older 8 first. That leaves
    // 80 numbered and 134 automatic objects.
    for (int i = 0; i < 400; ++i) Make(i % 3 == 0 ? automatic : vcObjectId{1 + (i * 7) % kNumbers, nullptr});
    ExpectLookupsMatchWalk("made");

    // Every other one goes while the list is walked.
    int n = 0;
    for (vcObjectHeader* h = k.list()->head; h;) {
        // The link is read before the free, since h may no longer exist afterwards.
        vcObjectHeader* next = h->next;
        // The head goes first, then every second object after it: 107 of the 214.
        if (n++ % 2 == 0) Free(GetObjectHeaderId(h));
        h = next;
    }
    ExpectLookupsMatchWalk("half freed");

    // Newest first, the tail each time.
    for (int i = 0; i < 40 && !order.empty(); ++i) Free(GetObjectHeaderId(order.back()));
    ExpectLookupsMatchWalk("newest freed");

    // Numbers and addresses used again.
    for (int32_t number = 1; number <= kNumbers; number += 5) Make({number, nullptr});
    // A new record may land at a freed one's address and so bring an id into ids twice. That does
    // no harm, since the expected answer comes from the walk.
    for (int i = 0; i < 30; ++i) Make(automatic);
    ExpectLookupsMatchWalk("made again");
}

INSTANTIATE_TEST_SUITE_P(Lists, ObjectKindsTest, ::testing::ValuesIn(kKinds), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest takes only letters, digits and underscores in these names, so "memory blocks"
    // becomes memory_blocks.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

}  // namespace
