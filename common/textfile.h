#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// Reads the whole file, refusing folders and files over `maxSize`.
bool readBytes(const QString &path, QByteArray *data, QString *error, qint64 maxSize = MaxSize);

// Writes `lines`, each followed by CR LF, in Windows-1252.
bool writeLines(const QString &path, const QStringList &lines, QString *error);
// Replaces the file with `data` through QSaveFile.
bool writeBytes(const QString &path, const QByteArray &data, QString *error);

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &text);
// True when every character of `text` has a Windows-1252 byte.
bool canEncode(const QString &text);

// A whole number as the program prints it to a file: a blank in place of a plus
// sign, the digits, one trailing blank.
QString wholeNumber(qint64 value);

} // namespace TextFile
