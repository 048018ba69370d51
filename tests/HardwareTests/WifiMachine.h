#pragma once

#include "support/NetshTool.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A machine with one Wi-Fi radio ("Wi-Fi", known to the adapter list and to the WLAN
// service under one description), the networks in range as (SSID, quality 0-100), and
// the machine's netsh.
class WifiMachine {
public:
    static constexpr const char* Radio = "Wi-Fi";

    WifiMachine() { NetshTool::Install(machine); }

    // The radio's address in the adapter list; pings go out from it.
    bool setAddress(const QString& address) const
    {
        const QJsonObject adapter {
            { "adapterName", "{0A1B2C3D-0000-1111-2222-333344445555}" },
            { "friendlyName", Radio },
            { "description", "Test Radio" },
            { "type", "wifi" },
            { "operStatus", "up" },
            { "addresses", QJsonArray { QJsonObject { { "address", address }, { "mask", "255.0.0.0" } } } }
        };
        return machine.WriteFile("adapters.json",
                                 QJsonDocument(QJsonObject { { "adapters", QJsonArray { adapter } } }).toJson());
    }

    // connection: the SSID the radio is joined to, empty for none. Every network is open
    // but "Bench Lab 2", which takes the key "bench secret".
    bool setWlan(const QList<QPair<QString, int>>& networks, const QString& connection = {}) const
    {
        QJsonArray list;
        for (const auto& [ssid, quality] : networks) {
            QJsonObject network { { "ssid", ssid }, { "signal", quality }, { "auth", 1 }, { "cipher", 0 } };
            if (ssid == QLatin1String("Bench Lab 2"))
                network = QJsonObject {
                    { "ssid", ssid }, { "signal", quality }, { "auth", 7 }, { "cipher", 4 }, { "key", "bench secret" }
                };
            list.append(network);
        }
        const QJsonObject radio { { "guid", "{0A1B2C3D-0000-1111-2222-333344445555}" },
                                  { "name", Radio },
                                  { "description", "Test Radio" },
                                  { "connection", connection } };
        return machine.WriteFile("wlan.json",
                                 QJsonDocument(QJsonObject { { "interfaces", QJsonArray { radio } },
                                                             { "networks", list },
                                                             { "profiles", QJsonArray {} } })
                                     .toJson());
    }

    QString connection() const
    {
        const QJsonObject state = QJsonDocument::fromJson(machine.ReadFile("wlan.json")).object();
        return state.value("interfaces").toArray().at(0).toObject().value("connection").toString();
    }

    TestMachine machine;
};
