import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// A proportional bar of the first eight entries with a gray remainder, and its legend.
Rectangle {
    id: map
    property var entries: []
    property real total: 0
    readonly property var shown: entries.length <= 8 ? entries : entries.slice(0, 8)
    readonly property real shownBytes: {
        let sum = 0
        for (let i = 0; i < shown.length; ++i) sum += shown[i].bytes
        return sum
    }
    readonly property real remainder: Math.max(0, total - shownBytes)
    readonly property bool showsRemainder: remainder >= 1 && total >= 1

    function blockWidth(bytes, available) {
        if (total < 1) return 1
        return Math.max(1, bytes * (available - 18) / total)
    }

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

        UiText {
            text: "Storage Map"
            font: Theme.headline
        }

        Item {
            id: bar
            objectName: "storageBar"
            Layout.fillWidth: true
            implicitHeight: 20
            Row {
                spacing: 2
                height: 20
                Repeater {
                    model: map.shown
                    delegate: AbstractButton {
                        id: block
                        required property var modelData
                        required property int index
                        readonly property bool first: index === 0
                        readonly property bool last: index === map.shown.length - 1 && !map.showsRemainder
                        width: map.blockWidth(modelData.bytes, bar.width)
                        height: 20
                        hoverEnabled: true
                        padding: 0
                        clip: true
                        Accessible.name: modelData.name + " · " + modelData.sizeText
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        ToolTip.text: modelData.name + " · " + modelData.sizeText
                        onClicked: AppModel.navigateTo(modelData)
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
                    visible: map.showsRemainder
                    width: map.blockWidth(map.remainder, bar.width)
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
        }

        Grid {
            id: legend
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
                model: map.shown
                delegate: AbstractButton {
                    required property var modelData
                    required property int index
                    width: legend.cellWidth
                    hoverEnabled: true
                    padding: 0
                    Accessible.name: modelData.name + ", " + modelData.sizeText
                    onClicked: AppModel.navigateTo(modelData)
                    background: Item {}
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
            visible: map.remainder >= 1
            objectName: "storageOther"
            text: "Other · " + AppModel.sizeText(map.remainder)
            font: Theme.caption
            color: Theme.secondaryText
        }
    }
}
