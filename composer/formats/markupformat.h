#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class MarkupWriter;

// The markups Convert & Copy can write. The original tags stay the default.
enum class MarkupFormat { Original, BBCode, Markdown, Html };

namespace MarkupFormats {

// In the order the Format menu and --help list them.
const QList<MarkupFormat> &all();

// The value in the settings file and on the command line: "original",
// "bbcode", "markdown", "html".
QString name(MarkupFormat format);

// The Format menu's item: "Original tags", "BBCode", "Markdown", "HTML".
QString caption(MarkupFormat format);

// The format a name stands for; nothing for an unknown name.
std::optional<MarkupFormat> fromName(const QString &name);

// A fresh writer for one conversion. `colourDigits` are the title colour's six
// hex digits, red green blue.
std::unique_ptr<MarkupWriter> writer(MarkupFormat format, const QString &colourDigits);

} // namespace MarkupFormats
