import QtQuick
import QtQuick.Controls

Page {
    padding: 0
    spacing: 0
    background: null
}
