import QtQuick
import QtQuick.Controls

Label {
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
}
