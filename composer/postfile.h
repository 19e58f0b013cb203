#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QTextDocument;

// The file the post belongs to: where Save writes without asking and what
// the window title names. Opening a file is one undo step together with the
// post it brings, so that undoing it gives the post its earlier file (or
// none) back with its earlier text, and Save never writes an old post over
// the file that was opened.
class PostFile : public QObject
{
    Q_OBJECT

public:
    struct Origin {
        QString path; // empty: the post has no file
        int type = 0; // RichTextFile::Rtf or RichTextFile::PlainText
        // The user agreed to keep a formatted post in this plain text file.
        bool plainAgreed = false;
    };

    const Origin &origin() const { return m_origin; }
    bool hasFile() const { return !m_origin.path.isEmpty(); }
    // Without an undo step: after a Save, or for a post that starts over.
    void set(const Origin &origin);
    // Runs `change`, which edits `document`, as one undo step with the new origin.
    void changeWith(QTextDocument *document, const Origin &origin, const std::function<void()> &change);

    // Whether saving as plain text would lose anything: bold, italic, a
    // colour other than the text colour, lists, quotes, links, code.
    static bool hasFormatting(const QTextDocument &document, quint32 textColour);
    // "post.rtf* - Quorvane text changer", or the base alone without a file.
    static QString title(const QString &base, const QString &path, bool modified);

signals:
    void changed();

private:
    Origin m_origin;
};
