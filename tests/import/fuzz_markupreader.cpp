// libFuzzer target: any bytes as markup of every format and detected; no
// crash or hang, for the tag formats every character that is not part of a
// tag stays, the HTML reader's marks never show, and whatever HTML the own
// reader takes reads as through Qt's document. Its dictionary is
// tests/data/markup/fuzz.dict. Built only with QUORVANE_FUZZ (see ./test).
#include "documentbuilder.h"
#include "htmlreader.h"
#include "markupformat.h"
#include "markupreader.h"
#include "rtfwriter.h"
#include "textformat.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives for the whole run; QTextDocument needs it for its fonts.
    new QGuiApplication(*argc, *argv);
    return 0;
}

namespace {

QByteArray rtf(const QTextDocument &document)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RtfWriter(document).write(&buffer);
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString markup = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const double title = 16724736;
    for (MarkupFormat format : MarkupFormats::all()) {
        QTextDocument document;
        MarkupReader::read(markup, format, title, &document);
        // The marks the HTML reader puts in never reach the post.
        if (format == MarkupFormat::Html) {
            const QString text = document.toPlainText();
            for (QChar c : text)
                if (c.unicode() >= 0xFDD2 && c.unicode() <= 0xFDD7)
                    std::abort();
        }
        if (format == MarkupFormat::Original
            || (format == MarkupFormat::BBCode && !markup.contains(QLatin1String("[list="), Qt::CaseInsensitive))) {
            // Tags only ever go: what is read is never longer than the markup
            // (a numbered BBCode list writes its numbers).
            if (document.toPlainText().size() > markup.size())
                std::abort();
        }
    }
    {
        QTextDocument own;
        QStringList authors;
        const QString prepared = HtmlReader::prepare(markup, &authors);
        bool taken = false;
        {
            DocumentBuilder builder(&own);
            taken = HtmlReader::read(prepared, authors, quint32(title), &builder);
        }
        if (taken) {
            QTextDocument reference;
            MarkupReader::readHtmlThroughQt(markup, title, &reference);
            if (rtf(own) != rtf(reference))
                std::abort();
        }
    }
    QTextDocument plain;
    MarkupReader::read(markup, std::nullopt, title, &plain);
    // Plain text keeps every character but line ends and what is no text.
    QString ends = markup;
    ends.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ends.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ends.replace(QChar(0x2028), QLatin1Char('\n'));
    ends.replace(QChar(0x2029), QLatin1Char('\n'));
    QString expected;
    for (QChar c : ends)
        if (c == u'\n' || !TextFormat::readsAsNothing(c.unicode()))
            expected += c;
    if (plain.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')) != expected.replace(QChar::Nbsp, QLatin1Char(' ')))
        std::abort();
    QTextDocument detected;
    MarkupReader::read(markup, MarkupReader::detect(markup), title, &detected);
    return 0;
}
