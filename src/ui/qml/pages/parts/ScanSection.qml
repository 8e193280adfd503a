import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// The folders every scan leaves out, kept in the preferences: "Leave Out…"
// adds one through the folder chooser, "Remove" scans it again next time.
Item {
    id: section
    objectName: "scanSection"

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            UiText {
                objectName: "scanSectionTitle"
                Layout.fillWidth: true
                text: "Scan"
                font: Theme.bold(Theme.largeTitle)
                color: Theme.text
                Accessible.role: Accessible.Heading
            }

            StandardButton {
                objectName: "leaveOutButton"
                Layout.alignment: Qt.AlignVCenter
                text: "Leave Out\u2026"
                Accessible.name: "Leave Out\u2026"
                tooltip: "Choose a folder that scans skip"
                onClicked: ScanFiles.chooseLeftOutFolder()
            }
        }

        UiText {
            objectName: "scanSectionDescription"
            Layout.fillWidth: true
            text: "Every scan skips the folders listed here and everything inside them, from the next scan on. Personal Mail, Messages, Photos, cloud files, Accounts and Keychains folders stay excluded whatever this list holds."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        InsetList {
            title: "Left out by you"
            objectName: "leftOutList"
            visible: AppModel.leftOutFolders.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: AppModel.leftOutFolders
            delegate: Item {
                id: folderRow

                required property string modelData

                objectName: "leftOutRow"
                // Return on the current row: its "Remove".
                function activate() { AppModel.removeLeftOut(folderRow.modelData) }
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: Math.max(32, folderText.implicitHeight + 12)
                height: implicitHeight

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 10

                    SymbolIcon {
                        Layout.alignment: Qt.AlignVCenter
                        name: "folder"
                        size: 16
                        color: Theme.secondaryText
                    }

                    SelectableText {
                        id: folderText
                        objectName: "leftOutPath"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 100
                        Layout.alignment: Qt.AlignVCenter
                        fullText: folderRow.modelData
                        maximumLines: 2
                        font: Theme.body
                        color: Theme.text
                    }

                    StandardButton {
                        objectName: "removeLeftOutButton"
                        focusPolicy: Qt.NoFocus
                        Layout.alignment: Qt.AlignVCenter
                        text: "Remove"
                        Accessible.name: "Remove " + folderRow.modelData
                        tooltip: "Scan this folder again from the next scan"
                        onClicked: AppModel.removeLeftOut(folderRow.modelData)
                    }
                }
            }
        }

        Item {
            visible: AppModel.leftOutFolders.length === 0
            Layout.fillWidth: true
            Layout.fillHeight: true

            UiText {
                objectName: "noLeftOut"
                anchors.left: parent.left
                anchors.top: parent.top
                text: "No folders are left out."
                font: Theme.body
                color: Theme.secondaryText
            }
        }
    }
}
