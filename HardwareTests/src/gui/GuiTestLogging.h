#pragma once

#include <QLoggingCategory>

// The categories of the engines that live beside their widgets, one per engine; the
// display tests' shared front end has its own.
Q_DECLARE_LOGGING_CATEGORY(lcBuiltInDisplay)
Q_DECLARE_LOGGING_CATEGORY(lcExternalDisplay)
Q_DECLARE_LOGGING_CATEGORY(lcDisplayFrontend)
Q_DECLARE_LOGGING_CATEGORY(lcWebcam)
Q_DECLARE_LOGGING_CATEGORY(lcMultiTouch)
Q_DECLARE_LOGGING_CATEGORY(lcKeyboardWidget)
