import QtQuick
import Volmira

// A risk level as a coloured capsule: "Low risk" green, "Review" orange, "Protected" red.
Rectangle {
    id: badge
    property var risk: ({})
    readonly property color tone: Theme.named(risk && risk.color ? risk.color : "gray")
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: Theme.tint(tone, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: risk && risk.title ? risk.title : ""
    readonly property string spokenText: visible ? Accessible.name : ""
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        SymbolIcon {
            name: "circle.fill"
            size: 7
            color: badge.tone
            anchors.verticalCenter: parent.verticalCenter
        }
        UiText {
            Accessible.ignored: true
            text: badge.risk && badge.risk.title ? badge.risk.title : ""
            font: Theme.weighted(10, Font.Medium)
            color: badge.tone
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
