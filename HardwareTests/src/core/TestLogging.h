#pragma once

#include <QLoggingCategory>

// One category per engine, shared by the engine and its workers.
Q_DECLARE_LOGGING_CATEGORY(lcProcessorStress)
Q_DECLARE_LOGGING_CATEGORY(lcMemoryStress)
Q_DECLARE_LOGGING_CATEGORY(lcEthernet)
Q_DECLARE_LOGGING_CATEGORY(lcBatteryHealth)
Q_DECLARE_LOGGING_CATEGORY(lcBatteryDischarge)
Q_DECLARE_LOGGING_CATEGORY(lcBluetoothScan)
Q_DECLARE_LOGGING_CATEGORY(lcWifiPassive)
Q_DECLARE_LOGGING_CATEGORY(lcWifi)
Q_DECLARE_LOGGING_CATEGORY(lcFeatures)
Q_DECLARE_LOGGING_CATEGORY(lcMicrophone)
Q_DECLARE_LOGGING_CATEGORY(lcSpeaker)
