#include "textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TextFile {

namespace {
constexpr auto Codec = "windows-1252";
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder decoder(Codec);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QByteArray encode(const QString &text)
{
    QStringEncoder encoder(Codec);
    return encoder.encode(text);
}

bool canEncode(const QString &text)
{
    QStringEncoder encoder(Codec);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return false;
    // ICU replaces some unmapped characters with '?' without raising an error.
    return decode(bytes) == text;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The reason a file of this kind is not read or replaced; empty for a regular file.
QString kindProblem(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("It is a folder, not a file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("It is a device, not a file.");
    if (S_ISFIFO(mode))
        return QStringLiteral("It is a pipe (FIFO), not a file.");
    if (S_ISSOCK(mode))
        return QStringLiteral("It is a socket, not a file.");
    return QStringLiteral("It is not a regular file.");
}

// Reads of this size keep memory bounded by what the file really holds.
constexpr qint64 ReadChunk = 1024 * 1024;

} // namespace

bool readBytes(const QString &path, QByteArray *data, QString *error, qint64 maxSize)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const auto tooLarge = [&] {
        *error = maxSize >= 1024 * 1024
                     ? QStringLiteral("The file is larger than %1 MB.").arg(maxSize / (1024 * 1024))
                     : QStringLiteral("The file is larger than %1 bytes.").arg(maxSize);
        return false;
    };
    // Non-blocking, so that a FIFO is refused rather than waited on; the kind
    // is checked on what was opened, not on a name that could change since.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = systemReason(errno);
        return false;
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *error = systemReason(errno);
        return false;
    }
    if (const QString problem = kindProblem(info.st_mode); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    if (info.st_size > maxSize)
        return tooLarge();

    // The size is only a hint (it can grow while we read, or be 0 for files
    // the kernel makes up): the limit holds on the bytes actually read.
    QByteArray bytes;
    bytes.reserve(qsizetype(qMin<qint64>(info.st_size, maxSize) + 1));
    for (;;) {
        const qint64 room = qMin<qint64>(ReadChunk, maxSize + 1 - bytes.size());
        const qsizetype before = bytes.size();
        bytes.resize(before + qsizetype(room));
        ssize_t n;
        do {
            n = ::read(fd, bytes.data() + before, size_t(room));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            *error = systemReason(errno);
            return false;
        }
        bytes.resize(before + qsizetype(n));
        if (bytes.size() > maxSize)
            return tooLarge();
        if (n == 0)
            break;
    }
    *data = std::move(bytes);
    return true;
}

ReadResult readLines(const QString &path)
{
    ReadResult result;
    QByteArray data;
    if (!readBytes(path, &data, &result.error))
        return result;
    result.lines = splitLines(decode(data));
    result.ok = true;
    return result;
}

QString targetProblem(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT ? QString() : systemReason(errno);
    if (S_ISLNK(info.st_mode) && ::stat(native.constData(), &info) != 0) {
        if (errno == ENOENT)
            return QStringLiteral("It is a link to a file that does not exist.");
        return systemReason(errno);
    }
    if (const QString problem = kindProblem(info.st_mode); !problem.isEmpty())
        return problem;
    // QSaveFile would refuse too, but with a message that repeats the path.
    if (::access(native.constData(), W_OK) != 0)
        return systemReason(errno);
    return QString();
}

QString outsideProblem(const QString &path, const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return QStringLiteral("The folder %1 is not there.").arg(folder);
    const QFileInfo info(path);
    // The folder the entry is in, links resolved, and then the entry itself
    // when it is a link: both must stay inside.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    const auto inside = [&root](const QString &p) {
        return p == root || p.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
    };
    if (parent.isEmpty() || !inside(parent))
        return QStringLiteral("%1 lies outside the folder %2 once links are followed.").arg(path, folder);
    if (info.isSymLink()) {
        const QString target = QFileInfo(info.symLinkTarget()).absoluteFilePath();
        const QString resolved = QFileInfo(target).canonicalFilePath();
        const QString where = resolved.isEmpty() ? QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath()
                                                 : resolved;
        if (where.isEmpty() || !inside(where))
            return QStringLiteral("%1 is a link to %2, outside the folder %3.").arg(path, target, folder);
    }
    return QString();
}

namespace {

// What a save writes into: small writes are gathered and handed to the
// temporary file in large pieces straight through its descriptor, each
// checked, so that a full disk is seen at the write that meets it (QSaveFile
// of Qt 6.4 reports success after its own buffered write failed).
class CheckedWriter : public QIODevice
{
public:
    explicit CheckedWriter(int fd)
        : m_fd(fd)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool failed() const { return !m_reason.isEmpty(); }
    QString reason() const { return m_reason; }
    qint64 written() const { return m_written; }

    // Writes what is gathered and makes it durable.
    bool finish()
    {
        if (!drain())
            return false;
        if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
            return fail(errno);
        return true;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 len) override
    {
        if (failed())
            return -1;
        if (m_buffer.size() + len > Chunk) {
            if (!drain())
                return -1;
            if (len >= Chunk)
                return put(data, len) ? len : -1;
        }
        m_buffer.append(data, qsizetype(len));
        return len;
    }

private:
    static constexpr qint64 Chunk = 256 * 1024;

    bool fail(int error)
    {
        m_reason = systemReason(error);
        setErrorString(m_reason);
        return false;
    }

    bool drain()
    {
        const bool ok = put(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

    bool put(const char *data, qint64 len)
    {
        while (len > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(len));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(errno);
            if (n == 0) // a regular file takes no bytes only when it has no room
                return fail(ENOSPC);
            data += n;
            len -= n;
            m_written += n;
        }
        return true;
    }

    int m_fd;
    QByteArray m_buffer;
    qint64 m_written = 0;
    QString m_reason;
};

} // namespace

bool save(const QString &path, const Content &write, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (const QString problem = targetProblem(path); !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    CheckedWriter out(file.handle());
    QString reason;
    const bool wrote = write(&out, &reason);
    if (!wrote || !out.finish()) {
        *error = out.failed() ? out.reason() : reason;
        file.cancelWriting();
        return false;
    }
    // Every byte counted must be in the file before it replaces the old one.
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0 || info.st_size != out.written()) {
        *error = QStringLiteral("Only %1 of %2 bytes reached the disk.")
                     .arg(qint64(info.st_size))
                     .arg(out.written());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool writeBytes(const QString &path, const QByteArray &data, QString *error)
{
    return save(
        path,
        [&data](QIODevice *device, QString *reason) {
            if (device->write(data) == data.size())
                return true;
            *reason = device->errorString();
            return false;
        },
        error);
}

bool writeLines(const QString &path, const QStringList &lines, QString *error)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    return writeBytes(path, encode(text), error);
}

QString wholeNumber(qint64 value)
{
    return (value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value))
           + QLatin1Char(' ');
}

} // namespace TextFile
