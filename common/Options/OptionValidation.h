#pragma once

#include <QString>

#include <string>
#include <vector>

class Options;

// Brings an option set up to date after a parse (deprecated names, old value forms,
// user fields) and checks it, and the texts under which the front ends show what
// loading did not accept.
class OptionValidation {
public:
    // Every check runs; the migrations stay done either way. Throws std::runtime_error
    // whose message is all failure messages joined by line feeds.
    static void ValidateOptions(Options& options);

    // The graphical front end's title of the misconfiguration dialog.
    static QString MisconfigurationTitle();
    // The text-mode message box: the title, an empty line and the messages.
    static QString TextModeMisconfigurationMessage(const QString& messages);
    // The graphical front end's notification caption for the rejected options.
    static QString DiscardedOptionsCaption();
    // The text-mode notice: its caption, an empty line and the joined list.
    static QString TextModeDiscardedOptionsMessage(const QString& joinedList);
    // The rejected-option list as the Controller hands it on.
    static std::string JoinRejectedOptions(const std::vector<std::string>& rejected);
};
