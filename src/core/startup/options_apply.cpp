/*
 * Carries the parsed option slots over into player settings, start-up fields and applet overrides.
 * ApplyOptions works straight down in a fixed order and reads the slots through Applier, which
 * converts text to numbers and notes the slots to blame when a value is refused. The first error
 * returns at once and nothing is rolled back, so what was applied before it stays. An option that
 * was not given leaves its target field as it was.
 */
#include "core/startup/options_apply.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "core/text/bar_list.h"
#include "core/text/number_literal.h"
#include "core/text/strings_bounded.h"

namespace {

// Pairs an option slot with a display constant. ApplyOptions ORs the constant in for kDisplayFlags
// but assigns it whole for kDisplayModes.
struct FlagBit {
    int slot;
    uint32_t bit;
};

constexpr FlagBit kDisplayFlags[] = {
    {OPT_BORDERLESS, DISPF_BORDERLESS},         {OPT_SIZEABLE, DISPF_SIZEABLE},
    {OPT_FIXED, DISPF_FIXED},                   {OPT_NOHIDE, DISPF_NOHIDE},
    {OPT_DISABLEBLANKER, DISPF_DISABLEBLANKER}, {OPT_MAXIMIZED, DISPF_MAXIMIZED},
    {OPT_NATIVEUNITS, DISPF_NATIVEUNITS},       {OPT_NOLIVERESIZE, DISPF_NOLIVERESIZE},
    {OPT_ALWAYSONTOP, DISPF_ALWAYSONTOP},       {OPT_HIDEPOINTER, DISPF_HIDEPOINTER},
    {OPT_NOMODESWITCH, DISPF_NOMODESWITCH},     {OPT_SMOOTHSCALE, DISPF_SMOOTHSCALE},
    {OPT_KEEPPROPORTIONS, DISPF_KEEPPROPORTIONS}, {OPT_FITSCALE, DISPF_FITSCALE},
    {OPT_NOSCALEENGINE, DISPF_NOSCALEENGINE},
};

// First display mode given wins; a second one is an error.
constexpr FlagBit kDisplayModes[] = {
    {OPT_WINDOW, DISPMODE_WINDOW},
    {OPT_FULLSCREEN, DISPMODE_FULLSCREEN},
    {OPT_FULLSCREENSCALE, DISPMODE_FULLSCREENSCALE},
    {OPT_FAKEFULLSCREEN, DISPMODE_FAKEFULLSCREEN},
    {OPT_MODEREQUESTER, DISPMODE_MODEREQUESTER},
    {OPT_ASKDISPLAYMODE, DISPMODE_ASK},
    {OPT_SYSTEMSCALE, DISPMODE_SYSTEMSCALE},
};

// Borrows the values and the fault for one run and owns neither. The methods are const yet still
// write the fault, since it is reached through a pointer that must not be null.
class Applier {
public:
    Applier(const vcOptionValues* v, vcOptionFault* fault) : v_(v), fault_(fault) {}

    bool Set(int slot) const { return IsOptionSet(*v_, slot); }
    const char* Text(int slot) const { return OptionText(*v_, slot); }

    // Returns err and blames the options given (the second may be 0).
    vcErrorCode Blame(vcErrorCode err, int slot, int other = 0) const {
        fault_->slots[0] = slot;
        fault_->slots[1] = other;
        return err;
    }

    // A numeric option value: its integer part. percent: a '%' right after
    // the number marks a percentage, stored negated.
    vcErrorCode Number(int slot, double* out, bool percent = false) const {
        const char* text = Text(slot);
        // OptionText gives null for an option without a value; the parser then gets an empty text
        // instead of a null pointer.
        if (!text) text = "";
        int consumed = 0;
        vcErrorCode err = 0;
        double n = ParseNumberLiteral(text, &consumed, &err);
        if (err) return Blame(err, slot);
        // WINWIDTH 50% comes out as -50, and the sign is what later tells a share of the monitor
        // from a plain size. The fraction is still there at this point; Int and Word cut it,
        // Number does not.
        if (percent && text[consumed] == '%') n = -n;
        *out = n;
        return 0;
    }

