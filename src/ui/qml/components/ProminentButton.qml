import QtQuick
import Volmira

// The filled accent button of a primary action.
StandardButton {
    prominent: true
    font: Theme.body
    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
}
