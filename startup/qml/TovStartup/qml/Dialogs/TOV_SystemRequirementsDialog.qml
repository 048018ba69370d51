import QtQuick 2.15
import QtQuick.Controls 2.15
import Corvane.Controls 1.0
import Corvane.Style 1.0

// Why the digital product key cannot go on this machine, and whether to go on anyway.
CRV_Dialog {
    id: dialog

    property string windowsVersion: ""
    property var missingFeatures: []
    property bool allowContinue: true

    width: 500
    height: Math.max(300, contentColumn.implicitHeight + 150)
    title: qsTr("System Requirements Error")
    modal: true
    closePolicy: Popup.NoAutoClose
    standardButtons: allowContinue ? Dialog.Yes | Dialog.No : Dialog.Ok

    Column {
        id: contentColumn
        anchors.fill: parent
        anchors.margins: Theme.spacingL
        spacing: Theme.spacingL

        CRV_Label {
            objectName: "contentLabel"
            width: parent.width
            font.pixelSize: Theme.fontSizeM
            wrapMode: Text.WordWrap
            text: qsTr("This system does not meet Windows %1 requirements and cannot proceed with Digital Product Key installation.").arg(dialog.windowsVersion)
        }

        CRV_Label {
            objectName: "featuresLabel"
            width: parent.width
            font.pixelSize: Theme.fontSizeM
            font.bold: true
            wrapMode: Text.WordWrap
            visible: dialog.missingFeatures.length > 0
            text: qsTr("Missing required features: %1").arg(dialog.missingFeatures.join(", "))
        }

        CRV_Label {
            objectName: "actionLabel"
            width: parent.width
            font.pixelSize: Theme.fontSizeM
            wrapMode: Text.WordWrap
            text: dialog.allowContinue
                  ? qsTr("Would you like to continue anyway? Some Windows features may not work properly.")
                  : qsTr("Please enable the missing feature(s) in your system's BIOS/UEFI settings and then restart the machine.")
        }
    }
}
