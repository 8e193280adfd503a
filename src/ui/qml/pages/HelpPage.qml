import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// How to reach support: the address as a selectable mailto link.
Item {
    id: page
    objectName: "helpPage"

    SupportInfo {
        id: support
        bridge: AppModel
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 16

        UiText {
            objectName: "helpTitle"
            text: "Help & Support"
            font: Theme.bold(Theme.largeTitle)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        UiText {
            objectName: "helpInvitation"
            Layout.fillWidth: true
            text: "For help with Volmira, email the support team."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        TextEdit {
            id: link
            objectName: "supportLink"
            visible: support.supportEmail.length > 0
            readOnly: true
            selectByMouse: true
            persistentSelection: false
            textFormat: TextEdit.RichText
            text: "<a href=\"" + escaped(support.mailtoUrl.toString()) + "\" style=\"color:" + Theme.accent // qmllint disable type
                  + "; text-decoration:none\">" + escaped(support.supportEmail) + "</a>"
            font: Theme.body
            color: Theme.accent
            selectionColor: Theme.selection
            selectedTextColor: Theme.text
            Accessible.role: Accessible.Link
            Accessible.name: "Email " + support.supportEmail
            onLinkActivated: url => Qt.openUrlExternally(url)

            function escaped(value) {
                return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
            }

            HoverHandler {
                cursorShape: link.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            }

            ToolTip.visible: link.hoveredLink.length > 0
            ToolTip.delay: 800
            ToolTip.text: "Write to " + support.supportEmail + " in your mail app"
        }

        // A build without an address says so instead of showing an empty link.
        WarningLabel {
            objectName: "supportMissing"
            visible: support.supportEmail.length === 0
            Layout.fillWidth: true
            text: "No support address is configured in this build."
        }

        UiText {
            objectName: "helpAdvice"
            visible: support.supportEmail.length > 0
            Layout.fillWidth: true
            text: "Include your app version and a description of the issue. Please do not include passwords or banking details."
            font: Theme.callout
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }
    }
}
