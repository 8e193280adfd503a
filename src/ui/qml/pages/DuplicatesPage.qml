import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// Starts and cancels the duplicate comparison and lists its groups.
Item {
    id: page
    // The keyboard back on the groups (after a sheet or a notice), on the current row.
    function focusList() {
        if (duplicateList.visible) duplicateList.list.forceActiveFocus(Qt.OtherFocusReason)
    }
    objectName: "duplicatesPage"

    DuplicatesView {
        id: view
        bridge: AppModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        UiText {
            objectName: "duplicatesTitle"
            text: "Duplicate Finder"
            font: Theme.bold(Theme.largeTitle)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        UiText {
            objectName: "duplicatesDescription"
            Layout.fillWidth: true
            text: "Compares readable files by size and SHA-256 content. Identical files may still be needed in separate locations."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        RowLayout {
            spacing: 8

            Spinner {
                objectName: "duplicatesProgressIndicator"
                visible: BrowserModel.duplicateScanning
                size: 16
                Layout.alignment: Qt.AlignVCenter
                Accessible.name: "Comparing files"
            }

            ProminentButton {
                objectName: "findDuplicatesButton"
                visible: !BrowserModel.duplicateScanning
                text: "Find Duplicates"
                tooltip: "Compare the files of the last scan by size and content"
                onClicked: Duplicates.start()
            }

            UiText {
                objectName: "duplicatesProgress"
                text: BrowserModel.duplicateProgress
                textFormat: Text.PlainText
                font: Theme.caption
                color: Theme.text
            }

            StandardButton {
                objectName: "cancelDuplicatesButton"
                visible: BrowserModel.duplicateScanning
                text: "Cancel"
                Accessible.name: "Cancel duplicate comparison"
                onClicked: Duplicates.cancel()
            }
        }

        InsetList {
            id: duplicateList
            title: "Duplicate groups"
            objectName: "duplicateGroupsList"
            visible: view.groupCount > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: view.rows
            entryAt: index => {
                const item = duplicateList.model[index]
                return item && item.kind !== "header" ? item.entry : undefined
            }
            delegate: Item {
                id: row

                required property var modelData
                required property int index

                width: ListView.view ? ListView.view.width : 0
                height: loader.item ? loader.item.implicitHeight : 0 // qmllint disable type
                // The current file row: Return selects it (as a click does), Space ticks it.
                readonly property bool isFile: row.modelData.kind !== "header"
                function activate() { if (isFile) AppModel.select(row.modelData.entry) }
                function toggle() {
                    if (isFile) AppModel.setChecked(row.modelData.entry, !AppModel.isChecked(row.modelData.entry.path))
                }

                Loader {
                    id: loader
                    width: parent.width
                    sourceComponent: row.modelData.kind === "header" ? groupHeader : groupFile
                }

                Component {
                    id: groupHeader

                    UiText {
                        objectName: "duplicateGroupHeader"
                        text: row.modelData.text
                        textFormat: Text.PlainText
                        font: Theme.bold(Theme.subheadline)
                        color: Theme.secondaryText
                        topPadding: row.index === 0 ? 2 : 14
                        bottomPadding: 4
                        leftPadding: 8
                        Accessible.role: Accessible.Heading
                    }
                }

                Component {
                    id: groupFile

                    Column {
                        spacing: 0
                        bottomPadding: row.modelData.keep ? 4 : 0

                        // The kept copy and its label share one tinted card, so the label is plainly its row's.
                        Rectangle {
                            visible: row.modelData.keep
                            parent: row
                            z: -1
                            width: row.width
                            height: row.height - 2
                            radius: 7
                            color: Theme.tint(Theme.green, 0.10)
                            border.width: 1
                            border.color: Theme.tint(Theme.green, 0.35)
                        }

                        SelectableRow {
                            width: parent.width
                            entry: row.modelData.entry
                            showPath: true
                            current: row.ListView.isCurrentItem && !!row.ListView.view && row.ListView.view.activeFocus
                            tickFocused: row.ListView.isCurrentItem && duplicateList.ticking.tickFocus
                        }

                        UiText {
                            objectName: "keepThisCopy"
                            visible: row.modelData.keep
                            leftPadding: 42
                            topPadding: -4
                            bottomPadding: 2
                            text: "KEEP THIS COPY"
                            font: Theme.bold(Theme.caption2)
                            color: Theme.green
                            Accessible.name: "Keep this copy"
                        }
                    }
                }
            }
        }

        Item {
            visible: view.groupCount === 0
            Layout.fillWidth: true
            Layout.fillHeight: true

            UiText {
                objectName: "duplicatesEmpty"
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: view.emptyText
                font: Theme.body
                color: Theme.secondaryText
            }
        }
    }
}
