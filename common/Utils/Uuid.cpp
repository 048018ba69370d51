#include "common/Utils/Uuid.h"

#include "common/Utils/String.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

namespace Common::Utils::Uuid {

namespace {

bool IsUuid(const QString& text)
{
    const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    return uuid.match(text).hasMatch();
}

// Linux keeps the identifier as 32 bare hex digits; the UUID form is built from them
// so that the machine keeps one identifier across calls.
QString AsMachineUuid(const QByteArray& raw)
{
    const QString text = QString::fromLatin1(raw).trimmed().toUpper();
    if (IsUuid(text))
        return text;
    const QString formatted = Common::Utils::String::FormatAsUuid(text);
    if (text.size() == 32 && IsUuid(formatted))
        return formatted;
    return {};
}

} // namespace

std::string Create()
{
    return CreateUpper().toStdString();
}

QString CreateUpper()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString GetMachineUuid()
{
    QString id = AsMachineUuid(QSysInfo::machineUniqueId());
    if (id.isEmpty()) {
        QFile dmi(QStringLiteral("/sys/class/dmi/id/product_uuid"));
        if (dmi.open(QIODevice::ReadOnly))
            id = AsMachineUuid(dmi.readAll());
    }
    return id.isEmpty() ? CreateUpper() : id;
}

} // namespace Common::Utils::Uuid
