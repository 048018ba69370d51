#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the session messages tell the console about the workflow, copied from the running
// workflow by its owner, so the messages need nothing of the workflow engine.
struct WorkflowSnapshot {
    struct Item {
        std::int32_t ItemId = 0;
        std::string Type;
    };

    // Parsed without error, with items and a start item.
    bool Valid = false;
    QString Name;
    std::uint32_t Id = 0;
    // 0 idle, 1 pending start, 2 running, 3 succeeded, 4 failed.
    std::int32_t State = 0;
    // Kept in UTC.
    QDateTime StartTime;
    bool Error = false;
    QString ErrorMessage;
    QString ErrorItem;
    bool NotFound = false;
    // The items of each entity, by ascending entity id, in their stored order.
    std::map<int, std::vector<Item>> ItemsByEntity;
};
