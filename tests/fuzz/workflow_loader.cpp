// libFuzzer entry of the workflow loader: the input is a sub-workflow's file, found in
// the folder of the workflow path and parsed as the sub-workflow item loads it.
#include "Workflow/MainWorkflow.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    {
        QFile file(folder.filePath(QStringLiteral("fuzzed.m3tson")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    Options::Global().SetString(Common::OptionNames::ZkpWorkflowPath,
                                folder.filePath(QStringLiteral("root.m3tson")).toStdString());
    Workflows::MainWorkflow root(nullptr);
    root.BuildFromText(R"({"name":"fuzz root","startItem":"Booted","objects":[)"
                       R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
                       R"({"item_id":1,"itemType":"Subworkflow","workflowName":"fuzzed","itemAtOk":-1}]})",
                       QStringLiteral("fuzz root"));
    if (root.IsParsed())
        root.Clone(nullptr);
    return 0;
}
