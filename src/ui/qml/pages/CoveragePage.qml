import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// What the scan covered, how it compares with System Settings, and the
// locations that could not be read, each with a way to read it again.
Item {
    id: page
    objectName: "coveragePage"

    CoverageView {
        id: view
        bridge: AppModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 13

        // Reached from the Browse page and the status line, not the sidebar: Back returns.
        StandardButton {
            objectName: "coverageBackButton"
            visible: AppModel.page === "coverage"
            text: "Back"
            iconName: "chevron.left"
            onClicked: Navigation.back()
        }

        UiText {
            objectName: "coverageTitle"
            text: "Scan Coverage"
            font: Theme.bold(Theme.largeTitle)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        UiText {
            objectName: "scannedTotal"
            text: "Scanned locations total " + view.scannedText
            font: Theme.title3
            color: Theme.text
        }

        UiText {
            objectName: "coverageDescription"
            Layout.fillWidth: true
            text: "This includes app-managed Library data and macOS data assets. Apple\u2019s category can differ. Unreadable contents have unknown size. Personal Mail, Messages, Photos, cloud files, Accounts and Keychains folders are excluded from the default scan."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        RowLayout {
            spacing: 10

            TextField {
                id: reportedField
                objectName: "reportedField"
                Layout.preferredWidth: 210
                Layout.alignment: Qt.AlignVCenter
                placeholderText: "System Settings value in GB"
                placeholderTextColor: Theme.tertiaryText
                text: view.reportedGB
                font: Theme.body
                color: Theme.text
                selectByMouse: true
                leftPadding: 7
                rightPadding: 7
                topPadding: 4
                bottomPadding: 4
                Accessible.name: "System Settings value in GB"
                ToolTip.visible: hovered && text.length === 0
                ToolTip.delay: 800
                ToolTip.text: "The System Data size shown in System Settings, in gigabytes"
                // Stored on every keystroke, so the value survives a restart as typed.
                onTextEdited: view.reportedGB = text
                background: Rectangle {
                    implicitHeight: 24
                    radius: 5
                    color: Theme.controlBackground
                    border.width: reportedField.activeFocus ? 2 : 1
                    border.color: reportedField.activeFocus ? Theme.tint(Theme.accent, 0.6) : Theme.separator
                }
            }

            UiText {
                objectName: "reconciliationDifference"
                visible: view.differenceText.length > 0
                Layout.alignment: Qt.AlignVCenter
                text: view.differenceText
                font: Theme.body
                color: Theme.secondaryText
            }
        }

        UiText {
            objectName: "reportedHint"
            Layout.fillWidth: true
            text: "Enter the value shown in System Settings to compare the two totals."
            font: Theme.caption
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        UiText {
            objectName: "snapshotsHidden"
            visible: AppModel.snapshotsHidden
            Layout.fillWidth: true
            text: "Snapshots outside this subvolume cannot be listed; they may keep more space."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }
        // The folders the user leaves out of every scan (Advanced › Scan).
        ColumnLayout {
            objectName: "leftOutSection"
            visible: AppModel.leftOutFolders.length > 0
            Layout.fillWidth: true
            spacing: 4

            UiText {
                objectName: "leftOutHeader"
                text: "Left out by you (" + AppModel.leftOutFolders.length + ")"
                font: Theme.headline
                color: Theme.text
            }
            Repeater {
                model: AppModel.leftOutFolders
                SelectableText {
                    required property string modelData
                    objectName: "leftOutCoveragePath"
                    Layout.fillWidth: true
                    fullText: modelData
                    maximumLines: 1
                    font: Theme.caption
                    color: Theme.secondaryText
                }
            }
        }

        // Local snapshots keep blocks that removing items does not give back.
        ColumnLayout {
            objectName: "snapshotsSection"
            // This Mac's snapshots say nothing of an opened scan's volumes.
            visible: AppModel.snapshotsKnown && !BrowserModel.readOnly
            Layout.fillWidth: true
            spacing: 6

            Divider {
                Layout.fillWidth: true
            }
            UiText {
                objectName: "snapshotsHeader"
                text: "Local snapshots (" + AppModel.snapshotCount + ")"
                font: Theme.headline
                color: Theme.text
                Accessible.role: Accessible.Heading
            }
            UiText {
                objectName: "snapshotsDates"
                visible: AppModel.snapshotCount > 0
                Layout.fillWidth: true
                text: "Oldest " + AppModel.oldestSnapshotText + " \u00b7 newest " + AppModel.newestSnapshotText
                font: Theme.body
                color: Theme.text
            }
            UiText {
                objectName: "snapshotsExplanation"
                Layout.fillWidth: true
                text: AppModel.snapshotCount > 0
                      ? "Local snapshots keep space that moving items to the Trash does not free."
                      : "No local snapshots were found."
                font: Theme.body
                color: Theme.secondaryText
                wrapMode: Text.WordWrap
            }
            UiText {
                objectName: "snapshotsShare"
                visible: text !== ""
                Layout.fillWidth: true
                text: AppModel.snapshotShareText
                font: Theme.body
                color: Theme.secondaryText
                wrapMode: Text.WordWrap
            }
            UiText {
                objectName: "snapshotsHowTo"
                visible: AppModel.snapshotCount > 0
                Layout.fillWidth: true
                text: AppModel.onMacOS
                      ? "Remove them in Time Machine settings, or in Terminal with this command. Volmira deletes no snapshot."
                      : "Remove the oldest with this command. Volmira deletes no snapshot."
                font: Theme.caption
                color: Theme.secondaryText
                wrapMode: Text.WordWrap
            }
            RowLayout {
                visible: AppModel.snapshotCount > 0
                Layout.fillWidth: true
                spacing: 10
                SelectableText {
                    objectName: "snapshotsCommand"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    fullText: AppModel.snapshotRemovalCommand
                    maximumLines: 2
                    font: Theme.monospaced(Theme.caption)
                    color: Theme.text
                }
                StandardButton {
                    objectName: "openTimeMachineButton"
                    visible: AppModel.onMacOS
                    Layout.alignment: Qt.AlignVCenter
                    text: "Open Time Machine Settings"
                    Accessible.name: "Open Time Machine Settings"
                    onClicked: AppModel.openTimeMachineSettings()
                }
            }
        }

        Divider {
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            UiText {
                objectName: "unreadableHeader"
                Layout.alignment: Qt.AlignVCenter
                text: "Unreadable locations (" + view.unreadableCount + ")"
                font: Theme.headline
                color: Theme.text
            }

            Item {
                Layout.fillWidth: true
            }

            StandardButton {
                objectName: "inspectFolderButton"
                Layout.alignment: Qt.AlignVCenter
                text: "Inspect Folder\u2026"
                Accessible.name: "Inspect Folder\u2026"
                onClicked: Inspection.chooseFolder()
            }
        }

        UiText {
            objectName: "unreadableHint"
            Layout.fillWidth: true
            text: "Select a location to try reading it again. macOS may still restrict access."
            font: Theme.caption
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        RowLayout {
            objectName: "fullDiskAccessRow"
            visible: view.fullDiskAccessGuidance
            Layout.fillWidth: true
            spacing: 10

            UiText {
                objectName: "fullDiskAccessCaption"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: "Give Volmira Full Disk Access in System Settings \u203a Privacy & Security to read these locations."
                font: Theme.caption
                color: Theme.secondaryText
                wrapMode: Text.WordWrap
            }

            StandardButton {
                objectName: "openPrivacySettingsButton"
                Layout.alignment: Qt.AlignVCenter
                text: "Open Privacy Settings"
                Accessible.name: "Open Privacy Settings"
                onClicked: view.openPrivacySettings()
            }
        }

        InsetList {
            title: "Unreadable locations"
            objectName: "unreadableList"
            visible: view.unreadableCount > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: view.unreadablePaths
            delegate: Item {
                id: pathRow

                required property string modelData

                objectName: "unreadableRow"
                // Return on the current row: its "Inspect".
                function activate() { AppModel.inspect(pathRow.modelData) }
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: Math.max(32, pathText.implicitHeight + 12)
                height: implicitHeight

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 10

                    SelectableText {
                        id: pathText
                        objectName: "unreadablePath"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 100
                        Layout.alignment: Qt.AlignVCenter
                        fullText: pathRow.modelData
                        maximumLines: 2
                        font: Theme.caption
                        color: Theme.text
                    }

                    StandardButton {
                        objectName: "inspectPathButton"
                        focusPolicy: Qt.NoFocus
                        Layout.alignment: Qt.AlignVCenter
                        text: "Inspect"
                        Accessible.name: "Inspect " + pathRow.modelData
                        tooltip: "Read this location again"
                        onClicked: AppModel.inspect(pathRow.modelData)
                    }
                }
            }
        }

        Item {
            visible: view.unreadableCount === 0
            Layout.fillWidth: true
            Layout.fillHeight: true

            UiText {
                objectName: "noUnreadable"
                anchors.left: parent.left
                anchors.top: parent.top
                text: "No unreadable locations were recorded."
                font: Theme.body
                color: Theme.secondaryText
            }
        }
    }
}
