pragma Singleton
import QtQuick
import Volmira

// Named colours and text styles of the window, for light and dark appearance.
QtObject {
    id: theme

    readonly property bool dark: AppModel.darkAppearance

    function pick(light, darkValue) { return dark ? darkValue : light }
    function tint(color, opacity) { return Qt.rgba(color.r, color.g, color.b, color.a * opacity) }
    // A named standard colour ("green", "orange", "red", …).
    function named(name) {
        switch (name) {
        case "blue": return blue
        case "teal": return teal
        case "indigo": return indigo
        case "orange": return orange
        case "purple": return purple
        case "green": return green
        case "pink": return pink
        case "cyan": return cyan
        case "gray": return gray
        case "red": return red
        case "yellow": return yellow
        }
        return text
    }

    // System colours.
    readonly property color blue: pick("#007AFF", "#0A84FF")
    readonly property color teal: pick("#59ADC4", "#6AC4DC")
    readonly property color indigo: pick("#5856D6", "#5E5CE6")
    readonly property color orange: pick("#FF9500", "#FF9F0A")
    readonly property color purple: pick("#AF52DE", "#BF5AF2")
    readonly property color green: pick("#28CD41", "#32D74B")
    readonly property color pink: pick("#FF2D55", "#FF375F")
    readonly property color cyan: pick("#55BEF0", "#5AC8F5")
    readonly property color gray: pick("#8E8E93", "#98989D")
    readonly property color red: pick("#FF3B30", "#FF453A")
    readonly property color yellow: pick("#FFCC00", "#FFD60A")
    readonly property color accent: blue
    readonly property var mapColors: [blue, teal, indigo, orange, purple, green, pink, cyan, gray]

    // Label and background colours.
    readonly property color text: pick(Qt.rgba(0, 0, 0, 0.85), Qt.rgba(1, 1, 1, 0.85))
    readonly property color secondaryText: pick(Qt.rgba(0, 0, 0, 0.5), Qt.rgba(1, 1, 1, 0.55))
    readonly property color tertiaryText: pick(Qt.rgba(0, 0, 0, 0.26), Qt.rgba(1, 1, 1, 0.25))
    readonly property color windowBackground: pick("#ECECEC", "#323232")
    readonly property color controlBackground: pick("#FFFFFF", "#1E1E1E")
    readonly property color sidebarBackground: pick("#F5F5F5", "#262626")
    readonly property color separator: pick(Qt.rgba(0, 0, 0, 0.1), Qt.rgba(1, 1, 1, 0.1))
    readonly property color gridLine: pick(Qt.rgba(0, 0, 0, 0.06), Qt.rgba(1, 1, 1, 0.08))
    readonly property color selection: tint(accent, 0.17)
    readonly property color fill: tint(text, 0.045)
    readonly property color controlFill: pick("#FFFFFF", Qt.rgba(1, 1, 1, 0.16))
    readonly property color controlBorder: pick(Qt.rgba(0, 0, 0, 0.16), Qt.rgba(1, 1, 1, 0.12))
    readonly property color sheetBackground: pick("#F6F6F6", "#2C2C2E")
    readonly property color scrim: pick(Qt.rgba(0, 0, 0, 0.18), Qt.rgba(0, 0, 0, 0.38))
    readonly property color tooltipBackground: pick("#FAFAFA", "#3A3A3C")
    // The keyboard focus ring: strong enough on both backgrounds.
    readonly property color focusRing: pick(Qt.rgba(0, 0.48, 1, 0.75), Qt.rgba(0.25, 0.61, 1, 0.9))

    // The part `bytes` is of `total`, as "42 %" ("< 1 %" for a small nonzero part).
    function shareText(bytes, total) {
        if (total < 1 || bytes <= 0) return "0 %"
        const percent = bytes * 100 / total
        if (percent < 1) return "< 1 %"
        return Math.min(100, Math.round(percent)) + " %"
    }

    // How many rows a list holds, as assistive technology reads it.
    function rowCountText(count) { return count === 1 ? "1 row" : count + " rows" }

    // Text styles (macOS sizes in points).
    readonly property string fontFamily: {
        const preferred = [".AppleSystemUIFont", "SF Pro Text", "Inter", "Cantarell", "Noto Sans", "Ubuntu", "DejaVu Sans"]
        const available = Qt.fontFamilies()
        for (let i = 0; i < preferred.length; ++i)
            if (available.indexOf(preferred[i]) >= 0) return preferred[i]
        return Qt.application.font.family
    }
    readonly property string monospaceFamily: {
        const preferred = ["SF Mono", "Menlo", "DejaVu Sans Mono", "Noto Sans Mono"]
        const available = Qt.fontFamilies()
        for (let i = 0; i < preferred.length; ++i)
            if (available.indexOf(preferred[i]) >= 0) return preferred[i]
        return fontFamily
    }
    // DejaVu runs wide; slightly smaller text keeps macOS proportions.
    readonly property real scale: fontFamily === "DejaVu Sans" ? 0.94 : 1.0
    function px(points) { return Math.max(10, Math.round(points * scale)) }

    function sized(pixels, bold) {
        return Qt.font({ family: fontFamily, pixelSize: px(pixels), weight: bold ? Font.Bold : Font.Normal })
    }
    function weighted(pixels, weight) {
        return Qt.font({ family: fontFamily, pixelSize: px(pixels), weight: weight })
    }
    function bold(font) {
        return Qt.font({ family: font.family, pixelSize: font.pixelSize, weight: Font.Bold })
    }
    // Commands shown for copying.
    function monospaced(font) {
        return Qt.font({ family: Qt.platform.os === "osx" ? "Menlo" : "DejaVu Sans Mono", pixelSize: font.pixelSize,
                         weight: font.weight })
    }

    readonly property font largeTitle: sized(26, false)
    readonly property font title1: sized(22, false)
    readonly property font title2: sized(17, false)
    readonly property font title3: sized(15, false)
    readonly property font headline: sized(13, true)
    readonly property font body: sized(13, false)
    readonly property font callout: sized(12, false)
    readonly property font subheadline: sized(11, false)
    readonly property font footnote: sized(10, false)
    readonly property font caption: sized(10, false)
    readonly property font caption2: sized(10, false)
}
