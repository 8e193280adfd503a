import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Volmira

// A modal sheet shown while `shown` holds. Escape closes it; any close that
// the model did not ask for is reported as dismissed(), so the model can
// clear the property the sheet is bound to.
Popup {
    id: sheet
    property bool shown: false
    // The button Return presses: the content's `defaultButton`, when it has one.
    property Item defaultButton: contentItem && contentItem.defaultButton !== undefined ? contentItem.defaultButton : null // qmllint disable type
    // What assistive technology calls the sheet: the content's `title`, when it has one.
    property string accessibleTitle: contentItem && contentItem.title !== undefined ? contentItem.title : "" // qmllint disable type
    // What a screen reader reads when the sheet opens: the alert's message, or
    // else every text the sheet shows, in order (title aside, it is the name).
    property string accessibleDescription: ""
    property Item markedDefault: null
    signal dismissed()
    // Closed by any means: the window gives focus back to where the user was.
    signal finished()

    function gatherText(item, out) {
        if (!item || !item.visible) return
        if (item.spokenText !== undefined) { // qmllint disable type
            const text = item.spokenText // qmllint disable type
            if (text && text.length > 0) out.push(text)
            return
        }
        const children = item.children
        for (let i = 0; i < children.length; ++i) gatherText(children[i], out)
    }
    function shownText() {
        const parts = []
        gatherText(contentItem, parts)
        const said = parts.length > 0 && parts[0] === accessibleTitle ? parts.slice(1) : parts // qmllint disable type
        return said.map(part => /[.!?:…]$/.test(part) ? part : part + ".").join(" ")
    }

    // The popup's own item is the dialog assistive technology sees; a Popup
    // takes no Accessible properties itself.
    function describeForAccessibility() {
        const face = contentItem ? contentItem.parent : null
        if (face) {
            face.Accessible.name = accessibleTitle
            face.Accessible.description = accessibleDescription !== "" ? accessibleDescription : shownText()
        }
        if (markedDefault && markedDefault !== defaultButton) markedDefault.Accessible.defaultButton = false
        if (defaultButton) defaultButton.Accessible.defaultButton = true
        markedDefault = defaultButton
    }
    onAccessibleTitleChanged: describeForAccessibility()
    onAccessibleDescriptionChanged: describeForAccessibility()
    // The sharing check's figures can arrive after the sheet opened and change which button is the default:
    // the keyboard follows it unless the user has moved it elsewhere.
    onDefaultButtonChanged: {
        const follow = opened && focusDefaultOnOpen && markedDefault && markedDefault.activeFocus
        describeForAccessibility()
        if (follow && defaultButton && defaultButton.visible && defaultButton.enabled)
            defaultButton.forceActiveFocus(Qt.TabFocusReason)
    }
    onAboutToShow: describeForAccessibility()
    // Every opening starts at the default button (else the first control), with its focus ring,
    // unless the sheet puts the keyboard somewhere itself.
    property bool focusDefaultOnOpen: true
    onOpened: {
        describeForAccessibility()
        if (!focusDefaultOnOpen) return
        if (defaultButton && defaultButton.visible && defaultButton.enabled)
            defaultButton.forceActiveFocus(Qt.TabFocusReason)
        else if (contentItem)
            contentItem.forceActiveFocus(Qt.TabFocusReason)
    }

    function pressDefault() {
        if (defaultButton && defaultButton.visible && defaultButton.enabled) defaultButton.clicked() // qmllint disable type
    }

    onShownChanged: shown ? open() : close()
    Component.onCompleted: { describeForAccessibility(); if (shown) open() }
    onClosed: {
        if (shown) dismissed()
        finished()
    }

    parent: T.Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round(Math.max(0, (parent.height - height) / 3))
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    background: Rectangle {
        // Return and Enter press the default button; a modal sheet keeps them from the window.
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: sheet.opened
            onActivated: sheet.pressDefault()
        }
        // Texts that change while the sheet is open change its height.
        Connections {
            target: sheet.contentItem
            function onImplicitHeightChanged() { if (sheet.opened) sheet.describeForAccessibility() }
        }
        radius: 10
        color: Theme.sheetBackground
        border.width: 1
        border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.18)
        // A soft drop shadow: rings of falling opacity around the sheet.
        Repeater {
            model: 8
            Rectangle {
                required property int index
                z: -1
                anchors.fill: parent
                anchors.margins: -(index + 1)
                anchors.topMargin: -(index + 1) + 4
                anchors.bottomMargin: -(index + 1) - 6
                radius: 10 + index + 1
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, (Theme.dark ? 0.16 : 0.06) * (1 - index / 8))
            }
        }
    }
    T.Overlay.modal: Rectangle { color: Theme.scrim }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 }
    }
}
