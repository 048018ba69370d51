#include "Device/Standards/ErasureStandard.h"

#include "common/Trust/OwnFile.h"
#include "common/Utils/String.h"

#include "winapi/machine/PathMap.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <mutex>
#include <optional>

namespace Common {

namespace {

namespace Str = Utils::String;

Q_LOGGING_CATEGORY(lcCustomStandards, "device.standards")

// The conversion takes at most 254 digits once the prefix is gone and a leading 0 added.
constexpr qsizetype MaxPatternDigits = 254;
// A standard is a few lines of passes; far more is no standard.
constexpr qint64 MaxCustomFileBytes = 1024 * 1024;

// The file's text as the operator named it; empty, with the file and why logged, when it
// cannot be used.
std::string ReadCustomFile(const std::string& path)
{
    const QString named = QString::fromStdString(path);
    QString why;
    QByteArray content;
    const int fd = Trust::OwnFile::OpenNamedForRead(winapi::PathMap::NativePath(named), &why);
    if (fd < 0 || !Trust::OwnFile::ReadSteeringFile(fd, MaxCustomFileBytes, content, &why)) {
        qCWarning(lcCustomStandards).noquote() << "The custom erasure standard file" << named << "is refused:" << why;
        return {};
    }
    return content.toStdString();
}

struct CustomRegistry {
    // Guards the map and the counter: the start-up path and the workflow item create
    // custom standards while the front ends list them.
    std::mutex mutex;
    std::map<QString, ErasureStandard> standards;
    // The passes a standard read from a workflow was made of, by key.
    std::map<QString, QString> passTexts;
    unsigned counter = 1;
};

CustomRegistry& Registry()
{
    static CustomRegistry registry;
    return registry;
}

unsigned NumberOfKey(const QString& key)
{
    return key.mid(7).toUInt();
}

// passText, when given, lets a second parse of the same standard (same name, same
// passes) reuse the first one's registration instead of filing a copy each time.
ErasureStandard Register(const QString& name, std::vector<ErasureStepPtr> steps, const QString& passText = {})
{
    CustomRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    if (!passText.isEmpty()) {
        for (const auto& [key, text] : registry.passTexts) {
            const auto standard = registry.standards.find(key);
            if (text == passText && standard != registry.standards.end() && standard->second.GetName() == name)
                return standard->second;
        }
    }
    const QString key = QStringLiteral("custom_%1").arg(registry.counter++);
    ErasureStandard standard(ErasureStandard::IdFromKey(key.toStdString()), name, key, std::move(steps));
    registry.standards.emplace(key, standard);
    if (!passText.isEmpty())
        registry.passTexts.emplace(key, passText);
    return standard;
}

QString DigitsOf(const QString& text)
{
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))
        return text.mid(2);
    return text;
}

// The bytes of a hexadecimal pattern, or nothing when the text is not one or too long.
std::optional<std::vector<std::uint8_t>> PatternBytes(const QString& text)
{
    if (Str::IsNotHexNumber(text))
        return std::nullopt;
    const QString digits = DigitsOf(text);
    if (digits.size() + (digits.size() % 2) > MaxPatternDigits)
        return std::nullopt;
    return Str::HexToBytes(text);
}

// "random" or a hexadecimal pattern, as the step it stands for.
ErasureStepPtr OverwriteStep(const std::string& word)
{
    if (Str::EqualsIgnoreCase(word, "random"))
        return MakeRandomStep();
    if (const auto bytes = PatternBytes(QString::fromStdString(word)))
        return MakeValueStepFromBytes(*bytes, false);
    return nullptr;
}

} // namespace

std::map<QString, ErasureStandard> CustomErasureStandards()
{
    CustomRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    return registry.standards;
}

ErasureStandard ErasureStandard::FindCustomByName(const QString& name)
{
    // The newest of that name: a workflow edited and parsed again erases with its new
    // passes, never with an older version's.
    const ErasureStandard* newest = nullptr;
    unsigned newestNumber = 0;
    const auto standards = CustomErasureStandards();
    for (const auto& [key, standard] : standards) {
        if (standard.GetName() == name && (!newest || NumberOfKey(key) > newestNumber)) {
            newest = &standard;
            newestNumber = NumberOfKey(key);
        }
    }
    return newest ? *newest : ErasureStandard();
}

