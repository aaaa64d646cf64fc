/*
 * Moves drawing-style settings between script tables and a shape layer. Reading splits the form
 * style in two: shadow and edge bits switch settings of the layer, the remaining bits go to the
 * shape's style, and a separate flag reports each kind of change. Values are stored as they are
 * read, so an error from the gradient reader leaves the earlier ones in place. Writing covers the
 * style alone, and RecolourOutlineBorder keeps a border in step with the drawing colour.
 */
#include "layers/layer_draw_style.h"

#include "brush/draw/draw_style.h"
#include "brush/gradient_options.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"

namespace {

constexpr uint32_t kLayerBits = FORMSTYLE_SHADOW | FORMSTYLE_EDGE;

}  // namespace

vcErrorCode ParseLayerDrawStyle(vcState* L, vcLayer* layer, int t, vcDrawStyle* style, int* styleChanged,
                                int* layerChanged) {
    uint32_t form = 0;
    if (GetTableFieldUInt(L, t, "formstyle", &form, nullptr)) {
        // NORMAL wins over other bits given with it: they are ignored, and the layer's shadow and
        // border keep their state.
        if (form & FORMSTYLE_NORMAL) {
            style->formStyle = FORMSTYLE_NORMAL;
            *styleChanged = 1;
        } else {
            if (form & FORMSTYLE_SHADOW) layer->shadow.enabled = 1, *layerChanged = 1;
            if (form & FORMSTYLE_EDGE) layer->border.enabled = 1, *layerChanged = 1;
            // Only the layer's shadow or border: the shape stays as it is.
            if (form & ~kLayerBits) {
                style->formStyle |= form & ~kLayerBits;
                *styleChanged = 1;
            }
        }
    }
    // Read after "formstyle", so a bit named in both keys ends up cleared.
    if (GetTableFieldUInt(L, t, "formstyleclear", &form, nullptr)) {
        if (form & FORMSTYLE_SHADOW) layer->shadow.enabled = 0, *layerChanged = 1;
        if (form & FORMSTYLE_EDGE) layer->border.enabled = 0, *layerChanged = 1;
        if (form & ~kLayerBits) {
            style->formStyle &= ~(form & ~kLayerBits);
            *styleChanged = 1;
        }
    }
    // The flag records that the key was present, not that its value differs.
    auto readInt = [&](const char* key, int32_t* out) {
        const int present = GetTableFieldInt(L, t, key, out, nullptr);
        if (present) *styleChanged = 1;
        return present;
    };
    auto readColor = [&](const char* key, uint32_t* out) {
        if (!GetTableFieldUInt(L, t, key, out, nullptr)) return;
        *styleChanged = 1;
        // A new start or end colour makes a two-colour gradient again.
        style->gradient.stopCount = 0;
    };
    readInt("fillstyle", &style->fillStyle);
    int32_t gradientStyle = 0;
    if (readInt("gradientstyle", &gradientStyle)) style->gradient.style = uint32_t(gradientStyle);
    readInt("gradientangle", &style->gradient.angle);
    readColor("gradientstartcolor", &style->gradient.startColor);
    readColor("gradientendcolor", &style->gradient.endColor);
    // Tested after "fillstyle" was read, so one table can switch to a gradient and describe it. It
    // also has to follow the start and end colours, whose reader resets the stop count: a
    // "gradientcolors" list read earlier would lose its stops.
    if (style->fillStyle == int32_t(FILLGRADIENT)) {
        int given = 0;
        if (vcErrorCode err = ReadGradientColors(L, t, &style->gradient, "gradientcenterx", "gradientcentery",
                                                 "gradientbalance", "gradientborder", "gradientcolors", &given))
            return err;
        if (given) *styleChanged = 1;
    }
    vcObjectId texture{};
    if (GetTableFieldObjectId(L, t, "texturebrush", &texture, nullptr)) {
        // The script's id: a freed brush is not found, even one still kept.
        style->textureBrush = texture;
        style->textureKept = 0;
        *styleChanged = 1;
    }
    readInt("texturex", &style->textureX);
    readInt("texturey", &style->textureY);
    return 0;
}

void PushDrawStyleFields(vcState* L, const vcDrawStyle* s) {
    SetTableFieldNumber(L, "formstyle", s->formStyle);
    SetTableFieldInt(L, "fillstyle", s->fillStyle);
    SetTableFieldNumber(L, "gradientstyle", s->gradient.style);
    SetTableFieldInt(L, "gradientangle", s->gradient.angle);
    SetTableFieldNumber(L, "gradientstartcolor", s->gradient.startColor);
    SetTableFieldNumber(L, "gradientendcolor", s->gradient.endColor);
    SetTableFieldObjectId(L, "texturebrush", s->textureBrush);
    SetTableFieldInt(L, "texturex", s->textureX);
    SetTableFieldInt(L, "texturey", s->textureY);
}

bool RecolourOutlineBorder(vcLayer* layer, const vcDrawStyle* style, uint32_t oldColour, uint32_t newColour) {
    vcBorderOptions& border = layer->border;
    // Only the low 24 bits are compared, so a border of 0xFF0000 matches an old colour of
    // 0x80FF0000. The new colour loses its top byte in the same way.
    if (style->fillStyle != int32_t(FILLNONE) || !border.enabled || (border.color & 0xFFFFFF) != (oldColour & 0xFFFFFF))
        return false;
    border.color = newColour & 0xFFFFFF;
    return true;
}
