import QtQuick
import QtQuick.Controls.Basic
import Volmira

// A virtualised list on a rounded card, like the inset list style. One Tab
// stop: arrows, Home, End, Page Up and Page Down move the current row; Return
// (or Right) calls the row's activate(), Space its toggle(), Delete its
// remove(), for rows that have them. A list of entries sets `entryAt` and
// ticks by keyboard as every entry list does (ListTicking).
Rectangle {
    id: card
    property alias model: list.model
    property alias delegate: list.delegate
    property alias list: list
    property alias currentIndex: list.currentIndex
    // What a screen reader calls the list.
    property string title
    // The entry of a row (undefined for a row that is none), for keyboard ticking.
    property var entryAt: null
    readonly property alias ticking: ticking
    ListTicking {
        id: ticking
        list: list
        pageRows: list.pageRows
        entryAt: index => card.entryAt ? card.entryAt(index) : undefined
    }
    radius: 10
    color: Theme.controlBackground
    border.width: Theme.dark ? 0 : 1
    border.color: Theme.gridLine
    clip: true
    ListView {
        id: list
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds
        flickDeceleration: 4000
        maximumFlickVelocity: 6000
        reuseItems: true
        cacheBuffer: 400
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        currentIndex: -1
        activeFocusOnTab: true
        highlightFollowsCurrentItem: true
        highlight: Rectangle {
            visible: list.activeFocus
            color: "transparent"
            radius: 6
            border.width: 2
            border.color: Theme.focusRing
            z: 2
        }
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
        function call(name) {
            const item = currentIndex >= 0 ? itemAtIndex(currentIndex) : null
            if (!item || typeof item[name] !== "function") return false
            item[name]()
            return true
        }
        readonly property int pageRows: Math.max(1, Math.floor(height / 44))
        Keys.onPressed: event => {
            if (card.entryAt && ticking.handle(event)) {
                event.accepted = true
                return
            }
            if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier) return
            let handled = true
            switch (event.key) {
            case Qt.Key_Home: currentIndex = 0; break
            case Qt.Key_End: currentIndex = count - 1; break
            case Qt.Key_PageUp: currentIndex = Math.max(0, currentIndex - pageRows); break
            case Qt.Key_PageDown: currentIndex = Math.min(count - 1, currentIndex + pageRows); break
            case Qt.Key_Return:
            case Qt.Key_Enter:
            case Qt.Key_Right: handled = call("activate"); break
            case Qt.Key_Space: handled = call("toggle"); break
            case Qt.Key_Delete:
            case Qt.Key_Backspace: handled = call("remove"); break
            default: handled = false
            }
            if (handled) {
                positionViewAtIndex(currentIndex, ListView.Contain)
                event.accepted = true
            }
        }
        Accessible.role: Accessible.List
        Accessible.name: card.title
        // The delegates that exist are only those in view: say how many rows there are.
        Accessible.description: Theme.rowCountText(count)
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
            minimumSize: 0.05
            contentItem: ScrollKnob {}
        }
    }
    FocusRing { control: list; inset: 0; cornerRadius: 10 }
}
