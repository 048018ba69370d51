#include "builder/image/DismInitializer.h"

#include "builder/image/DismErrorText.h"
#include "builder/services/FileUtilities.h"

#include "winapi/dism/DismApi.h"

#include <QDebug>

#include <string>

DismInitializer::DismInitializer(const QString& logFilePath)
{
    const std::wstring path = toLongPath(logFilePath).toStdWString();
    const HRESULT result
        = DismInitialize(DismLogErrorsWarningsInfo, logFilePath.isEmpty() ? nullptr : path.c_str(), nullptr);
    if (result < 0) {
        qDebug() << "DismInitialize failed:" << dismErrorText(result);
        return;
    }
    m_initialized = true;
    qDebug() << "DISM initialized";
}

DismInitializer::~DismInitializer()
{
    if (!m_initialized)
        return;
    const HRESULT result = DismShutdown();
    if (result < 0)
        qDebug() << "DismShutdown failed:" << dismErrorText(result);
    else
        qDebug() << "DISM shut down";
}
