#pragma once

#include <QString>

// The kinds of configuration-form items, as the manifest's "type" words name them.
enum class ConfigItemType : qint32 {
    None = 0,
    Text = 1,
    Bool = 2,
    Flag = 3,
    File = 4,
    Selection = 5,
    Multiselection = 6,
    Accordion = 7,
    Button = 8,
    Slider = 9,
    Group = 10,
};

// The type a word names, compared after lower-casing; None for any other word.
ConfigItemType parseConfigItemType(const QString& word);
