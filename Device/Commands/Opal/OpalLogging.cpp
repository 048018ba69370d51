#include "Device/Commands/Opal/OpalLogging.h"

Q_LOGGING_CATEGORY(lcOpal, "device.opal")
