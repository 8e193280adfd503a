import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// The opt-in switch for anonymous usage counts.
Item {
    id: sheet
    objectName: "privacySheet"
    readonly property Item defaultButton: doneButton

    implicitWidth: 440
    implicitHeight: column.implicitHeight + 48

    SupportInfo {
        id: support
        bridge: AppModel
    }

    function close() {
        BrowserModel.showPrivacy = false
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        UiText {
            objectName: "privacyTitle"
            text: "Privacy"
            font: Theme.bold(Theme.title1)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        Switch {
            id: consent
            objectName: "usageConsentSwitch"
            Layout.fillWidth: true
            text: "Share anonymous usage counts"
            checked: BrowserModel.analyticsConsent
            font: Theme.body
            padding: 0
            Accessible.name: "Share anonymous usage counts"
            Accessible.onPressAction: { toggle(); toggled() }
            Accessible.onToggleAction: { toggle(); toggled() }
            onToggled: UsageReporting.setConsent(checked)

            indicator: Rectangle {
                implicitWidth: 38
                implicitHeight: 22
                x: consent.width - width
                y: (consent.height - height) / 2
                radius: height / 2
                color: consent.checked ? Theme.accent : Theme.tint(Theme.text, 0.15)
                border.width: consent.visualFocus ? 2 : 0
                border.color: Theme.focusRing

                Behavior on color { ColorAnimation { duration: 120 } }

                Rectangle {
                    width: 20
                    height: 20
                    radius: 10
                    y: 1
                    x: consent.checked ? parent.width - width - 1 : 1
                    color: "#ffffff"
                    border.width: 0.5
                    border.color: Theme.tint("#000000", 0.15)

                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }

            contentItem: UiText {
                Accessible.ignored: true
                text: consent.text
                font: consent.font
                color: Theme.text
                verticalAlignment: Text.AlignVCenter
                rightPadding: consent.indicator.width + 10
            }
        }

        UiText {
            objectName: "privacyExplanation"
            Layout.fillWidth: true
            text: "While this is on, Volmira sends a random installation identifier and the app version while it runs. File names and paths are never included. Counts are approximate."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        // Where the refusals of a linked history folder point.
        UiText {
            objectName: "historyFolderExplanation"
            Layout.fillWidth: true
            text: "Volmira keeps its history (Undo records, snapshots and reports) in its own folder in your Application Support. It follows a link there only to a folder of your own that only you can change; otherwise it neither reads nor saves that history, and moves nothing it could not undo. Make the link lead to such a folder, or replace it with a folder, to use the history again."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        UiText {
            objectName: "usageNotConnected"
            visible: !support.usageConnected
            Layout.fillWidth: true
            text: "Usage reporting is not connected in this build."
            font: Theme.caption
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }

            ProminentButton {
                id: doneButton
                objectName: "privacyDoneButton"
                text: "Done"
                Accessible.name: "Done"
                onClicked: sheet.close()
            }
        }
    }
}
