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

    // Scrolls when the window is short.
    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: helpColumn.implicitHeight
        clip: contentHeight > height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; contentItem: ScrollKnob {} }

    ColumnLayout {
        id: helpColumn
        width: parent.width - 12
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
            // Only where there is an address to write to.
            visible: support.supportEmail.length > 0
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
            Accessible.onPressAction: Qt.openUrlExternally(support.mailtoUrl)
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

        Divider { Layout.fillWidth: true }

        UiText { text: "Keyboard shortcuts"; font: Theme.headline; Accessible.role: Accessible.Heading }
        ColumnLayout {
            objectName: "helpShortcuts"
            spacing: 4
            Repeater {
                model: [
                    ["Ctrl+Backspace", "Review the ticked items for the Trash"],
                    ["Ctrl+Z", "Restore the newest item moved by Volmira"],
                    ["Ctrl+R", "Scan again"],
                    ["Ctrl+A", "Tick every item of the folder that may be changed"],
                    ["Ctrl+[", "Back"],
                    ["Ctrl+Down", "Open the current row"],
                    ["Ctrl+Up", "Open the enclosing folder"],
                    ["Ctrl+F", "Search"],
                    ["F10", "Open the menus"]
                ]
                delegate: RowLayout {
                    required property var modelData
                    spacing: 12
                    UiText {
                        Layout.preferredWidth: 110
                        text: AppModel.shortcutText(modelData[0])
                        font: Theme.callout
                        color: Theme.text
                    }
                    UiText { text: modelData[1]; font: Theme.callout; color: Theme.secondaryText }
                }
            }
        }
        UiText { text: "In lists"; font: Theme.headline; Accessible.role: Accessible.Heading }
        ColumnLayout {
            objectName: "helpListKeys"
            spacing: 4
            Repeater {
                model: [
                    ["Up, Down", "Move and select the row, as a click does"],
                    ["Home, End, PgUp, PgDown", "Jump, and select the row"],
                    ["Shift+Up, Shift+Down", "Tick the rows from where you started"],
                    ["Shift+Home, Shift+End", "Tick every row up to the first or the last"],
                    ["Alt+Up, Alt+Down", "Move and keep the ticks"],
                    ["Space", "Tick or untick the current row, keeping the other ticks"],
                    ["Return, Right", "Open the current row"],
                    ["Escape", "Back"]
                ]
                delegate: RowLayout {
                    required property var modelData
                    spacing: 12
                    UiText {
                        Layout.preferredWidth: 110
                        text: AppModel.shortcutText(modelData[0])
                        font: Theme.callout
                        color: Theme.text
                        wrapMode: Text.WordWrap
                    }
                    UiText { text: modelData[1]; font: Theme.callout; color: Theme.secondaryText }
                }
            }
        }

        Divider { Layout.fillWidth: true }

        Repeater {
            model: [
                ["What System Data is here",
                 "macOS does not say what its System Data figure holds. Volmira scans your Library, the shared Library, temporary files, virtual memory and unclassified macOS assets, and shows its own estimate of them by folder."],
                ["How Trash and Undo work",
                 "Nothing is deleted outright. Ticked items you confirm move to the Trash, and the Undo page lists each move so you can put it back while the original place is free. Space returns once the Trash is emptied."],
                ["Granting Full Disk Access on a Mac",
                 "Some folders stay unreadable until you allow it: open System Settings, Privacy & Security, Full Disk Access, switch Volmira on, then scan again."]
            ]
            delegate: ColumnLayout {
                required property var modelData
                objectName: "helpHowTo"
                Layout.fillWidth: true
                spacing: 4
                UiText { text: modelData[0]; font: Theme.headline; Accessible.role: Accessible.Heading }
                UiText {
                    Layout.fillWidth: true
                    text: modelData[1]
                    font: Theme.callout
                    color: Theme.secondaryText
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
}
