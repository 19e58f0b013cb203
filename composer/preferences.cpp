/*
 * Reads and writes the composer's settings as key=value lines. apply() splits each line with
 * parseLine, converts its value with readNumber, readColour or isTrue, and sets or switches the
 * matching field. lines() writes the fields back out, using formatNumber for the title colour.
 * readNumber accepts an &H or &O radix prefix, or a decimal with an exponent marked E or D,
 * ignores blanks, and gives 0 for anything it cannot read. ensureFile writes the default lines
 * only when PathExists reports no file.
 */
#include "preferences.h"

#include "appfolder.h"
#include "textfile.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// Compared with the lower-cased key, so "ToCol=" and "TOCOL=" both match.
const QLatin1String KeyToCol("tocol");
const QLatin1String KeyMyCol("mycol");
const QLatin1String KeyCollapse("collapse");
const QLatin1String KeyClear("clear");
const QLatin1String KeyAutosave("autosave");

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool isBlank(QChar c)
{
    // Only space, tab and line feed; a carriage return stays in the text and so ends a number.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool fitsInt32(double value)
{
    // NaN fails both comparisons and so never fits.
    return value >= double(std::numeric_limits<qint32>::min())
           && value <= double(std::numeric_limits<qint32>::max());
}

// Digits of base 16 or 8 after "&H" / "&O", as far as they go.
double readRadix(const QString &s, qsizetype from, int base)
{
    double result = 0;
    for (qsizetype i = from; i < s.size(); ++i) {
        // A non-ASCII digit, or a letter past F, becomes `base` and ends the loop; in base 8, the
        // digits 8 and 9 and every letter end it too, so "&H1G" reads as 1.
        const int digit = QChar::isDigit(s.at(i).unicode()) && s.at(i).unicode() < 128
                              ? s.at(i).unicode() - '0'
                              : (s.at(i).toUpper().unicode() >= 'A' && s.at(i).toUpper().unicode() <= 'F'
                                     ? s.at(i).toUpper().unicode() - 'A' + 10
                                     : base);
        if (digit >= base)
            break;
        // Held as a double, so a long run of digits grows without wrapping; "&HFF" gives 255.
        result = result * base + digit;
    }
    return result;
}

} // namespace

