import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// An alert with a title, a message and one "OK" button that dismisses it.
SheetPopup {
    id: alert
    property string title
    property string message
    property string buttonText: "OK"
    defaultButton: okButton
    accessibleTitle: title
    accessibleDescription: message
    contentItem: Item {
        implicitWidth: 300
        implicitHeight: column.implicitHeight
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 10
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                name: "internaldrive"
                size: 44
                weight: 0.8
                color: Theme.accent
            }
            UiText {
                objectName: "alertTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: alert.title
                font: Theme.headline
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            UiText {
                objectName: "alertMessage"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: alert.message
                Accessible.name: alert.message
                font: Theme.callout
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            StandardButton {
                id: okButton
                objectName: "alertButton"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 20
                Layout.topMargin: 6
                prominent: true
                text: alert.buttonText
                onClicked: alert.close()
            }
        }
    }
}
