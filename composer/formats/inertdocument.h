#pragma once

#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

// A document that fetches nothing its markup names. Markup is the user's own
// text (typed, pasted or opened): an <img> or a style sheet in it must never
// make the program open a file or the network, and a FIFO or /dev/zero behind
// a local name would hang it or fill its memory. QTextDocument's own
// loadResource() reads a local file when nobody answers, and Qt's image
// handler loads the file itself when the answer is a null image: every
// request is answered here, an image with one transparent pixel.
class InertDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &) override
    {
        if (type != QTextDocument::ImageResource)
            return QVariant(QByteArray());
        static const QImage nothing = [] {
            QImage pixel(1, 1, QImage::Format_ARGB32);
            pixel.fill(Qt::transparent);
            return pixel;
        }();
        return nothing;
    }
};
