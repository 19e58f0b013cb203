#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

// The program's own data files: 8-bit Windows-1252 text, every line ended by
// CR LF. Whole-file writes are crash-safe: a failed write keeps the old file.
namespace TextFile {

// Files larger than this are refused rather than read into memory.
constexpr qint64 MaxSize = 256 * 1024 * 1024;

struct ReadResult {
    bool ok = false;
    QStringList lines;
    QString error; // the system's reason when !ok
};

// Splits on CR LF, a lone CR or a lone LF; a final line without an end still
// counts, an empty file gives no lines.
ReadResult readLines(const QString &path);
QStringList splitLines(const QString &text);

// Reads the whole file. Only a regular file (or a link to one) is read: a
// folder, a device or a FIFO is refused without waiting on it. More than
// `maxSize` bytes are refused, counted as they are read.
bool readBytes(const QString &path, QByteArray *data, QString *error, qint64 maxSize = MaxSize);

// The one way the program replaces a data file. `write` streams the content
// into the device it is given and returns false, with its reason, to give up.
// The earlier file is replaced only when every byte reached the disk;
// otherwise it stays as it was and `error` holds the system's reason (never
// the path: callers name it). A target that is not a regular file or a link
// to one is refused.
using Content = std::function<bool(QIODevice *device, QString *error)>;
bool save(const QString &path, const Content &write, QString *error);

// Why `path` cannot be replaced by a regular file (a folder, a device, a FIFO,
// a socket, a link to nothing); empty when it can, or when it does not exist.
QString targetProblem(const QString &path);

// Why writing, removing or renaming `path` could reach outside `folder`
// once links are resolved (a planted link, a folder that is a link
// elsewhere); empty when everything it names stays inside.
QString outsideProblem(const QString &path, const QString &folder);

// Writes `lines`, each followed by CR LF, in Windows-1252.
bool writeLines(const QString &path, const QStringList &lines, QString *error);
// Replaces the file with `data`.
bool writeBytes(const QString &path, const QByteArray &data, QString *error);

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &text);
// True when every character of `text` has a Windows-1252 byte.
bool canEncode(const QString &text);

// A whole number as the program prints it to a file: a blank in place of a plus
// sign, the digits, one trailing blank.
QString wholeNumber(qint64 value);

} // namespace TextFile
