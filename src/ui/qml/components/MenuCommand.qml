import QtQuick
import QtQuick.Controls.Basic
import Volmira

// One item of the in-window menus: the title, its shortcut at the right edge,
// both dimmed while the command is unavailable.
MenuItem {
    id: item

    // The key sequence as the platform writes it ("Ctrl+X"); empty when none.
    readonly property string shortcutText: item.action && item.action.shortcut !== undefined
                                           ? AppModel.shortcutText(item.action.shortcut) : ""
    readonly property color textColor: item.enabled ? Theme.text : Theme.tertiaryText

    objectName: item.action && item.action.objectName ? item.action.objectName + "Item" : ""
    font: Theme.body
    leftPadding: 14
    rightPadding: 14
    topPadding: 4
    bottomPadding: 4
    // As a click: run the command, and the menu closes on the item's triggered().
    Accessible.onPressAction: {
        if (!enabled) return
        if (action) action.trigger(item)
        triggered()
    }

    contentItem: Item {
        implicitWidth: title.implicitWidth + (keyText.text.length > 0 ? 32 + keyText.implicitWidth : 0)
        implicitHeight: Math.max(title.implicitHeight, keyText.implicitHeight)

        UiText {
            id: title
            Accessible.ignored: true
            objectName: "menuCommandTitle"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            font: item.font
            color: item.textColor
        }

        UiText {
            id: keyText
            Accessible.ignored: true
            objectName: "menuCommandShortcut"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            font: item.font
            color: item.enabled ? Theme.secondaryText : Theme.tertiaryText
        }
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 24
        radius: 4
        color: item.highlighted && item.enabled ? Theme.tint(Theme.accent, 0.85) : "transparent"
    }
}
