// The display row of GetAttribute: an id of 0 is the current display.
#include "brush/sprite/screen_sprites.h"
#include "core/runtime/object_ids.h"
#include "core/streams/loader_lists.h"
#include "core/vm/api.h"
#include "display/graphics/attributes.h"
#include "display/graphics/graphics_library.h"
#include "display/graphics/object_attributes.h"
#include "display/graphics/pointers.h"
#include "display/menus.h"
#include "display/monitors.h"
#include "display/x11/x11_connection.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// Attributes that are one bit of the option flags.
struct vcFlagAttribute {
    int32_t attribute;
    uint32_t flag;
};
// Attributes answered as 1 or 0 straight from vcDisplay::flags. A new flag attribute needs only a
// row here, since GetDisplayAttribute searches this table before its switch.
constexpr vcFlagAttribute kFlagAttributes[] = {
    {ATTRBORDERLESS, DISPFLAG_BORDERLESS},     {ATTRSIZEABLE, DISPFLAG_SIZEABLE}, {ATTRFIXED, DISPFLAG_FIXED},
    {ATTRNOMODESWITCH, DISPFLAG_NOMODESWITCH}, {ATTRNOHIDE, DISPFLAG_NOHIDE},     {ATTRNOCLOSE, DISPFLAG_NOCLOSE},
};

// Pushes the values in order and returns their number, which is what a command returns as its
// result count.
int PushNumbers(vcState* L, std::initializer_list<double> values) {
    for (double v : values) PushNumber(L, v);
    return int(values.size());
}

// Where the display's drawing goes: type, id and kind.
int OutputDevice(vcState* L, const vcDisplay* d) {
    // The double buffer is tested first because it takes the drawing whatever outputKind says.
    if (d->doubleBufferActive) return PushNumbers(L, {OBJTYPE_DOUBLEBUFFER, 0, 0});
    if (d->outputKind == OUTPUTKIND_DISPLAY) {
        PushNumber(L, OBJTYPE_DISPLAY);
        PushObjectId(L, GetObjectHeaderId(d));
        PushNumber(L, 0);
        return 3;
    }
    if (d->outputKind == OUTPUTKIND_BGPIC) {
        PushNumber(L, OBJTYPE_BGPIC);
        // The id is that of the current target in the scene state, which need not be the picture
        // shown by this display.
        PushAttributeId(L, GetBGPicState()->currentTarget);
        PushNumber(L, 0);
        return 3;
    }
    // The selection record carries the id the object was selected by.
    const vcBGPic* selection = d->selectionBGPic;
    // Without a selection record the type is 0, but three values are still pushed, so scripts can
    // rely on the count.
    PushNumber(L, selection ? selection->selectedType : 0);
    PushAttributeId(L, selection);
    PushNumber(L, d->outputKind);
    return 3;
}

// The monitor's size and the window's frame.
int MonitorSize(vcState* L, vcDisplay* d, int32_t attribute) {
    int32_t w = 0, h = 0;
    if (vcErrorCode err = GetMonitorGeometry(d, nullptr, nullptr, &w, &h)) return err;
    switch (attribute) {
    // The largest inner size that still fits with the window's frame: a 1920 wide monitor and 10
    // pixels of frame give 1910.
    case ATTRMAXWIDTH: return PushAttributeNumber(L, double(w) - d->frameHorizontal);
    case ATTRMAXHEIGHT: return PushAttributeNumber(L, double(h) - d->frameVertical);
    case ATTRHOSTWIDTH: return PushAttributeNumber(L, w);
    // Only ATTRHOSTHEIGHT is left here, as HostAttribute passes on just these four attributes.
    default: return PushAttributeNumber(L, h);
    }
}

// Last stop of the lookup, for attributes of the host system rather than of the display record.
// Whatever is not known here either ends as ERR_UNKNOWNATTR.
int HostAttribute(vcState* L, vcDisplay* d, int32_t attribute) {
    switch (attribute) {
    case ATTRMAXWIDTH:
    case ATTRMAXHEIGHT:
    case ATTRHOSTWIDTH:
    case ATTRHOSTHEIGHT: return MonitorSize(L, d, attribute);
    case ATTRHOSTDEPTH: return PushAttributeNumber(L, double(QueryBitMapAttr(d, 5)));
    case ATTRHOSTTITLEBARHEIGHT: return PushAttributeNumber(L, double(QueryBitMapAttr(d, 17)));
    // Scripts count monitors from 1, so the index found is raised by one.
    case ATTRMONITOR: return PushAttributeNumber(L, 1 + FindMonitorOfRect(d));
    case ATTRHOSTMONITORS: return PushAttributeNumber(L, CountMonitors(d));
    case ATTRADAPTER: {
        vcPluginInfo* adapter = GetDisplayListState()->displayAdapter;
        // The adapter's address doubles as its loader number, hence the cast. With no adapter set
        // the answer is the word inbuilt.
        PushString(L, adapter ? GetLoaderName(reinterpret_cast<intptr_t>(adapter)) : "inbuilt");
        return 1;
    }
    case ATTRXSERVER: PushString(L, d->xServer); return 1;
    // Five zeros, so a script that reads five values still gets them all.
    case ATTRHOSTTASKBAR: return PushNumbers(L, {0, 0, 0, 0, 0});
    case ATTRHOSTSCALEX:
    case ATTRHOSTSCALEY:
    case ATTRHOSTSCALE: {
        // One factor serves all three attributes, so the x and y scales are equal here. It starts
        // at 1 in case the call leaves it alone.
        double scale = 1.0;
        GetDisplayScale(&scale);
        return PushAttributeNumber(L, scale);
    }
    default: return ERR_UNKNOWNATTR;
    }
}

