import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// A proportional bar of the first eight entries with a gray remainder. With
// `legend` (the root) a legend follows; below the root blocks have a minimum
// width and entries too small for it join the remainder ("Other").
Rectangle {
    id: map
    property var entries: []
    property real total: 0
    property bool legend: true
    // Below the root a block narrower than this joins "Other".
    property real minimumBlock: legend ? 1 : 4
    property int focusIndex: 0
    readonly property var first8: entries.length <= 8 ? entries : entries.slice(0, 8)
    // The 2-point gaps between blocks: at most one after each of the first eight
    // but the last, and one before "Other" when there is a remainder; so one
    // block alone fills the bar.
    readonly property int gapCount: {
        let sum = 0
        for (let i = 0; i < first8.length; ++i) sum += first8[i].bytes
        return Math.max(0, first8.length - 1 + (total - sum >= 1 ? 1 : 0))
    }
    readonly property real available: Math.max(0, bar.width - 2 * gapCount)
    readonly property var shown: {
        if (legend || total < 1) return first8
        let kept = []
        for (let i = 0; i < first8.length; ++i) {
            if (first8[i].bytes * available / total < minimumBlock) break
            kept.push(first8[i])
        }
        // An empty map would say nothing: keep at least the largest entry.
        if (kept.length === 0 && first8.length > 0) kept.push(first8[0])
        return kept
    }
    readonly property real shownBytes: {
        let sum = 0
        for (let i = 0; i < shown.length; ++i) sum += shown[i].bytes
        return sum
    }
    readonly property real remainder: Math.max(0, total - shownBytes)
    readonly property bool showsRemainder: remainder >= 1 && total >= 1
    readonly property int hoveredIndex: {
        for (let i = 0; i < blocks.count; ++i) {
            const block = blocks.itemAt(i)
            if (block && block.hovered) return i
        }
        return -1
    }
    readonly property int pointedIndex: hoveredIndex >= 0 ? hoveredIndex
                                        : (bar.activeFocus && focusIndex < shown.length ? focusIndex : -1)

    function blockWidth(bytes) {
        if (total < 1) return minimumBlock
        return Math.max(minimumBlock, bytes * available / total)
    }
    function share(bytes) { return Theme.shareText(bytes, total) }
    function describe(entry) { return entry.name + " · " + entry.sizeText + " · " + share(entry.bytes) }
    function activate(entry) {
        if (!entry) return
        if (entry.directory) AppModel.navigateTo(entry)
        else AppModel.select(entry)
    }

    onEntriesChanged: focusIndex = 0
    radius: 10
    color: Theme.fill
    implicitHeight: column.implicitHeight + 28
    Accessible.role: Accessible.Grouping
    Accessible.name: "Storage Map"

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            UiText {
                text: "Storage Map"
                font: Theme.headline
            }
            UiText {
                objectName: "storagePointed"
                Layout.fillWidth: true
                visible: !map.legend
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: Theme.caption
                color: Theme.secondaryText
                text: map.pointedIndex >= 0 ? map.describe(map.shown[map.pointedIndex])
                      : (map.showsRemainder ? "Other · " + AppModel.sizeText(map.remainder) + " · " + map.share(map.remainder) : "")
            }
        }

        FocusScope {
            id: bar
            objectName: "storageBar"
            Layout.fillWidth: true
            implicitHeight: 20
            activeFocusOnTab: map.shown.length > 0
            Accessible.role: Accessible.List
            Accessible.name: "Storage Map segments"
            Keys.onLeftPressed: map.focusIndex = Math.max(0, map.focusIndex - 1)
            Keys.onRightPressed: map.focusIndex = Math.min(map.shown.length - 1, map.focusIndex + 1)
            Keys.onReturnPressed: map.activate(map.shown[map.focusIndex])
            Keys.onEnterPressed: map.activate(map.shown[map.focusIndex])
            Keys.onSpacePressed: map.activate(map.shown[map.focusIndex])
            Row {
                spacing: 2
                height: 20
                Repeater {
                    id: blocks
                    model: map.shown
                    delegate: AbstractButton {
                        id: block
                        required property var modelData
                        required property int index
                        readonly property bool first: index === 0
                        readonly property bool last: index === map.shown.length - 1 && !map.showsRemainder
                        objectName: "storageBlock"
                        width: map.blockWidth(modelData.bytes)
                        height: 20
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        padding: 0
                        clip: true
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name + ", " + modelData.sizeText + ", " + map.share(modelData.bytes)
                        Accessible.onPressAction: clicked()
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        ToolTip.text: modelData.name + " · " + modelData.sizeText
                        onClicked: map.activate(modelData)
                        background: Rectangle {
                            x: block.first ? 0 : -6
                            width: block.width + (block.first ? 0 : 6) + (block.last ? 0 : 6)
                            height: 20
                            radius: 5
                            color: Theme.mapColors[block.index % Theme.mapColors.length]
                            opacity: block.hovered ? 0.82 : 1
                        }
                        contentItem: Item {}
                    }
                }
                Item {
                    objectName: "storageRemainder"
                    visible: map.showsRemainder
                    width: map.blockWidth(map.remainder)
                    height: 20
                    clip: true
                    Rectangle {
                        x: map.shown.length > 0 ? -6 : 0
                        width: parent.width + (map.shown.length > 0 ? 6 : 0)
                        height: 20
                        radius: 5
                        color: Theme.gray
                    }
                }
            }
            // The focused block, drawn over the bar's rounded clip.
            Rectangle {
                objectName: "focusRing"
                readonly property var target: bar.activeFocus ? blocks.itemAt(map.focusIndex) : null
                visible: !!target
                x: target ? target.x - 3 : 0
                y: -3
                width: target ? target.width + 6 : 0
                height: 26
                radius: 6
                color: "transparent"
                border.width: 2
                border.color: Theme.focusRing
            }
        }

        Grid {
            id: legendGrid
            visible: map.legend
            Layout.fillWidth: true
            // Columns are at least 150 wide and wide enough for the longest item,
            // so names are not cut short while a narrower grid would fit them.
            readonly property real widestItem: {
                let widest = 0
                for (let i = 0; i < map.shown.length; ++i) {
                    const item = map.shown[i]
                    widest = Math.max(widest, 8 + 5 + legendMetrics.advanceWidth(item.name) + 10
                                      + legendMetrics.advanceWidth(item.sizeText))
                }
                return Math.ceil(widest)
            }
            readonly property real columnWidth: Math.max(150, Math.min(widestItem, 300))
            readonly property int columnCount: Math.max(1, Math.floor((width + columnSpacing) / (columnWidth + columnSpacing)))
            readonly property real cellWidth: (width - columnSpacing * (columnCount - 1)) / columnCount
            columns: columnCount
            columnSpacing: 10
            rowSpacing: 6
            FontMetrics { id: legendMetrics; font: Theme.caption }
            Repeater {
                model: map.legend ? map.shown : []
                delegate: AbstractButton {
                    id: legendItem
                    required property var modelData
                    required property int index
                    width: legendGrid.cellWidth
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    padding: 0
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name + ", " + modelData.sizeText + ", " + map.share(modelData.bytes)
                    Accessible.onPressAction: clicked()
                    onClicked: map.activate(modelData)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: FocusRing { control: legendItem }
                    contentItem: RowLayout {
                        spacing: 5
                        Rectangle {
                            width: 8
                            height: 8
                            radius: 4
                            color: Theme.mapColors[index % Theme.mapColors.length]
                        }
                        UiText {
                            text: modelData.name
                            font: Theme.caption
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                        UiText {
                            text: modelData.sizeText
                            font: Theme.caption
                            color: Theme.secondaryText
                        }
                    }
                }
            }
        }

        UiText {
            visible: map.legend && map.remainder >= 1
            objectName: "storageOther"
            text: "Other · " + AppModel.sizeText(map.remainder)
            font: Theme.caption
            color: Theme.secondaryText
        }
    }
}
