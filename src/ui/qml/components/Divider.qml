import QtQuick
import Volmira

// A one-point separator line, horizontal unless `vertical`.
Rectangle {
    property bool vertical: false
    implicitWidth: vertical ? 1 : 10
    implicitHeight: vertical ? 10 : 1
    color: Theme.separator
}
