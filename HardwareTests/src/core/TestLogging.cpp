#include "HardwareTests/src/core/TestLogging.h"

Q_LOGGING_CATEGORY(lcProcessorStress, "test.processorstress")
Q_LOGGING_CATEGORY(lcMemoryStress, "test.memorystress")
Q_LOGGING_CATEGORY(lcEthernet, "test.ethernet")
Q_LOGGING_CATEGORY(lcFeatures, "test.features")
Q_LOGGING_CATEGORY(lcMicrophone, "test.microphone")
Q_LOGGING_CATEGORY(lcSpeaker, "test.speaker")
