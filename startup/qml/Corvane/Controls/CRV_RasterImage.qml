import QtQuick

Image {
    asynchronous: false
    antialiasing: true
    fillMode: Image.PreserveAspectFit
}
