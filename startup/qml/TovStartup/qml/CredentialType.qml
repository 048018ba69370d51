pragma Singleton
import QtQuick 2.15

// The kinds of credentials a failed task may ask for.
QtObject {
    readonly property int none: -1
    readonly property int drivers: 0
    readonly property int msc: 1
    readonly property int corvane: 2
}
