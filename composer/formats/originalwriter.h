#pragma once

#include "markupwriter.h"

// The program's own tags: <B>, <I>, <FONT color="#RRGGBB">, <UL><LI>, <br>.
// Each attribute opens and closes on its own, in the order bold, colour,
// italic, bullet, so tags may cross ("<B><FONT ...>Name</B></FONT>"); forums
// and other copies of the program rely on exactly these bytes. Text is copied
// unescaped.
class OriginalWriter : public MarkupWriter
{
public:
    explicit OriginalWriter(const QString &colourDigits);

    void text(const Style &style, const Block &block, QStringView text) override;
    void lineBreak(const Style &style, const Block &block, const Block &next) override;
    QString finish() override;

    // Room for the markup of a post of `characters` characters.
    void reserve(qsizetype characters);

private:
    void attributes(const Style &style, bool bulleted);
    template<typename Opening>
    void toggle(bool set, bool &open, const Opening &opening, QLatin1String closing);

    QString m_out;
    QString m_fontOpen;
    bool m_bold = false;
    bool m_font = false;
    bool m_italic = false;
    bool m_list = false;
};
