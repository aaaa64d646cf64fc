// Menus built from script tables, attached to displays, and their items
// chosen and asked about.
#include "display/menus.h"

#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "support/fake_display_adapter.h"

namespace {

using namespace displaytest;

// Menu commands are called as a script would call them, and the tests compare the returned codes
// and the values left on the Lua stack. GameMenu builds the tree, ShownMenu stores it as menu 1
// and hangs it on an open display 1, and Answer asks that display about one item. The menu
// commands take a menu id while the item commands take a display id, so the 1 passed in these
// calls means either, depending on the command. An attachment is made and undone by writing the
// display's menu field directly.
class Menus : public DisplayLibraryTest {
protected:
    // {[0] = {"Game", {[0] = {"New", id = "new"}, [1] = {"Sound", id = "sound", flags = TOGGLE},
    //  [2] = {}, [3] = {"Easy", id = "easy", flags = RADIO}, [4] = {"Hard", id = "hard", flags = RADIO},
    //  [5] = {"More", {[0] = {"About", id = "about"}}}}}}
    Kept GameMenu() {
        return Table([&] {
            SubTable(0, [&] {
                Index(0, "Game");
                SubTable(1, [&] {
                    SubTable(0, [&] { Index(0, "New"); Field("id", "new"); });
                    SubTable(1, [&] { Index(0, "Sound"); Field("id", "sound"); Field("flags", MENUITEM_TOGGLE); });
                    // An item table without a title is accepted, whereas a top-level title that is
                    // an empty string is refused in the checks below.
                    SubTable(2, [] {});
                    SubTable(3, [&] { Index(0, "Easy"); Field("id", "easy"); Field("flags", MENUITEM_RADIO); });
                    SubTable(4, [&] { Index(0, "Hard"); Field("id", "hard"); Field("flags", MENUITEM_RADIO); });
                    SubTable(5, [&] {
                        Index(0, "More");
                        // About sits as deep as a tree may go: Game, then More, then About. One
                        // further level gives ERR_MENUCOMPLEXITY.
                        SubTable(1, [&] { SubTable(0, [&] { Index(0, "About"); Field("id", "about"); }); });
                    });
                });
            });
        });
    }
    // A display showing the game menu in an open window.
    vcDisplay* ShownMenu() {
        Ok("createmenu", {1, GameMenu()});
        vcDisplay* d = NewDisplay(1);
        vcMenu* menu;
        EXPECT_EQ(FindMenuById({1, nullptr}, &menu), 0);
        d->menu = menu;
        d->state = DISPSTATE_OPEN;
        return d;
    }
    // The answer is the command's first result, read from stack position 1. A failed call is
    // reported but does not stop the test, so the returned number means something only when the
    // call gave 0.
    double Answer(const char* command, const char* item) {
        EXPECT_EQ(Call(command, {1, item}), 0) << command << " " << item;
        return Num(1);
    }
};

TEST_F(Menus, TreesAreCheckedAsTheyAreRead) {
    struct Case {
        const char* name;
        std::function<void()> fill;
        vcErrorCode code;
    };
    auto* t = this;
    const std::vector<Case> cases = {
        {"empty", [] {}, ERR_EMPTYMENUTREE},
        {"toggle and radio", [t] { t->SubTable(0, [t] { t->Index(0, "Game"); t->SubTable(1, [t] {
             t->SubTable(0, [t] { t->Index(0, "Quit"); t->Field("id", "quit"); t->Field("flags", 9); }); }); }); },
         ERR_RADIOTOGGLEMENU},
        {"third level", [t] { t->SubTable(0, [t] { t->Index(0, "A"); t->SubTable(1, [t] { t->SubTable(0, [t] {
             // The chain is A, B, C, D. C is an item of a submenu and brings items of its own,
             // which is one level more than GameMenu has.
             t->Index(0, "B"); t->SubTable(1, [t] { t->SubTable(0, [t] {
                 t->Index(0, "C"); t->SubTable(1, [t] { t->SubTable(0, [t] { t->Index(0, "D"); }); }); }); }); }); }); }); },
         ERR_MENUCOMPLEXITY},
        {"title not a string", [t] { t->SubTable(0, [t] { t->Index(0, 5.0); }); }, ERR_STRINGEXPECTED},
        {"empty title", [t] { t->SubTable(0, [t] { t->Index(0, ""); }); }, ERR_WRONGUSAGE},
        {"entry not a table", [t] { t->Index(0, "File"); }, ERR_TABLEORNIL},
        {"items not a table", [t] { t->SubTable(0, [t] { t->Index(0, "File"); t->Index(1, "x"); }); }, ERR_TABLEORNIL},
    };
    // The cases all use id 1, so a menu left behind by a refused tree would be found by the
    // freemenu call that follows.
    for (const Case& c : cases) EXPECT_EQ(Call("createmenu", {1, Table(c.fill)}), c.code) << c.name;
    // Nothing of the failed trees stays; a good one has an automatic id.
    EXPECT_EQ(Call("freemenu", {1}), ERR_FINDMENU);
    // With nil in place of an id the command makes one and returns it as light userdata. The
    // assertion is fatal because the next check reads that result.
    ASSERT_EQ(Call("createmenu", {Nil{}, GameMenu()}), 0);
    EXPECT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
}

TEST_F(Menus, AnAttachedMenuCannotBeFreedOrReplaced) {
    vcDisplay* d = ShownMenu();
    EXPECT_EQ(Call("freemenu", {1}), ERR_MENUATTACHED);
    EXPECT_EQ(Call("createmenu", {1, GameMenu()}), ERR_MENUATTACHED);
    // Clearing the field is enough to detach the menu, after which the same freemenu call
    // succeeds.
    d->menu = nullptr;
    Ok("freemenu", {1});
    EXPECT_EQ(Call("freemenu", {1}), ERR_FINDMENU);
}

TEST_F(Menus, ItemStatesLiveInTheAttachedTree) {
    ShownMenu();
    // Item ids match regardless of case: SOUND selects the item stored as sound.
    Ok("selectmenuitem", {1, "SOUND"});
    EXPECT_EQ(Answer("ismenuitemselected", "sound"), 1);
    Ok("deselectmenuitem", {1, "sound"});
    EXPECT_EQ(Answer("ismenuitemselected", "sound"), 0);
    // One radio item of a group at a time.
    Ok("selectmenuitem", {1, "easy"});
    // Easy is not deselected first; selecting hard has to clear it.
    Ok("selectmenuitem", {1, "hard"});
    EXPECT_EQ(Answer("ismenuitemselected", "easy"), 0);
    EXPECT_EQ(Answer("ismenuitemselected", "hard"), 1);
    // About lies inside the More submenu, so the search for an id must descend into submenus.
    EXPECT_EQ(Answer("ismenuitemdisabled", "about"), 0);
    Ok("disablemenuitem", {1, "about"});
    EXPECT_EQ(Answer("ismenuitemdisabled", "about"), 1);
    Ok("enablemenuitem", {1, "about"});
    EXPECT_EQ(Answer("ismenuitemdisabled", "about"), 0);
}

TEST_F(Menus, ItemCommandsRefuseWhatTheyCannotDo) {
    vcDisplay* d = ShownMenu();
    // Display 2 is open but has no menu, so the refusal expected for it concerns the menu and not
    // a closed window.
    NewDisplay(2)->state = DISPSTATE_OPEN;
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    // A radio item cannot be deselected, and an item that is neither toggle nor radio can be
    // neither selected nor asked whether it is.
    const std::vector<Case> cases = {
        {"deselectmenuitem", {1, "easy"}, ERR_WRONGUSAGE},
        {"selectmenuitem", {1, "new"}, ERR_WRONGUSAGE},
        {"ismenuitemselected", {1, "about"}, ERR_WRONGUSAGE},
        {"selectmenuitem", {1, "missing"}, ERR_FINDMENUITEM},
        {"selectmenuitem", {Nil{}, "sound"}, ERR_NOCONTEXTMENU},
        {"selectmenuitem", {3, "sound"}, ERR_FINDDISPLAY},
        {"selectmenuitem", {2, "sound"}, ERR_NOMENU},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
    // Three more calls failed with other codes after the one for the missing item, yet its name
    // must still be in the message.
    EXPECT_EQ(Message(ERR_FINDMENUITEM), "Cannot find menu item missing!");
    d->fullscreenActive = 1;
    EXPECT_EQ(Call("selectmenuitem", {1, "sound"}), ERR_FULLSCREEN);
    // Full screen is switched off again so that the closed state alone decides the next result.
    d->fullscreenActive = 0;
    d->state = DISPSTATE_CLOSED;
    EXPECT_EQ(Call("selectmenuitem", {1, "sound"}), ERR_CLOSEDDISPLAY);
    vctest::FakeDisplayAdapter adapter;
    // The display is still closed, but the code changes once an adapter is installed: the adapter
    // check comes before the closed check.
    adapter.Install();
    EXPECT_EQ(Call("selectmenuitem", {1, "sound"}), ERR_DISPLAYADAPTERSUPPORT);
}

}  // namespace
