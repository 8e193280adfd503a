import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// One entry of a list: tick box, icon, name (and path), size, and for folders a chevron.
// Click selects (Control-click extends), double click opens a folder.
Rectangle {
    id: row
    property var entry
    property bool showPath: false
    property bool current: false
    // The size of the folder the row lies in; above 0 the row shows its share of it.
    property real shareOf: 0
    // The colour of the row's block in the storage map; transparent when it has none.
    property color chipColor: "transparent"
    readonly property bool showsShare: shareOf > 0 && !!entry && !entry.unreadable
    readonly property real fraction: showsShare ? Math.max(0, Math.min(1, entry.bytes / shareOf)) : 0
    // Rows of AppModel's list models bind the `ticked` role; rows of the analysis views' groups ask the model.
    property bool ticked: AppModel.checkedVersion >= 0 && !!entry && AppModel.isChecked(entry.path)
    implicitHeight: layout.implicitHeight + 16
    radius: 6
    color: ticked ? Theme.selection : (body.hovered ? Theme.tint(Theme.text, 0.035) : "transparent")
    border.width: current ? 2 : 0
    border.color: Theme.focusRing
    Accessible.role: Accessible.ListItem
    Accessible.name: entry ? entry.name + ", " + (entry.unreadable ? "Unreadable" : entry.sizeText)
                             + (AppModel.figuresVersion >= 0 && !entry.unreadable && entry.freedText !== "" ? ", " + entry.freedText : "")
                             + (entry.storageNote !== "" ? ", " + entry.storageNote : "")
                             + (showsShare ? ", " + Theme.shareText(entry.bytes, shareOf) : "") : ""
    Accessible.selectable: true
    Accessible.selected: ticked
    // The tick is the row's own checked state, so a screen reader says "checked"
    // on the focused row when Space ticks it.
    Accessible.checkable: !!entry && entry.path.startsWith("/")
    Accessible.checked: ticked
    Accessible.focusable: true
    // Screen readers say nothing when a focused list item's checked state
    // changes: after Space the row hands the reader's focus to its tick box,
    // which they read with its state ("Select …, check box, checked"); the next
    // move takes it to the new row.
    property bool tickFocused: false
    onTickFocusedChanged: if (tickFocused) Accessibility.announceFocus(tickBox)
    Accessible.focused: current && !tickFocused
    // Press does what a double click does (a folder opens), toggle what a click does.
    Accessible.onPressAction: {
        if (!entry) return
        AppModel.select(entry)
        if (entry.directory) AppModel.navigateTo(entry)
    }
    Accessible.onToggleAction: if (entry) AppModel.select(entry)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 8
        spacing: 10

        SelectionCheckbox {
            id: tickBox
            entry: row.entry
            ticked: row.ticked
            objectName: "rowCheckbox"
            Accessible.focused: row.current && row.tickFocused
        }

        AbstractButton {
            id: body
            objectName: "rowBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            padding: 0
            Accessible.name: row.entry ? row.entry.name : ""
            Accessible.onPressAction: clicked()
            onClicked: AppModel.select(row.entry)
            onDoubleClicked: {
                AppModel.select(row.entry)
                if (row.entry.directory) AppModel.navigateTo(row.entry)
            }
            background: Item {}
            contentItem: RowLayout {
                spacing: 10
                // Always in the layout, so rows with and without a chip align.
                Rectangle {
                    objectName: "rowChip"
                    Layout.preferredWidth: 4
                    Layout.preferredHeight: 16
                    Layout.rightMargin: -4
                    radius: 2
                    color: row.chipColor
                }
                SymbolIcon {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 18
                    size: 17
                    name: row.entry && row.entry.directory ? "folder.fill" : "doc"
                    color: row.entry && row.entry.directory ? Theme.accent : Theme.secondaryText
                }
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    UiText {
                        Layout.fillWidth: true
                        text: row.entry ? row.entry.name : ""
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                    }
                    UiText {
                        visible: row.showPath
                        Layout.fillWidth: true
                        text: row.entry ? row.entry.path : ""
                        font: Theme.caption
                        color: Theme.secondaryText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                    }
                    // Blocks shared with clones or snapshots stay when the item goes; shown once checked.
                    UiText {
                        objectName: "rowFreed"
                        readonly property string freedText: AppModel.figuresVersion >= 0 && row.entry && !row.entry.unreadable
                                                            ? row.entry.freedText : ""
                        visible: freedText !== ""
                        Layout.fillWidth: true
                        text: freedText
                        font: Theme.caption
                        color: Theme.secondaryText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    // Kept in iCloud, or purgeable: what the size means for the disk.
                    UiText {
                        objectName: "rowStorageNote"
                        readonly property string note: row.entry ? row.entry.storageNote : ""
                        visible: note !== ""
                        Layout.fillWidth: true
                        text: note
                        font: Theme.caption
                        color: Theme.secondaryText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                UiText {
                    objectName: "rowSize"
                    Layout.leftMargin: 8
                    text: row.entry ? (row.entry.unreadable ? "Unreadable" : row.entry.sizeText) : ""
                    color: Theme.secondaryText
                    horizontalAlignment: Text.AlignRight
                }
                // The share of the folder: a small bar and the percentage.
                Rectangle {
                    objectName: "rowSizeBar"
                    visible: row.showsShare && row.width >= 420
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 5
                    radius: 2.5
                    color: Theme.tint(Theme.text, 0.10)
                    Rectangle {
                        objectName: "rowSizeBarFill"
                        width: row.fraction > 0 ? Math.max(2, parent.width * row.fraction) : 0
                        height: parent.height
                        radius: 2.5
                        color: Theme.tint(Theme.accent, 0.75)
                    }
                }
                UiText {
                    objectName: "rowShare"
                    visible: row.showsShare
                    Layout.preferredWidth: 40
                    text: row.showsShare ? Theme.shareText(row.entry.bytes, row.shareOf) : ""
                    font: Theme.caption
                    color: Theme.secondaryText
                    horizontalAlignment: Text.AlignRight
                }
            }
        }

        // Files keep the chevron's room, so that their sizes line up with folders'.
        PlainButton {
            visible: true
            opacity: !!row.entry && row.entry.directory ? 1 : 0
            enabled: !!row.entry && row.entry.directory
            objectName: "rowChevron"
            iconName: "chevron.right"
            iconSize: 12
            color: Theme.secondaryText
            tooltip: "Open folder"
            // The list is one Tab stop; Right or Return opens the current row.
            focusPolicy: Qt.NoFocus
            Accessible.name: "Open " + (row.entry ? row.entry.name : "folder")
            Layout.preferredWidth: 18
            Layout.fillHeight: true
            alignment: Qt.AlignHCenter
            onClicked: AppModel.navigateTo(row.entry)
        }
    }
}