ErasureStandard ErasureStandard::FindCustomByKey(const std::string& key)
{
    const auto standards = CustomErasureStandards();
    if (key == "custom") {
        // The first one made: the one read from the custom-path file at start-up.
        const ErasureStandard* first = nullptr;
        unsigned firstNumber = 0;
        for (const auto& [customKey, standard] : standards) {
            const unsigned number = NumberOfKey(customKey);
            if (!first || number < firstNumber) {
                first = &standard;
                firstNumber = number;
            }
        }
        return first ? *first : ErasureStandard();
    }
    const auto it = standards.find(QString::fromStdString(key));
    return it == standards.end() ? ErasureStandard() : it->second;
}

ErasureStandard ErasureStandard::LoadCustomFromFile(const std::string& path)
{
    const std::string content = ReadCustomFile(path);
    QString name;
    std::vector<ErasureStepPtr> steps;
    bool reading = true;
    for (const std::string& rawLine : Str::SplitOnChar(content, '\n')) {
        if (!reading)
            break;
        const std::vector<std::string> words = Str::SplitOnChar(Str::Trim(rawLine, "\r"), ' ');
        if (words.empty())
            continue;
        const std::string& keyword = words[0];
        if (Str::EqualsIgnoreCase(keyword, "overwrite")) {
            if (words.size() < 2) {
                reading = false;
            } else if (Str::EqualsIgnoreCase(words[1], "and")) {
                const bool verify = words.size() > 2 && Str::EqualsIgnoreCase(words[2], "verify");
                const bool quick = words.size() > 2 && Str::EqualsIgnoreCase(words[2], "quick");
                ErasureStepPtr overwrite = (verify || quick) && words.size() > 3 ? OverwriteStep(words[3]) : nullptr;
                if (!overwrite) {
                    reading = false;
                } else {
                    steps.push_back(std::move(overwrite));
                    steps.push_back(MakeVerifyStep(verify ? 100 : 1));
                }
            } else if (ErasureStepPtr overwrite = OverwriteStep(words[1])) {
                steps.push_back(std::move(overwrite));
            } else {
                reading = false;
            }
        } else if (Str::EqualsIgnoreCase(keyword, "name")) {
            const std::vector<std::string> rest(words.begin() + 1, words.end());
            name = QString::fromStdString(Str::Join(rest, " "));
        } else if (!Str::EqualsIgnoreCase(keyword, "shortname") && !Str::EqualsIgnoreCase(keyword, "forensic")) {
            reading = false;
        }
    }
    if (steps.empty())
        return {};
    return Register(name.isEmpty() ? QStringLiteral("Custom overwrite") : name, std::move(steps));
}

ErasureStandard ErasureStandard::ParseCustomPasses(const QString& name, const rapidjson::Value& passes, QString& error)
{
    if (!passes.IsArray() || passes.Empty())
        return {};
    const auto member = [](const rapidjson::Value& pass, const char* key) {
        if (!pass.IsObject())
            return QString();
        const auto it = pass.FindMember(key);
        if (it == pass.MemberEnd() || !it->value.IsString())
            return QString();
        return QString::fromUtf8(it->value.GetString(), static_cast<qsizetype>(it->value.GetStringLength()));
    };
    std::vector<ErasureStepPtr> steps;
    QStringList passTexts;
    for (const rapidjson::Value& pass : passes.GetArray()) {
        const QString type = member(pass, "patternType");
        const QString pattern = member(pass, "pattern");
        if (type.compare(QLatin1String("static"), Qt::CaseInsensitive) == 0) {
            // The value must fit 32 bits; leading zero digits still give leading zero bytes.
            auto bytes = PatternBytes(pattern);
            QString significant = DigitsOf(pattern);
            while (significant.startsWith(QLatin1Char('0')))
                significant.remove(0, 1);
            if (!bytes || significant.size() > 8) {
                error = QCoreApplication::translate("ErasureStandard", "Encountered invalid byte pattern '%1'")
                            .arg(pattern);
                return {};
            }
            steps.push_back(MakeValueStepFromBytes(*bytes, false));
            passTexts.append(QStringLiteral("static:")
                             + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                                              static_cast<qsizetype>(bytes->size()))
                                                       .toHex()));
        } else if (type.compare(QLatin1String("aperiodic_random"), Qt::CaseInsensitive) == 0) {
            steps.push_back(MakeRandomStep());
            passTexts.append(QStringLiteral("random"));
        } else {
            error = QCoreApplication::translate("ErasureStandard", "Encountered an invalid erasure pass!");
            return {};
        }
    }
    return Register(name, std::move(steps), passTexts.join(QLatin1Char(';')));
}

} // namespace Common
