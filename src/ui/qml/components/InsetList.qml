import QtQuick
import QtQuick.Controls.Basic
import Volmira

// A virtualised list on a rounded card, like the inset list style.
Rectangle {
    id: card
    property alias model: list.model
    property alias delegate: list.delegate
    property alias list: list
    property alias currentIndex: list.currentIndex
    // What a screen reader calls the list.
    property string title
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
