#include "textformat.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextList>

namespace TextFormat {

bool isBold(const QTextCharFormat &format)
{
    return format.fontWeight() >= QFont::DemiBold;
}

bool isItalic(const QTextCharFormat &format)
{
    return format.fontItalic();
}

quint32 toColourValue(const QColor &c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

QColor fromColourValue(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

quint32 colour(const QTextCharFormat &format)
{
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return 0;
    const QBrush brush = format.foreground();
    if (brush.style() == Qt::NoBrush)
        return 0;
    return toColourValue(brush.color());
}

void setColour(QTextCharFormat &format, quint32 value)
{
    format.setForeground(fromColourValue(value));
}

bool isBulleted(const QTextBlock &block)
{
    return block.textList() != nullptr;
}

QTextCharFormat separatorFormat(const QTextBlock &block)
{
    const QTextBlock next = block.next();
    return next.isValid() ? next.charFormat() : QTextCharFormat();
}

} // namespace TextFormat
