/*
 * Carries out an applet's declarations before its script runs, by turning preload entries into
 * protected calls of script commands over the VM stack. RunPreload fixes the order: icon images,
 * required plugins, fonts, display overrides, cache marks, resources and finally displays. The
 * Push functions build the arguments from an entry and its sub record, whose real type depends on
 * the entry's type. The first error ends the pass; PreloadResources frees the list and resets the
 * runtime attributes only after success.
 */
#include "core/startup/preload.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/applet/applet.h"
#include "core/applet/applet_body.h"
#include "core/applet/applet_decls.h"
#include "core/applet/display_decls.h"
#include "core/applet/gradient_fields.h"
#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/errors/traceback_info.h"
#include "core/runtime/console.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/startup.h"
#include "core/runtime/table_fields.h"
#include "core/startup/require_tags.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "display/graphics/picture_cache.h"
#include "display/monitors.h"
#include "libs/icon/app_icons.h"
#include "plugins/plugin_scan.h"
#include "text/font_cache.h"

namespace {

// Gives the name in the mixed case used for error reports; PushDeclarationCall lowers it for the
// lookup. Null marks the types LoadDeclarations passes over, such as displays and plugins, which
// have their own steps.
const char* CommandName(uint32_t type) {
    switch (type) {
    case DECL_BGPIC: return "LoadBGPic";
    case DECL_BRUSH: return "LoadBrush";
    case DECL_ANIM: return "LoadAnim";
    case DECL_MUSIC: return "OpenMusic";
    case DECL_SAMPLE: return "LoadSample";
    case DECL_BUTTON: return "CreateButton";
    case DECL_KEYDOWN: return "CreateKeyDown";
    case DECL_SPRITE: return "LoadSprite";
    case DECL_FILE: return "OpenFile";
    case DECL_FONT: return "OpenFont";
    case DECL_VIDEO: return "OpenVideo";
    case DECL_MENU: return "CreateMenu";
    case DECL_ICONFILE: return "LoadIcon";
    case DECL_ICON: return "CreateIcon";
    case DECL_DIRECTORY: return "OpenDirectory";
    default: return nullptr;
    }
}

// Writes into the options table the caller has just built on the stack. An empty loader or adapter
// leaves its key out instead of setting an empty text.
void SetLoaderFields(vcState* L, const vcPreloadEntry* e) {
    if (e->loader[0]) SetTableFieldString(L, "loader", e->loader);
    if (e->adapter[0]) SetTableFieldString(L, "adapter", e->adapter);
}

void SetTransparencyFields(vcState* L, const vcPreloadEntry* e) {
    // -1 means that no transparency was declared, so 0 still counts as a value.
    if (e->argA != -1) SetTableFieldNumber(L, "transparency", e->argA);
    // The alpha bit wins: argB 3 sets loadalpha and leaves loadtransparency out.
    if (e->argB & 1) SetTableFieldNumber(L, "loadalpha", 1);
    else if (e->argB & 2) SetTableFieldNumber(L, "loadtransparency", 1);
}

void PushImageOptions(vcState* L, const vcPreloadEntry* e) {
    NewTable(L);
    SetTransparencyFields(L, e);
    const auto* d = static_cast<const vcImageDecl*>(e->sub);
    // Without a sub record the table carries just the transparency and loader fields.
    if (d) {
        if (e->type == DECL_BRUSH) {
            SetTableFieldNumber(L, "width", d->width);
            SetTableFieldNumber(L, "height", d->height);
            SetTableFieldNumber(L, "x", d->x);
            SetTableFieldNumber(L, "y", d->y);
            if (d->globalAlpha != -1) SetTableFieldNumber(L, "globalalpha", d->globalAlpha);
            SetTableFieldNumber(L, "hardware", d->hardware);
        }
        SetTableFieldNumber(L, "scalewidth", d->scaleWidth);
        SetTableFieldNumber(L, "scaleheight", d->scaleHeight);
        SetTableFieldNumber(L, "smoothscale", d->smoothScale);
        if (d->display) SetTableFieldNumber(L, "display", d->display);
        // MarkSharedFiles sets these marks. The first entry stores its picture under the file name
        // and later ones ask for it by theirs, so both use the declared name even when the data is
        // linked.
        if (d->cache) {
            SetTableFieldString(L, "cache", e->name ? e->name : "");
            if (d->cacheAlpha) SetTableFieldNumber(L, "cachealpha", 1);
        }
        if (d->cachedLoad) SetTableFieldString(L, "cachedload", e->name ? e->name : "");
        if (e->type != DECL_BRUSH) {
            SetTableFieldNumber(L, "frames", d->frames);
            SetTableFieldNumber(L, "fpr", d->framesPerRow);
        }
        if (e->type == DECL_ANIM) {
            SetTableFieldNumber(L, "fromdisk", d->fromDisk);
            SetTableFieldNumber(L, "skiploopframes", d->skipLoopFrames);
            SetTableFieldNumber(L, "deinterlace", d->deinterlace);
        }
    }
    SetLoaderFields(L, e);
}

void PushBGPicOptions(vcState* L, const vcPreloadEntry* e) {
    NewTable(L);
    SetTransparencyFields(L, e);
    if (const auto* d = static_cast<const vcBGPicDecl*>(e->sub)) {
        // The fill style decides which fields follow: 1 a colour, 2 a gradient, 3 a texture brush
        // with its offsets. Style 0 writes none of them, while the scale fields are set in every
        // case.
        if (d->fillStyle) SetTableFieldNumber(L, "fillstyle", d->fillStyle);
        if (d->fillStyle == 1) SetTableFieldNumber(L, "fillcolor", d->fillColor);
        if (d->fillStyle == 2) SetGradientFields(L, "gradient", &d->gradient);
        if (d->fillStyle == 3) {
            SetTableFieldNumber(L, "texturebrush", d->textureBrush);
            SetTableFieldNumber(L, "texturex", d->textureX);
            SetTableFieldNumber(L, "texturey", d->textureY);
        }
        SetTableFieldNumber(L, "scalewidth", d->scaleWidth);
        SetTableFieldNumber(L, "scaleheight", d->scaleHeight);
        SetTableFieldNumber(L, "smoothscale", d->smoothScale);
    }
    SetLoaderFields(L, e);
}

// The file of an icon image: its virtual name when the data is linked.
void SetIconFile(vcState* L, const char* key, const vcStartup* startup, const vcPreloadEntry* image) {
    char linked[1024];
    const char* name = image->name ? image->name : "";
    // When no linked name can be made, the declared name is used; LoadDeclarations, by contrast,
    // gives up with ERR_MEM.
    if (image->dataSize && GetLinkedFileName(startup, image, linked, sizeof linked)) name = linked;
    SetTableFieldString(L, key, name);
}

// Leaves one table on the stack with a table per source in it. Kind 3 names brushes by id, kind 44
// names image files, and another kind gets only its type and perhaps the standard mark. Bit 1 of
// the flags adds the selected image, bit 2 the standard mark.
void PushIconSources(vcState* L, const vcStartup* startup, const vcPreloadEntry* e) {
    NewTable(L);
    int index = 0;
    for (const auto* s = static_cast<const vcIconSource*>(e->sub); s; s = s->next) {
        NewTable(L);
        SetTableFieldNumber(L, "type", s->kind);
        if (s->flags & 2) SetTableFieldNumber(L, "standard", 1);
        if (s->kind == 3) {
            SetTableFieldNumber(L, "image", s->normalBrush);
            if (s->flags & 1) SetTableFieldNumber(L, "selimage", s->selectedBrush);
        } else if (s->kind == 44) {
            SetIconFile(L, "image", startup, &s->normalImage);
            if (s->flags & 1) SetIconFile(L, "selimage", startup, &s->selectedImage);
        }
        // Stores the inner table in the outer one just below it; the indices start at 0.
        SetTableIndexRaw(L, -2, index++);
    }
}

// Pushes the command and its arguments; the argument count, or -1 when the
// declaration loads nothing in this pass.
int PushDeclarationCall(vcState* L, const vcStartup* startup, vcPreloadEntry* e, const char* file) {
    const char* command = CommandName(e->type);
    if (!command) return -1;
    char lower[64];
    CopyStringBounded(lower, sizeof lower, command);
    // Setting bit 0x20 lowers an ASCII letter, 'L' 0x4C to 'l' 0x6C. This works because the
    // command names consist of letters only.
    for (char* c = lower; *c; ++c) *c = static_cast<char>(*c | 0x20);
    PushString(L, lower);
    // The global may turn out not to be a function. The arguments are pushed all the same, and
    // LoadDeclarations checks the type before it calls.
    GetTable(L, VM_GLOBALSINDEX);
    // The id is the first argument of each command and is included in the counts returned below.
    PushNumber(L, e->id);
    switch (e->type) {
    case DECL_BGPIC:
        PushString(L, file);
        PushBGPicOptions(L, e);
        return 3;
    case DECL_BRUSH:
    case DECL_ANIM:
    case DECL_SPRITE:
        PushString(L, file);
        PushImageOptions(L, e);
        return 3;
    case DECL_MUSIC:
    case DECL_SAMPLE:
    case DECL_VIDEO:
    case DECL_ICONFILE:
        PushString(L, file);
        // The options table is left out when it would be empty, so the count is 2 without it and 3
        // with it.
        if (!e->loader[0] && !e->adapter[0]) return 2;
        NewTable(L);
        SetLoaderFields(L, e);
        return 3;
    case DECL_BUTTON: {
        const auto* b = static_cast<const vcButtonDecl*>(e->sub);
        // A missing record stands for four zeros, so the count of 5, the id and four values,
        // always holds.
        for (int i = 0; i < 4; ++i) PushNumber(L, b ? b->values[i] : 0);
        return 5;
    }
    case DECL_KEYDOWN:
        PushString(L, e->name ? e->name : "");
        return 2;
    case DECL_FILE:
        PushString(L, file);
        PushNumber(L, 1005);  // MODE_READ
        if (!e->adapter[0]) return 3;
        NewTable(L);
        SetTableFieldString(L, "adapter", e->adapter);
        return 4;
    case DECL_FONT:
        PushString(L, file);
        PushNumber(L, e->argA);
        NewTable(L);
        // argB packs three things: the engine in the low 16 bits, 0x10000 to turn the cache off
        // and 0x20000 for points. 0x20003 gives engine 3 and usepoints 1.
        if (e->argB & 0xFFFF) SetTableFieldNumber(L, "engine", e->argB & 0xFFFF);
        if (e->argB & 0x10000) SetTableFieldNumber(L, "cache", 0);
        if (e->argB & 0x20000) SetTableFieldNumber(L, "usepoints", 1);
        return 4;
    case DECL_MENU:
        // The count of 2 relies on ConvertMenuDecl leaving exactly one value on the stack.
        ConvertMenuDecl(L, static_cast<const vcMenuDeclNode*>(e->sub));
        return 2;
    case DECL_ICON:
        PushIconSources(L, startup, e);
        return 2;
    case DECL_DIRECTORY:
        PushString(L, e->name ? e->name : "");
        NewTable(L);
        SetTableFieldNumber(L, "recursive", e->argA);
        SetTableFieldNumber(L, "__emptydir", e->sub ? 0 : 1);
        PushString(L, "__direntries");
        // Hands over the bare pointer to the directory tree. LoadDeclarations clears sub after a
        // successful call, so that freeing the list does not touch the tree.
        PushLightUserData(L, e->sub);
        SetTableRaw(L, -3);
        return 3;
    default:
        return -1;
    }
}

// Copies the command-line display settings into a declared display.
void ApplyCommandLineDisplay(const vcApplet* a, vcDisplayDesc* d) {
    // Each field has its own mark for not given: 0, -1 for the screen sizes and the monitor, 1.0
    // for the scale factor. A field that still holds its mark leaves the declared value alone.
    if (a->displayMode) d->screen.mode = a->displayMode;
    if (a->screenWidth != -1) d->screen.screenWidth = a->screenWidth;
    if (a->screenHeight != -1) d->screen.screenHeight = a->screenHeight;
    if (a->screenDepth != -1) d->screen.screenDepth = a->screenDepth;
    if (a->scaleFactor != 1.0) d->scaleFactor = a->scaleFactor;
    if (a->scaleWidth) d->scaleWidth = a->scaleWidth;
    if (a->scaleHeight) d->scaleHeight = a->scaleHeight;
    if (a->winWidth) d->width = a->winWidth;
    if (a->winHeight) d->height = a->winHeight;
    // -1: MONITOR was not given, so an explicit first monitor still counts.
    if (a->monitor >= 0) d->monitor = static_cast<uint32_t>(a->monitor);
    // A backfill from the command line replaces the declared one whole; otherwise the title bar
    // setting is added to the declared one.
    if (a->backfill.kind) d->screen.backfill = a->backfill;
    else if (a->backfill.hideTitleBar) d->screen.backfill.hideTitleBar = 1;
    // Flags are merged by OR, so the command line can switch a display flag on but not off.
    d->flags |= a->displayFlags;
    d->flags2 |= a->displayFlags2;
    if (a->xServer[0]) CopyStringBounded(d->xServer, sizeof d->xServer, a->xServer);
}

// One query of the monitor the display opens on serves both: a monitor the
// MONITOR option asked for that the display's X server does not have is
// refused as the display would refuse it, and blamed on the option as it
// was given; the percent forms of the command line's sizes (stored negated)
// are taken of that monitor.
vcErrorCode ResolveCommandLineMonitor(vcStartup* startup, const vcApplet* a, vcDisplayDesc* d) {
    int32_t* widths[] = {&d->width, &d->scaleWidth};
    int32_t* heights[] = {&d->height, &d->scaleHeight};
    const bool percents = d->width < 0 || d->height < 0 || d->scaleWidth < 0 || d->scaleHeight < 0;
    // Monitor 0 is the first one and -1 means not given; neither is looked up unless a percentage
    // needs the size.
    if (a->monitor <= 0 && !percents) return 0;
    // A given MONITOR is the display's monitor by now.
    int32_t monitorWidth = 0, monitorHeight = 0;
    const vcErrorCode err = GetMonitorSize(int32_t(d->monitor), d->xServer, &monitorWidth, &monitorHeight);
    if (a->monitor > 0 && err == ERR_MONITORRANGE) {
        CopyStringBounded(startup->errorDetail, sizeof startup->errorDetail, startup->monitorOption);
        return ERR_MONITORRANGE;
    }
    // Without percentages, other errors of the query do not matter, since its sizes are not used.
    if (!percents) return 0;
    if (err) return err;
    auto percent = [](int32_t* size, int32_t whole) {
        // -50 of a monitor 1920 wide gives 1920 * 50 / 100 = 960. The 64-bit product keeps a huge
        // percentage from overflowing, and the result is capped at INT32_MAX.
        if (*size < 0) *size = int32_t(std::min<int64_t>(int64_t(whole) * -int64_t(*size) / 100, INT32_MAX));
    };
    for (int32_t* w : widths) percent(w, monitorWidth);
    for (int32_t* h : heights) percent(h, monitorHeight);
    return 0;
}

bool IsImageType(uint32_t t) { return t == DECL_BRUSH || t == DECL_ANIM || t == DECL_SPRITE; }

// Pairs image entries that name the same file, ignoring case, with equal scaling and smoothing.
// The first gets cache, each later one cachedLoad. An entry marked cachedLoad is not taken as a
// first one again, so of three equal entries A, B and C, A caches while B and C reuse.
void MarkSharedFiles(vcApplet* applet) {
    for (vcPreloadEntry* d = applet->preloadList; d; d = d->next) {
        // The cast comes before the type is known; dd must not be read until IsImageType has
        // accepted the entry.
        auto* dd = static_cast<vcImageDecl*>(d->sub);
        if (!IsImageType(d->type) || !dd || (d->argB & 2) || dd->cachedLoad || !d->name) continue;
        // An animation or sprite with a frame count of 0 is not used as the source for others,
        // though it may still be a later match.
        if (d->type != DECL_BRUSH && dd->frames == 0) continue;
        for (vcPreloadEntry* l = d->next; l; l = l->next) {
            auto* ld = static_cast<vcImageDecl*>(l->sub);
            if (!IsImageType(l->type) || !ld || (l->argB & 2) || !l->name) continue;
            if (strcasecmp(l->name, d->name) || ld->scaleWidth != dd->scaleWidth ||
                ld->scaleHeight != dd->scaleHeight || ld->smoothScale != dd->smoothScale)
                continue;
            ld->cachedLoad = 1;
            dd->cache = 1;
            // The later entry wants alpha that the first would not load for itself, so the first
            // is told to cache it too.
            if ((l->argB & 1) && !(d->argB & 1)) dd->cacheAlpha = 1;
        }
    }
}

// Calls what is on the stack in protected mode: a command that raises
// cannot skip shutdown.
vcErrorCode CallProtected(vcState* L, int nargs) { return ProtectedCall(L, nargs, 0, 0); }

// Runs the loading commands in list order and stops at the first error. The stack is back at its
// old height after each entry.
vcErrorCode LoadDeclarations(vcState* L, vcStartup* startup, vcApplet* applet) {
    vcTracebackInfo* info = GetTracebackInfo();
    for (vcPreloadEntry* e = applet->preloadList; e; e = e->next) {
        const char* command = CommandName(e->type);
        if (!command) continue;
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        // Line and command name are set before the call, so that an error is reported at the
        // declaration. They are left standing when the call fails.
        info->errorLine = e->line;
        CopyStringBounded(info->currentFunctionName, sizeof info->currentFunctionName, command);
        char file[1024];
        const char* name = e->name ? e->name : "";
        if (e->dataSize) {
            if (!GetLinkedFileName(startup, e, file, sizeof file)) return ERR_MEM;
            name = file;
        }
        int top = GetStackTop(L);
        int nargs = PushDeclarationCall(L, startup, e, name);
        vcErrorCode err;
        // The command sits at top + 1, beneath its arguments.
        if (GetValueType(L, top + 1) == VMT_FUNCTION) {
            err = CallProtected(L, nargs);
        } else {
            // No library registered it: named here, the VM cannot tell.
            char text[80];
            std::snprintf(text, sizeof text, "%s()", command);
            SetErrorString(text);
            err = ERR_FUNCDECLA;
        }
        // Drops whatever is left, including the command and arguments of a call that was not made.
        SetStackTop(L, top);
        if (err) return err;
        // OpenDirectory took the linked directory tree over.
        if (e->type == DECL_DIRECTORY) e->sub = nullptr;
        CopyStringBounded(info->currentFunctionName, sizeof info->currentFunctionName, "----");
        if (vcErrorCode step = StepLoadProgress()) return step;
    }
    return 0;
}

// Walks the list a second time for displays and DECL_NAMED warnings. The warnings appear even when
// no display library is there, unless NODEBUG is set.
vcErrorCode CreateDeclaredDisplays(vcState* L, vcApplet* applet, uint32_t requireFlags) {
    PushString(L, "createdisplay");
    GetTable(L, VM_GLOBALSINDEX);
    bool haveDisplays = GetValueType(L, -1) == VMT_FUNCTION;
    // Takes the looked-up value off again; only its type was wanted.
    SetStackTop(L, -2);
    // Looked up ahead of the loop because a display may stand before the background picture in the
    // list.
    bool bgpic1 = false;
    for (const vcPreloadEntry* e = applet->preloadList; e; e = e->next)
        if (e->type == DECL_BGPIC && e->id == 1) bgpic1 = true;
    vcTracebackInfo* info = GetTracebackInfo();
    for (vcPreloadEntry* e = applet->preloadList; e; e = e->next) {
        if (e->type == DECL_NAMED) {
            if (!PlayerSettings()->noDebug) PrintErrorToConsole("*** WARNING %s ***\n", e->name ? e->name : "");
            continue;
        }
        // Without a display library nothing can be shown; the script still runs.
        if (e->type != DECL_DISPLAY || !haveDisplays) continue;
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        CopyStringBounded(info->currentFunctionName, sizeof info->currentFunctionName, "CreateDisplay");
        info->errorLine = e->line;
        int top = GetStackTop(L);
        PushString(L, "createdisplay");
        GetTable(L, VM_GLOBALSINDEX);
        PushNumber(L, e->id);
        PushDisplayOptions(L, e, bgpic1, requireFlags);
        vcErrorCode err = CallProtected(L, 2);
        SetStackTop(L, top);
        if (err) return err;
        CopyStringBounded(info->currentFunctionName, sizeof info->currentFunctionName, "----");
    }
    return 0;
}

// Requires the plugins of the REQUIREPLUGINS option first, then the declared ones. All calls share
// one requireFlags, which RunPreload passes on to the display options.
vcErrorCode RequirePlugins(vcState* L, vcApplet* applet, uint32_t* requireFlags) {
    if (const char* list = PlayerSettings()->requirePluginList) {
        // The list is a run of NUL-ended names closed by an empty one, so each step skips a name
        // and its NUL.
        for (const char* n = list; *n; n += std::strlen(n) + 1) {
            vcPluginOption* tags = nullptr;
            if (vcErrorCode err = BuildRequireTags(PlayerSettings()->requireTagsText, n, &tags)) return err;
            vcErrorCode err = RequirePluginByName(L, n, 0, 0, 0, 0, 0, tags, requireFlags);
            // These tags were built for this call alone and are freed before the error check, so a
            // failure does not leak them. Declared tags stay with their entry.
            FreePluginOptions(tags);
            if (err) return err;
        }
    }
    for (vcPreloadEntry* e = applet->preloadList; e; e = e->next) {
        if (e->type != DECL_PLUGIN) continue;
        auto* tags = static_cast<vcPluginOption*>(e->sub);
        if (vcErrorCode err = RequirePluginByName(L, e->name ? e->name : "", e->argA, static_cast<int32_t>(e->argB),
                                                  0, 0, 0, tags, requireFlags))
            return err;
    }
    return 0;
}

vcErrorCode RunPreload(vcState* L, vcStartup* startup, vcApplet* applet) {
    vcPreloadState& s = *GetPreloadState();
    uint32_t requireFlags = 0;
    if (vcErrorCode err = LoadAppIconImages(0)) return err;
    s.startupPhase = 1;
    vcErrorCode err = RequirePlugins(L, applet, &requireFlags);
    // Put back before the error check, so the phase does not stay raised after a failed plugin.
    s.startupPhase = 0;
    if (err) return err;
    if (vcErrorCode e = InitFonts(L)) return e;
    bool haveDisplay1 = false;
    for (vcPreloadEntry* e = applet->preloadList; e; e = e->next)
        if (e->type == DECL_DISPLAY && e->id == 1) haveDisplay1 = true;
    // Adds a declaration when display 1 is missing. This comes before the override loop, so the
    // command-line settings can reach the added display as well.
    if (!haveDisplay1)
        if (vcErrorCode e = AddDisplayDeclaration(applet, nullptr)) return e;
    if (!startup->lockDisplayOptions) {
        for (vcPreloadEntry* e = applet->preloadList; e; e = e->next) {
            // Only display 1 takes the command-line settings unless ALLDISPLAYS was given.
            if (e->type != DECL_DISPLAY || !e->sub || (e->id != 1 && !startup->allDisplays)) continue;
            auto* desc = static_cast<vcDisplayDesc*>(e->sub);
            // Has to come before ResolveCommandLineMonitor, which reads the monitor and the
            // negated percentages from the descriptor filled here.
            ApplyCommandLineDisplay(applet, desc);
            if (vcErrorCode err = ResolveCommandLineMonitor(startup, applet, desc)) return err;
        }
    }
    // Has to run before LoadDeclarations, where PushImageOptions reads the marks.
    MarkSharedFiles(applet);
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, RTATTR_SCRIPTPOSITIONS, 1u, 0u);
    if (vcErrorCode e = LoadDeclarations(L, startup, applet)) return e;
    return CreateDeclaredDisplays(L, applet, requireFlags);
}

}  // namespace

vcErrorCode PreloadResources(vcState* L, vcStartup* startup, vcApplet* applet) {
    vcTracebackInfo* info = GetTracebackInfo();
    // Kept so that a successful pass hands back the caller's line; the loaders overwrite it for
    // each declaration.
    const int32_t errorLine = info->errorLine;
    vcErrorCode err = RunPreload(L, startup, applet);
    if (err) return err;  // errorLine and the command name stay for the report
    info->errorLine = errorLine;
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, RTATTR_QUIET, startup->quiet, RTATTR_SCRIPTPOSITIONS, 0u, 0u);
    // The list goes only after both walks are done, and the pointer is cleared so that nothing
    // reaches the freed entries through the applet.
    FreePreloadList(applet->preloadList);
    applet->preloadList = nullptr;
    // Cached pictures serve the declarations only; the script loads afresh.
    FreePictureCache();
    return 0;
}
