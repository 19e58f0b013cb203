// libFuzzer target: the RTF reader on any bytes, then the writer and the
// reader again on what it read. Built only with QUORVANE_FUZZ (see ./test).
#include "rtfreader.h"
#include "rtfwriter.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTextDocument document;
    RtfReader reader;
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!reader.read(input, &document).ok)
        return 0;

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RtfWriter writer(document);
    if (!writer.write(&buffer))
        std::abort();
    QTextDocument again;
    RtfReader second;
    if (!second.read(buffer.data(), &again).ok)
        std::abort(); // what the writer writes must read back
    if (again.toPlainText() != document.toPlainText())
        std::abort();
    return 0;
}