// Optional reader asked before the display's own attributes. It is null until
// SetCurrentFontAttributeReader is called, and a later call replaces the earlier reader.
int (*currentFontAttribute)(vcState* L, int32_t attribute);

}  // namespace

void SetCurrentFontAttributeReader(int (*answer)(vcState* L, int32_t attribute)) { currentFontAttribute = answer; }

// Looks an attribute up in stages: the font reader, the flag table, the switch below, then
// HostAttribute. The first stage that knows the attribute answers, so an attribute claimed early
// never reaches the later ones. Returns the number of values pushed, or an error.
int GetDisplayAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    // The current display is used only for a plain id of 0 and only if there is one. Otherwise
    // FindDisplayById decides, and its error is returned before d is used.
    if (!(id.number == 0 && !id.pointer && d)) {
        if (vcErrorCode err = FindDisplayById(id, &d)) return err;
    }
    if (currentFontAttribute) {
        const int pushed = currentFontAttribute(L, attribute);
        // A negative result means the reader does not know this attribute; 0 or more ends the
        // search.
        if (pushed >= 0) return pushed;
    }
    for (const vcFlagAttribute& row : kFlagAttributes)
        if (row.attribute == attribute) return PushAttributeNumber(L, (d->flags & row.flag) ? 1 : 0);
    // May be null, so the size and sprite cases below test it before use.
    const vcBGPic* bgpic = d->bgpic;
    switch (attribute) {
    // The size of the attached picture, which can differ from the window's own; ATTRRAWWIDTH and
    // ATTRRAWHEIGHT give the latter.
    case ATTRWIDTH: return PushAttributeNumber(L, bgpic ? PictureWidthOf(bgpic) : d->width);
    case ATTRHEIGHT: return PushAttributeNumber(L, bgpic ? PictureHeightOf(bgpic) : d->height);
    case ATTRBGPIC: return PushAttributeId(L, bgpic);
    case ATTRLAYERS: return PushAttributeNumber(L, CountLayers(bgpic));
    case ATTRXPOS: return PushAttributeNumber(L, d->x);
    case ATTRYPOS: return PushAttributeNumber(L, d->y);
    // drawLimits holds cursor x, cursor y, left margin and right margin, in that order.
    case ATTRCURSORX: return PushAttributeNumber(L, d->drawLimits[0]);
    case ATTRCURSORY: return PushAttributeNumber(L, d->drawLimits[1]);
    case ATTRMARGINLEFT: return PushAttributeNumber(L, d->drawLimits[2]);
    case ATTRMARGINRIGHT: return PushAttributeNumber(L, d->drawLimits[3]);
    case ATTRBORDERLEFT: return PushAttributeNumber(L, d->frameLeft);
    case ATTRBORDERTOP: return PushAttributeNumber(L, d->frameTop);
    // Only the left border and the sum of both sides are stored: a sum of 10 with 4 on the left
    // leaves 6.
    case ATTRBORDERRIGHT: return PushAttributeNumber(L, double(d->frameHorizontal) - d->frameLeft);
    case ATTRBORDERBOTTOM: return PushAttributeNumber(L, double(d->frameVertical) - d->frameTop);
    case ATTRPOINTER: return PushAttributeId(L, d->pointer);
    case ATTRSTATE: return PushAttributeNumber(L, d->state);
    case ATTRACTIVE: return PushAttributeNumber(L, d->active);
    case ATTRMODE: return PushAttributeNumber(L, d->fullscreenActive ? 2 : 1);
    // Automatic scaling wins when both kinds are on: 1 for automatic, 2 for layer scaling, 0 for
    // neither.
    case ATTRSCALEMODE: return PushAttributeNumber(L, d->autoScale ? 1 : d->layerScale ? 2 : 0);
    // A scale size of 0 or less means none is set, and the display's own size is reported.
    case ATTRSCALEWIDTH: return PushAttributeNumber(L, d->scaleWidth > 0 ? d->scaleWidth : d->width);
    case ATTRSCALEHEIGHT: return PushAttributeNumber(L, d->scaleHeight > 0 ? d->scaleHeight : d->height);
    case ATTRTITLE: PushString(L, d->title); return 1;
    case ATTROUTPUTDEVICE: return OutputDevice(L, d);
    // Either kind of double buffer counts, though ATTROUTPUTDEVICE looks only at
    // doubleBufferActive.
    case ATTRDOUBLEBUFFER: return PushAttributeNumber(L, d->doubleBufferActive || d->hardwareDoubleBuffer ? 1 : 0);
    // This and the alpha intensity belong to the whole library, so the answer is the same for
    // every display.
    case ATTRMASKMODE: return PushAttributeNumber(L, GetGraphicsLibState()->maskMode);
    case ATTRALPHAINTENSITY: return PushAttributeNumber(L, GetGraphicsLibState()->alphaIntensity);
    case ATTRRAWWIDTH: return PushAttributeNumber(L, d->width);
    case ATTRRAWHEIGHT: return PushAttributeNumber(L, d->height);
    case ATTRLAYERSON: return PushAttributeNumber(L, d->layersOn);
    case ATTRORIENTATION: return PushAttributeNumber(L, d->orientation);
    // This platform has no density or on-screen keyboard.
    case ATTRDENSITY:
    case ATTRKEYBOARD: return PushAttributeNumber(L, 0);
    case ATTRXDPI: return PushAttributeNumber(L, d->dpiX);
    case ATTRYDPI: return PushAttributeNumber(L, d->dpiY);
    case ATTRMENU: return PushAttributeId(L, d->menu);
    case ATTRMAXIMIZED: return PushAttributeNumber(L, 0);
    case ATTRSPRITES: return PushAttributeNumber(L, bgpic ? CountScreenSprites(bgpic) : 0);
    default: return HostAttribute(L, d, attribute);
    }
}