double Preferences::readNumber(const QString &value)
{
    QString s;
    s.reserve(value.size());
    for (QChar c : value)
        if (!isBlank(c))
            s += c;

    // An & followed by any other letter, as in "&B1", reads as 0; a lone "&" falls through to the
    // decimal path and also gives 0.
    if (s.size() >= 2 && s.at(0) == QLatin1Char('&')) {
        const QChar radix = s.at(1).toUpper();
        if (radix == QLatin1Char('H'))
            return readRadix(s, 2, 16);
        if (radix == QLatin1Char('O'))
            return readRadix(s, 2, 8);
        return 0;
    }

    // The longest prefix of the form [sign] digits [. digits] [E|D [sign] digits],
    // handed to the C-locale reader so that the value is correctly rounded.
    QString number;
    qsizetype i = 0;
    auto digitAt = [&](qsizetype k) { return k < s.size() && s.at(k).isDigit() && s.at(k).unicode() < 128; };
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        number += s.at(i++);
    qsizetype mantissaDigits = 0;
    while (digitAt(i)) {
        number += s.at(i++);
        ++mantissaDigits;
    }
    // Digits on either side of the point count, so ".5" is 0.5 and "5." is 5, while "." alone is
    // 0.
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        number += s.at(i++);
        while (digitAt(i)) {
            number += s.at(i++);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return 0;
    // D is a second exponent letter and is turned into e for the C reader, so "1.5D3" gives 1500;
    // an E with no digits after it, as in "2E", is dropped and 2 is read.
    if (i < s.size() && (s.at(i).toUpper() == QLatin1Char('E') || s.at(i).toUpper() == QLatin1Char('D'))) {
        qsizetype j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < s.size() && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-')))
            exponent += s.at(j++);
        if (digitAt(j)) {
            while (digitAt(j))
                exponent += s.at(j++);
            number += exponent;
        }
    }
    bool ok = false;
    const double result = QLocale::c().toDouble(number, &ok);
    // Overflow such as "1E999" gives 0 rather than infinity.
    if (!ok || !std::isfinite(result))
        return 0;
    return result;
}

qint32 Preferences::readColour(const QString &value)
{
    // Under the default rounding mode "2.5" gives 2 and "3.5" gives 4.
    const double rounded = std::nearbyint(readNumber(value)); // ties to even
    return fitsInt32(rounded) ? qint32(rounded) : 0;
}

quint32 Preferences::colourValue(double value)
{
    const double rounded = std::nearbyint(value);
    // Negative values keep their two's-complement bits, so -1 gives 0xFFFFFFFF.
    return fitsInt32(rounded) ? quint32(qint32(rounded)) : 0;
}

quint32 Preferences::titleColourValue() const
{
    return colourValue(toCol.value_or(0));
}

bool Preferences::isTrue(const QString &value)
{
    qsizetype from = 0;
    qsizetype to = value.size();
    while (from < to && value.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && value.at(to - 1) == QLatin1Char(' '))
        --to;
    // Only spaces are trimmed here, unlike the blanks readNumber drops, so a tab before "True"
    // stops it from switching.
    return QStringView(value).mid(from, to - from).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString Preferences::formatNumber(double value)
{
    // Whole values print without an exponent, as 16724736 rather than 1.6724736e+07; the zero case
    // also writes -0 as "0".
    if (value == std::trunc(value))
        return value == 0 ? QStringLiteral("0") : QString::number(value, 'f', 0);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

Preferences::Line Preferences::parseLine(const QString &line)
{
    Line result;
    // Split at the first '=', so the value may itself hold '='; a line without one, such as the
    // header, stays Key::None.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return result;
    // The key is not trimmed, so " toCol=" is not recognised.
    const QString key = line.left(eq).toLower();
    result.value = line.mid(eq + 1);
    if (key == KeyToCol)
        result.key = Key::ToCol;
    else if (key == KeyMyCol)
        result.key = Key::MyCol;
    else if (key == KeyCollapse)
        result.key = Key::Collapse;
    else if (key == KeyClear)
        result.key = Key::Clear;
    else if (key == KeyAutosave)
        result.key = Key::Autosave;
    return result;
}

void Preferences::apply(const QStringList &fileLines, const std::function<void(Key)> &onLine)
{
    for (const QString &text : fileLines) {
        const Line line = parseLine(text);
        switch (line.key) {
        case Key::None:
            // Unknown lines never reach onLine.
            continue;
        case Key::ToCol:
            toCol = readNumber(line.value);
            break;
        case Key::MyCol:
            myCol = readColour(line.value);
            break;
        case Key::Collapse:
        case Key::Clear:
        case Key::Autosave: {
            // A value other than "true" leaves the option as it is and, like an unknown line, is
            // not reported.
            if (!isTrue(line.value))
                continue;
            bool &flag = line.key == Key::Collapse ? collapse : line.key == Key::Clear ? clear : autosave;
            // The option is switched rather than set, so two "Clear=True" lines leave clear false
            // again.
            flag = SwitchBol(flag);
            break;
        }
        }
        if (onLine)
            onLine(line.key);
    }
}

QStringList Preferences::lines() const
{
    // An unset toCol writes "toCol=" with nothing after it, which reads back as 0 and yet sets
    // toCol.
    return {QStringLiteral("[QV Prefs]"),
            QLatin1String("toCol=") + (toCol ? formatNumber(*toCol) : QString()),
            QLatin1String("myCol=") + QString::number(myCol),
            QLatin1String("Collapse=") + boolText(collapse),
            QLatin1String("Clear=") + boolText(clear),
            QLatin1String("Autosave=") + boolText(autosave)};
}

QStringList Preferences::defaultLines()
{
    Preferences defaults;
    defaults.toCol = DefaultTitleColour;
    return defaults.lines();
}

bool Preferences::ensureFile(const QString &path, QString *error)
{
    // Only when the path is not found is the file written; a file that is found is left untouched.
    if (PathExists(QString(), path))
        return true;
    return TextFile::writeLines(path, defaultLines(), error);
}

bool Preferences::save(const QString &path, QString *error) const
{
    return TextFile::writeLines(path, lines(), error);
}
