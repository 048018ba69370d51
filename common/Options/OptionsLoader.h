#pragma once

#include "common/Options.h"

#include <string>
#include <vector>

// Fills an option set from the command line and the options file, applies the start-up
// defaults, clamps and operating-mode rules, and writes the set back as an options file.
class OptionsLoader {
public:
    using ParsedValues = Options::Store;

    static constexpr const char* ConfigFileName = "qjv-options.cfg";
    static constexpr const char* LegacyConfigFileName = "qx-options.cfg";

    // Command line, then the options file, then the start-up rules; no result, every
    // failure is logged and kept in the last error text or the rejected-option list.
    static void LoadAll(Options& options, int argc, const char* const* argv);
    // What the command line holds that the program cannot take, one text per token: an
    // unknown option, an option without its value, a value of the wrong form. Values are
    // never quoted (a mistyped secret stays unseen). Empty when every token is taken.
    static std::vector<std::string> CommandLineFaults(int argc, const char* const* argv);
    // The arguments from index 1 on, as tokens for Parse.
    static bool ParseCommandLine(Options& options, int argc, const char* const* argv, bool overwrite);
    // A bad token or value loses only itself; false when anything of the tokens failed
    // (a rejected token, validation, a secret that does not decrypt).
    static bool Parse(Options& options, const std::vector<std::string>& tokens, bool overwrite);
    static void MergeParsedValues(Options& options, const ParsedValues& parsed, bool overwrite);
    // True also when no file exists at the path; then nothing changes. The file is the
    // operator's choice: a link is followed, but only a regular file is read.
    static bool ParseConfigFile(Options& options, const std::string& path, bool overwrite);
    // Each options file the search of this process's LoadAll passed over, with why: in a
    // folder that is not this user's own or that others may write, or not this user's own
    // regular file (a link, a FIFO, another user's file).
    static std::vector<std::string> SkippedConfigFiles();
    // Why the file named with config-path at this process's LoadAll was not read (it is
    // missing, or cannot be read), as the last error text holds it; empty when it was
    // read or none was named.
    static std::string NamedConfigFileFault();
    // The tokens of an options file's text, one per line that is not empty or a comment.
    static std::vector<std::string> ConfigFileTokens(const std::string& text);

    // Atomic: an interrupted save leaves the previous file whole. False when the file
    // could not be written; the option set is unchanged either way.
    static bool SaveToDirectory(const Options& options, const std::string& folder);
    static bool SaveNextToConfigFile(const Options& options);
    // The file bytes SaveToDirectory writes.
    static std::string ConfigFileText(const Options& options);

    static void NormalizeUncPathOption(Options& options, const std::string& name);

private:
    // ownFolderOnly: as a file found by the search is read (OwnFile's rule for a file that
    // decides what the program does); otherwise as ParseConfigFile reads. unread, when given,
    // gets the last error's text when the file cannot be opened.
    static bool ReadConfigFile(Options& options, const std::string& path, bool overwrite, bool ownFolderOnly,
                               std::string* unread);
};