    vcErrorCode Int(int slot, int32_t* out, bool percent = false) const {
        double n = 0;
        if (vcErrorCode err = Number(slot, &n, percent)) return err;
        *out = Truncate(n);
        return 0;
    }

    // Takes unsigned 32-bit values such as colours through the signed Truncate and back without
    // losing bits: 4278190080 becomes -16777216 there and 4278190080 again after the cast.
    vcErrorCode Word(int slot, uint32_t* out) const {
        double n = 0;
        if (vcErrorCode err = Number(slot, &n)) return err;
        *out = static_cast<uint32_t>(Truncate(n));
        return 0;
    }

private:
    // Saturates so that a huge option value never overflows the conversion.
    static int32_t Truncate(double n) {
        // NaN fails every comparison below and would reach the final cast, which is undefined for
        // it.
        if (std::isnan(n)) return 0;
        n = std::trunc(n);
        // From 4294967295 upwards the result is -1, all bits set, which Word reads as the largest
        // unsigned value.
        if (n >= 4294967295.0) return -1;
        // Keeps the bit pattern of the upper unsigned half: 2147483648 becomes -2147483648.
        if (n > 2147483647.0) return static_cast<int32_t>(static_cast<uint32_t>(n));
        if (n < -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(n);
    }

    const vcOptionValues* v_;
    vcOptionFault* fault_;
};

// Copies a text option into a fixed field, cut to the field's size.
void CopyField(char* field, size_t size, const char* text) {
    // Without text the field keeps what it holds.
    if (text) CopyStringBounded(field, size, text);
}

// Replaces a heap string that the settings own. The old text is freed only once the new one
// exists, so ERR_MEM leaves the field valid. With barList the text goes through SplitBarList,
// whose result RequirePlugins walks as NUL-ended names up to an empty one.
vcErrorCode CopyAlloc(char** field, const char* text, bool barList) {
    if (!text) return 0;
    char* copy;
    if (barList) {
        copy = SplitBarList(text);
    } else {
        size_t n = std::strlen(text) + 1;
        copy = static_cast<char*>(AllocHostMem(n, 0));
        if (copy) std::memcpy(copy, text, n);
    }
    if (!copy) return ERR_MEM;
    FreeHostMem(*field);
    *field = copy;
    return 0;
}

// Fills the backfill only when BACKFILL was given; the brush, colour and picture options have no
// effect without it. Kind 1 needs a start colour, kind 2 both colours, kinds 3 and 4 a brush or a
// brush file. The kind is stored before these checks, so it stays set after a refusal.
vcErrorCode ApplyBackfill(const Applier& a, vcBackfillOptions* b) {
    const char* kind = a.Text(OPT_BACKFILL);
    if (!kind) return 0;
    if (!strcasecmp(kind, "COLOR")) b->kind = 1;
    else if (!strcasecmp(kind, "GRADIENT") || !strcasecmp(kind, "RAINBOW")) b->kind = 2;
    else if (!strcasecmp(kind, "TEXTURE")) b->kind = 3;
    else if (!strcasecmp(kind, "PICTURE")) b->kind = 4;
    else return a.Blame(ERR_BACKFILL, OPT_BACKFILL);
    bool brush = a.Set(OPT_BRUSH), brushFile = a.Set(OPT_BRUSHFILE);
    // The two brush sources exclude each other for every kind, even for a colour that needs
    // neither.
    if (brush && brushFile) return a.Blame(ERR_BACKFILL, OPT_BRUSH, OPT_BRUSHFILE);
    // A colour or gradient without its colours: the kind asked for them.
    if ((b->kind == 1 || b->kind == 2) && !a.Set(OPT_STARTCOLOR)) return a.Blame(ERR_BACKFILL, OPT_BACKFILL);
    if (b->kind == 2 && !a.Set(OPT_ENDCOLOR)) return a.Blame(ERR_BACKFILL, OPT_BACKFILL);
    if (brush) {
        if (vcErrorCode err = a.Int(OPT_BRUSH, &b->brush)) return err;
    } else if (brushFile) {
        CopyField(b->brushFile, sizeof b->brushFile, a.Text(OPT_BRUSHFILE));
    } else if (b->kind == 3 || b->kind == 4) {
        return a.Blame(ERR_BACKFILL, OPT_BACKFILL);
    }
    if (a.Set(OPT_STARTCOLOR))
        if (vcErrorCode err = a.Word(OPT_STARTCOLOR, &b->startColor)) return err;
    if (a.Set(OPT_ENDCOLOR))
        if (vcErrorCode err = a.Word(OPT_ENDCOLOR, &b->endColor)) return err;
    if (a.Set(OPT_SCALEPICTURE)) b->scalePicture = 1;
    if (a.Set(OPT_PICXPOS))
        if (vcErrorCode err = a.Int(OPT_PICXPOS, &b->pictureX)) return err;
    if (a.Set(OPT_PICYPOS))
        if (vcErrorCode err = a.Int(OPT_PICYPOS, &b->pictureY)) return err;
    if (a.Set(OPT_PICTRANS))
        if (vcErrorCode err = a.Int(OPT_PICTRANS, &b->pictureTransparency)) return err;
    return 0;
}

}  // namespace

vcErrorCode ApplyOptions(const vcOptionValues* values, vcStartup* startup, vcApplet* applet, vcOptionFault* fault) {
    vcOptionFault unused{};
    // Applier writes through the fault unchecked, so a caller that passes none gets a local
    // record.
    Applier a(values, fault ? fault : &unused);
    vcPlayerSettings* s = PlayerSettings();

    if (const char* enc = a.Text(OPT_ENCODING)) {
        if (!strcasecmp(enc, "utf8")) s->encodingOption = 1;
        else if (!strcasecmp(enc, "iso8859_1")) s->encodingOption = 0;
        else return a.Blame(ERR_BADENCODING, OPT_ENCODING);
    }

    // Bits are only added; flags the applet already carries stay on.
    for (const FlagBit& f : kDisplayFlags)
        if (a.Set(f.slot)) applet->displayFlags |= f.bit;
    if (a.Set(OPT_HIDETITLEBAR)) applet->backfill.hideTitleBar = 1;

    if (a.Set(OPT_WINWIDTH))
        if (vcErrorCode err = a.Int(OPT_WINWIDTH, &applet->winWidth, true)) return err;
    if (a.Set(OPT_WINHEIGHT))
        if (vcErrorCode err = a.Int(OPT_WINHEIGHT, &applet->winHeight, true)) return err;

    bool autoScale = a.Set(OPT_AUTOSCALE), layerScale = a.Set(OPT_LAYERSCALE);
    // Checked before either flag is set, so the applet never gets both from here.
    if (autoScale && layerScale) return a.Blame(ERR_CONSOLEARG, OPT_AUTOSCALE, OPT_LAYERSCALE);
    if (autoScale) applet->displayFlags |= DISPF_AUTOSCALE;
    if (layerScale) applet->displayFlags |= DISPF_LAYERSCALE;
    if (a.Set(OPT_ALLDISPLAYS)) startup->allDisplays = 1;

    // The scale sizes count only together with AUTOSCALE or LAYERSCALE. SCALEFACTOR takes
    // precedence: when it is given, SCALEWIDTH and SCALEHEIGHT are not even read.
    if (autoScale || layerScale) {
        if (a.Set(OPT_SCALEFACTOR)) {
            if (vcErrorCode err = a.Number(OPT_SCALEFACTOR, &applet->scaleFactor)) return err;
        } else {
            if (a.Set(OPT_SCALEWIDTH))
                if (vcErrorCode err = a.Int(OPT_SCALEWIDTH, &applet->scaleWidth, true)) return err;
            if (a.Set(OPT_SCALEHEIGHT))
                if (vcErrorCode err = a.Int(OPT_SCALEHEIGHT, &applet->scaleHeight, true)) return err;
        }
    }

    if (a.Set(OPT_SCRDEPTH))
        if (vcErrorCode err = a.Int(OPT_SCRDEPTH, &applet->screenDepth)) return err;
    if (a.Set(OPT_SCRWIDTH))
        if (vcErrorCode err = a.Int(OPT_SCRWIDTH, &applet->screenWidth)) return err;
    if (a.Set(OPT_SCRHEIGHT))
        if (vcErrorCode err = a.Int(OPT_SCRHEIGHT, &applet->screenHeight)) return err;
    if (a.Set(OPT_MONITOR)) {
        int32_t monitor = 0;
        if (vcErrorCode err = a.Int(OPT_MONITOR, &monitor)) return err;
        // The option counts monitors from 1, the applet from 0: MONITOR 2 is stored as 1. Refusing
        // values below 1 keeps the result from going negative, which the preload takes as not
        // given.
        if (monitor < 1) return a.Blame(ERR_MONITORRANGE, OPT_MONITOR);
        applet->monitor = monitor - 1;
    }

    if (vcErrorCode err = ApplyBackfill(a, &applet->backfill)) return err;

    if (a.Set(OPT_QUIET)) startup->quiet = 1;
    if (a.Set(OPT_NOSOUND)) startup->noSound = 1;
    if (a.Set(OPT_FORCESOUND)) startup->forceSound = 1;
    if (a.Set(OPT_NUMCHANNELS)) {
        int32_t n = 0;
        if (vcErrorCode err = a.Int(OPT_NUMCHANNELS, &n)) return err;
        // A negative count would turn into a huge one in the cast below. 3000000000 is refused
        // here too, because Int returns it as a negative number.
        if (n < 1) return a.Blame(ERR_CONSOLEARG, OPT_NUMCHANNELS);
        startup->numChannels = static_cast<uint32_t>(n);
    }
    CopyField(s->tempDirPath, sizeof s->tempDirPath, a.Text(OPT_TEMPDIR));
    if (a.Set(OPT_NOCHDIR)) s->noChdir = 1;
    // The plugin scans read this list, so ApplyOptions has to run before them for SKIPPLUGINS to
    // take effect.
    if (vcErrorCode err = CopyAlloc(&s->skipPluginList, a.Text(OPT_SKIPPLUGINS), true)) return err;
    if (vcErrorCode err = CopyAlloc(&s->requirePluginList, a.Text(OPT_REQUIREPLUGINS), true)) return err;
    if (vcErrorCode err = CopyAlloc(&s->requireTagsText, a.Text(OPT_REQUIRETAGS), false)) return err;
    if (vcErrorCode err = CopyAlloc(&s->setConstantsText, a.Text(OPT_SETCONSTANTS), false)) return err;
    if (a.Set(OPT_DEBUGDEVICE)) s->consoleErrors = 1;
    if (a.Set(OPT_DEBUGOUTPUT)) s->debugOutput = 1;
    if (a.Set(OPT_NODEBUG)) s->noDebug = 1;
    if (a.Set(OPT_FORCEFLUSH)) s->forceFlush = 1;
    if (a.Set(OPT_OVERRIDEPLACEMENT)) s->overridePlacement = 1;
    CopyField(s->audioDeviceName, sizeof s->audioDeviceName, a.Text(OPT_AUDIODEVICE));
    CopyField(applet->xServer, sizeof applet->xServer, a.Text(OPT_XSERVER));
    if (a.Set(OPT_NOMOUSEHOOK)) s->noPointerWatch = 1;
    if (a.Set(OPT_SOFTTIMER)) s->appletRunFlags |= APPLETRUN_SOFTTIMER;

    int modeSlot = 0;
    for (const FlagBit& m : kDisplayModes) {
        if (!a.Set(m.slot)) continue;
        // A non-zero mode shows that one has been chosen. The loop follows the table, not the
        // order given, so the earlier table row is blamed first. If the applet came in with a
        // mode, modeSlot is still 0 and the fault names this option alone.
        if (applet->displayMode) return a.Blame(ERR_CONSOLEARG, modeSlot, m.slot);
        applet->displayMode = m.bit;
        modeSlot = m.slot;
    }
    return 0;
}
