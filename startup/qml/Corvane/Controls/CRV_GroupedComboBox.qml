import QtQuick
import QtQuick.Controls

// For models with a text role and a list that may take the window's whole height.
CRV_ComboBox {
    textRole: "text"
    popupMaximumHeight: Overlay.overlay ? Overlay.overlay.height - popup.topMargin - popup.bottomMargin : 2147483647
}
