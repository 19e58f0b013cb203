#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The composer's settings and their file QV.ini: six CR LF lines, read by key
// in any order. Knows nothing about windows; the composer mirrors the option
// flags in its menu check marks.
class Preferences
{
public:
    static constexpr double DefaultTitleColour = 16724736; // 0x00FF3300, #0033FF
    static inline const QString FileName = QStringLiteral("QV.ini");

    enum class Key { None, ToCol, MyCol, Collapse, Clear, Autosave };

    // Title colour: unset until a toCol line is read; held as read.
    std::optional<double> toCol;
    // Text colour, 0x00BBGGRR.
    qint32 myCol = 0;
    bool collapse = false;
    bool clear = false;
    bool autosave = false;

    // The title colour as a 32-bit colour value (unset = 0).
    quint32 titleColourValue() const;
    // The title colour as the converter compares it (unset = 0).
    double titleColour() const { return toCol.value_or(0); }

    // Applies the lines of a settings file. An option line reading "true"
    // switches its option over. `onLine` hears of every line acted on, after
    // the values changed.
    void apply(const QStringList &lines, const std::function<void(Key)> &onLine = {});
    // The six lines "Save prefs" writes.
    QStringList lines() const;
    static QStringList defaultLines();

    // The file: `ensureFile` creates it with the default lines when there is no
    // such ordinary file. Errors come back as the system's reason.
    static bool ensureFile(const QString &path, QString *error);
    bool save(const QString &path, QString *error) const;

    // A line split at its first "="; the key lower-cased but not trimmed.
    struct Line {
        Key key = Key::None;
        QString value;
    };
    static Line parseLine(const QString &line);

    // The number at the start of `value`: blanks anywhere ignored, &H hex and
    // &O octal, else sign, digits, decimals and exponent up to the first
    // character that cannot continue; nothing numeric (or no finite number) is 0.
    static double readNumber(const QString &value);
    // A colour: the number rounded half to even; outside 32-bit signed is 0.
    static qint32 readColour(const QString &value);
    // An option value switches when it is "true", blanks around it and case aside.
    static bool isTrue(const QString &value);
    // Decimal text that reads back to the same value: digits alone when whole.
    static QString formatNumber(double value);
    // A double as a colour value: rounded half to even, outside 32 bits is 0.
    static quint32 colourValue(double value);

    static bool SwitchBol(bool value) { return !value; }
};
