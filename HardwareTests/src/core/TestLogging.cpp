/*
 * Defines the logging categories declared in the header. Each macro creates a function that
 * returns its category, and Qt's filter rules match the quoted names, so test.*=false silences
 * them all.
 */
#include "HardwareTests/src/core/TestLogging.h"

Q_LOGGING_CATEGORY(lcProcessorStress, "test.processorstress")
Q_LOGGING_CATEGORY(lcMemoryStress, "test.memorystress")
Q_LOGGING_CATEGORY(lcEthernet, "test.ethernet")
Q_LOGGING_CATEGORY(lcBatteryHealth, "test.batteryhealth")
Q_LOGGING_CATEGORY(lcBatteryDischarge, "test.batterydischarge")
Q_LOGGING_CATEGORY(lcBluetoothScan, "test.bluetoothscan")
Q_LOGGING_CATEGORY(lcWifiPassive, "test.wifipassive")
Q_LOGGING_CATEGORY(lcWifi, "test.wifi")
Q_LOGGING_CATEGORY(lcFeatures, "test.features")
Q_LOGGING_CATEGORY(lcMicrophone, "test.microphone")
Q_LOGGING_CATEGORY(lcSpeaker, "test.speaker")
