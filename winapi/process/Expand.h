#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

namespace winapi {

// The stand-in's "expand" for cabinets: "expand <cabinet> -F:<files> <folder>" runs
// cabextract into the folder. A cabinet of which one stored name would land outside the
// folder (a ".." part, a root, a drive) is refused whole, before anything is written.
class Expand {
public:
    struct Run {
        QString program;
        QStringList arguments;
    };

    // The cabextract run for expand's arguments; none, with the reason in error, when they
    // take another form, the cabinet cannot be read as one, or a name would leave the folder.
    static std::optional<Run> Translate(const QStringList& arguments, QString& error);

    // The stored names of a cabinet's files (MS-CAB CFHEADER and CFFILE entries); none
    // when the data is no cabinet or ends inside its file list.
    static std::optional<QStringList> FileNames(QIODevice& cabinet);

    // Whether a stored name, with "\" or "/" between its parts, stays below its folder.
    static bool StaysInside(const QString& name);
};

} // namespace winapi
