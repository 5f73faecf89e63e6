#pragma once

#include <QString>

// The colour and icon of an overlay message.
enum class OverlayTone { success, warning, failure };

// An sRGB colour of 0...255 components, fully opaque.
struct OverlayToneColour {
    int red;
    int green;
    int blue;
    bool operator==(const OverlayToneColour&) const = default;
};

constexpr OverlayToneColour colour(OverlayTone tone) {
    switch (tone) {
        case OverlayTone::warning:
            return {245, 185, 66};
        case OverlayTone::failure:
            return {227, 137, 154};
        case OverlayTone::success:
            break;
    }
    return {255, 255, 255};
}

// The symbol name of the tone's icon; the overlay draws each one itself.
inline QString iconName(OverlayTone tone) {
    switch (tone) {
        case OverlayTone::warning:
            return QStringLiteral("exclamationmark.triangle.fill");
        case OverlayTone::failure:
            return QStringLiteral("exclamationmark.circle.fill");
        case OverlayTone::success:
            break;
    }
    return QStringLiteral("checkmark");
}
