import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// Before the first scan, when macOS refused a protected folder: what is
// missing, the way to grant it, and a scan with or without it.
Item {
    id: sheet
    objectName: "fullDiskAccessSheet"
    readonly property Item defaultButton: BrowserModel.fullDiskAccessSettingsOpened ? scanAgainButton : settingsButton
    readonly property string title: "Full Disk Access"

    implicitWidth: 460
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        UiText {
            objectName: "fullDiskAccessTitle"
            text: "Volmira has no Full Disk Access"
            font: Theme.bold(Theme.title1)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }
        UiText {
            objectName: "fullDiskAccessExplanation"
            Layout.fillWidth: true
            text: "macOS keeps parts of your Library, such as Safari's data and app containers, from apps without Full Disk Access. Without it, the scan counts them as unreadable and System Data stays partly unexplained. Volmira only reads sizes; it changes nothing there unless you choose to."
            font: Theme.body
            color: Theme.text
            wrapMode: Text.WordWrap
        }
        UiText {
            objectName: "fullDiskAccessSteps"
            Layout.fillWidth: true
            text: BrowserModel.fullDiskAccessStillRefused
                  ? "macOS still refuses access. Turn on Volmira under Full Disk Access in Privacy & Security, then choose Scan Again."
                  : BrowserModel.fullDiskAccessSettingsOpened
                    ? "Turn on Volmira under Full Disk Access, then choose Scan Again."
                    : "Open Privacy Settings and turn on Volmira under Full Disk Access."
            font: Theme.body
            color: BrowserModel.fullDiskAccessStillRefused ? Theme.text : Theme.secondaryText
            wrapMode: Text.WordWrap
        }
        CheckBox {
            id: dontAsk
            objectName: "fullDiskAccessDontAsk"
            text: "Don't ask again"
            font: Theme.body
            padding: 0
            Accessible.name: text
            Accessible.onPressAction: { toggle(); toggled() }
            Accessible.onToggleAction: { toggle(); toggled() }
            onToggled: AccessCheck.setDontAsk(checked)
            indicator: Rectangle {
                x: 0
                y: (dontAsk.height - height) / 2
                implicitWidth: 16
                implicitHeight: 16
                radius: 4
                color: dontAsk.checked ? Theme.accent : "transparent"
                border.width: dontAsk.visualFocus ? 2 : 1.5
                border.color: dontAsk.visualFocus ? Theme.focusRing
                                                  : (dontAsk.checked ? Theme.accent : Theme.tint(Theme.secondaryText, 0.85))
                SymbolIcon {
                    anchors.centerIn: parent
                    visible: dontAsk.checked
                    name: "checkmark"
                    color: "white"
                    size: 10
                    weight: 1.5
                }
            }
            contentItem: UiText {
                text: dontAsk.text
                font: dontAsk.font
                color: Theme.text
                verticalAlignment: Text.AlignVCenter
                leftPadding: dontAsk.indicator.width + 6
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            StandardButton {
                objectName: "scanAnywayButton"
                text: "Scan Anyway"
                onClicked: AccessCheck.scanAnyway()
            }
            Item { Layout.fillWidth: true }
            StandardButton {
                id: settingsButton
                objectName: "openFullDiskAccessSettingsButton"
                text: "Open Privacy Settings"
                prominent: !BrowserModel.fullDiskAccessSettingsOpened
                onClicked: AccessCheck.openSettings()
            }
            StandardButton {
                id: scanAgainButton
                objectName: "scanAgainButton"
                visible: BrowserModel.fullDiskAccessSettingsOpened
                text: "Scan Again"
                prominent: true
                onClicked: AccessCheck.scanAgain()
            }
        }
    }
}
