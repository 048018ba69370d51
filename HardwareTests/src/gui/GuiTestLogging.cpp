/*
 * Defines the logging categories, whose dotted names let one filter rule, such as test.display*,
 * cover several of them.
 */
#include "HardwareTests/src/gui/GuiTestLogging.h"

Q_LOGGING_CATEGORY(lcBuiltInDisplay, "test.display.builtin")
Q_LOGGING_CATEGORY(lcExternalDisplay, "test.display.external")
Q_LOGGING_CATEGORY(lcDisplayFrontend, "test.display")
Q_LOGGING_CATEGORY(lcWebcam, "test.webcam")
Q_LOGGING_CATEGORY(lcMultiTouch, "test.multitouch")
Q_LOGGING_CATEGORY(lcKeyboardWidget, "test.keyboard.widget")
