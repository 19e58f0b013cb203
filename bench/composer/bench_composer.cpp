// The composer against a bare QTextEdit holding the same post, side by side in
// one process: typing latency at the start, middle and end of the post (with
// the toggles up and with Bold down), Convert & Copy, Select All + Bold, Open,
// Clear, and the notes window's open of a note of the same size. Prints both
// columns in milliseconds and their ratio.
//
// The paced rows type 60 keys a person's way, 40 ms after the previous one
// showed, with the composer's drafts and spelling on: a key's time runs from
// when it was due, so a draft write or a spelling pass that holds the GUI
// thread in the pause counts against the key that had to wait for it. On a
// busy machine those wall times hold other programs' work too, so the paced
// rows are also given in the GUI thread's own processor time ("CPU"): a key's
// own work plus the longest single piece of work (a timer, a queued call) that
// ran in the pause before it, which is what the key waits for at worst.
//
//   bench_composer [--size 100k|1m] [--side composer|bare] [--only WORK] [--keys N] [--reps N]
//                  [--drafts on|off] [--spelling on|off]
//
// --drafts off and --spelling off take the composer's drafts or spelling
// marks out, to see what each costs a key.
//
// WORK is one or more, separated by commas, of open, key-start-up,
// key-start-bold, key-middle-up, key-middle-bold, key-end-up, key-end-bold,
// paced-start, paced-middle, paced-end, convert, bold-all, shift-all, clear,
// notes-open. Under callgrind only the measured work is collected:
//   valgrind --tool=callgrind --collect-atstart=no bench_composer --size 1m --side composer --only key-end-up
// gives the instructions of all its keys (or repetitions) together, and
// instructions.sh runs it for every piece of work, one dump each.

#include "composerwindow.h"
#include "markupconverter.h"
#include "noteswindow.h"
#include "postgenerator.h"
#include "richtextbox.h"
#include "richtextfile.h"
#include "scriptedprompter.h"
#include "spellchecker.h"
#include "textfile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>
#include <functional>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QV_COLLECT() CALLGRIND_TOGGLE_COLLECT
#define QV_DUMP(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define QV_COLLECT() \
    do { \
    } while (false)
#define QV_DUMP(name) \
    do { \
        Q_UNUSED(name); \
    } while (false)
#endif

namespace {

struct Options {
    QStringList sizes{QStringLiteral("100k"), QStringLiteral("1m")};
    QStringList sides{QStringLiteral("composer"), QStringLiteral("bare")};
    QString only;
    int keys = 50;
    int reps = 5;
    bool drafts = true;
    bool spelling = true;
};

Options g_options;

// The calling thread's processor time, in milliseconds.
double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Times each event the GUI thread handles from its event loop, and keeps the
// longest since the last reset.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double start = threadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        m_longest = std::max(m_longest, threadCpuMs() - start);
        --m_depth;
        return result;
    }
    double takeLongest() { return std::exchange(m_longest, 0.0); }

private:
    int m_depth = 0;
    double m_longest = 0;
};

bool wanted(const QString &work)
{
    return g_options.only.isEmpty() || g_options.only.split(QLatin1Char(',')).contains(work);
}

// Under callgrind, one dump per piece of work, named "WORK COUNT".
void dumpCounts(const QString &work, qsizetype count)
{
    const QByteArray name = (work + QLatin1Char(' ') + QString::number(count)).toLatin1();
    QV_DUMP(name.constData());
}

// Timings of one piece of work, in milliseconds.
struct Samples {
    QList<double> ms;
    double median() const
    {
        if (ms.isEmpty())
            return 0;
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        const qsizetype n = s.size();
        return n % 2 ? s.at(n / 2) : (s.at(n / 2 - 1) + s.at(n / 2)) / 2;
    }
    double worst() const { return ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Times `work` with the events it posts (repaints, layout steps already due).
double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    QV_COLLECT();
    timer.start();
    work();
    QCoreApplication::processEvents();
    const qint64 ns = timer.nsecsElapsed();
    QV_COLLECT();
    return double(ns) / 1e6;
}

void settle()
{
    // Layouts left to run lazily and repaints of the set-up finish outside the
    // timings, so each timing holds only its own work.
    QCoreApplication::processEvents();
    const QList<QWidget *> widgets = QApplication::allWidgets();
    for (QWidget *w : widgets)
        if (auto *edit = qobject_cast<QTextEdit *>(w))
            edit->document()->documentLayout()->documentSize();
    QTest::qWait(20);
}

// Places in the post where the typing is measured: the first paragraph, the
// middle of a paragraph near the middle of the post, the end of the post.
// Bullet paragraphs are passed over, so "toggles up" changes no paragraph.
int typingPosition(const QTextDocument &doc, const QString &where)
{
    if (where == QLatin1String("start"))
        return 0;
    if (where == QLatin1String("end"))
        return doc.characterCount() - 1;
    QTextBlock block = doc.findBlock(doc.characterCount() / 2);
    while (block.isValid() && (block.textList() || block.length() < 20))
        block = block.next();
    return block.position() + block.length() / 2;
}

// One side of the comparison: the editor and what its commands do.
class Side
{
public:
    virtual ~Side() = default;
    virtual QTextEdit *editor() = 0;
    virtual void open(const QString &path) = 0;
    virtual void setBold(bool on) = 0; // the Bold toggle, at the caret
    virtual void convert() = 0;
    virtual void selectAllBold() = 0; // Select All, then flip Bold
    virtual void clear() = 0;
};

class ComposerSide : public Side
{
public:
    ComposerSide()
        : m_window(&m_prompter)
    {
        m_window.load();
        m_bold = m_window.findChild<QAbstractButton *>(QStringLiteral("chkBold"));
        if (!g_options.drafts)
            m_window.drafts().finish();
    }
    QTextEdit *editor() override { return m_window.editor(); }
    QSize paneSize() const { return m_window.editor()->size(); }
    void open(const QString &path) override
    {
        m_prompter.files.enqueue({path, 1});
        m_window.cmdOpenClick();
    }
    void setBold(bool on) override
    {
        if (m_bold->isChecked() != on)
            m_bold->click();
    }
    void convert() override { m_window.cmdConvertClick(); }
    void selectAllBold() override
    {
        m_window.mnuSelectAllClick();
        m_bold->click();
    }
    void clear() override { m_window.cmdResetClick(); }
    QString output() const { return m_window.output()->text(); }

private:
    ScriptedPrompter m_prompter;
    ComposerWindow m_window;
    QAbstractButton *m_bold = nullptr;
};

// What a bare editor does for the same visible result.
class BareSide : public Side
{
public:
    explicit BareSide(const QSize &pane)
    {
        m_editor.resize(pane);
        m_output.resize(pane);
        m_output.move(0, pane.height() + 40);
        m_editor.show();
        m_output.show();
    }
    QTextEdit *editor() override { return &m_editor; }
    void open(const QString &path) override
    {
        auto *doc = new QTextDocument(&m_editor);
        doc->setDefaultFont(m_editor.document()->defaultFont());
        RichTextFile::load(path, RichTextFile::Rtf, doc);
        const QPointer<QTextDocument> old = m_editor.document();
        m_editor.setDocument(doc);
        if (old && old->parent() == &m_editor)
            delete old.data();
    }
    void setBold(bool on) override
    {
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        m_editor.mergeCurrentCharFormat(f);
    }
    void convert() override
    {
        const QString markup = MarkupConverter::convert(*m_editor.document(), MarkupConverter::DefaultTitleColour);
        m_output.setPlainText(markup);
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(markup);
    }
    void selectAllBold() override
    {
        m_allBold = !m_allBold;
        m_editor.selectAll();
        QTextCharFormat f;
        f.setFontWeight(m_allBold ? QFont::Bold : QFont::Normal);
        m_editor.mergeCurrentCharFormat(f);
    }
    void clear() override { m_editor.clear(); }

private:
    QTextEdit m_editor;
    QTextEdit m_output;
    bool m_allBold = false;
};

struct Row {
    QString work;
    QString label;
    bool worst = false;
};

const QList<Row> &rows()
{
    static const QList<Row> list = [] {
        QList<Row> r;
        r << Row{QStringLiteral("open"), QStringLiteral("Open"), false};
        for (const char *where : {"start", "middle", "end"})
            for (const char *toggles : {"up", "bold"}) {
                const QString work = QStringLiteral("key-%1-%2").arg(QLatin1String(where), QLatin1String(toggles));
                const QString label = QStringLiteral("key at %1, %2").arg(
                    QLatin1String(where),
                    QLatin1String(qstrcmp(toggles, "up") == 0 ? "toggles up" : "Bold down"));
                r << Row{work, label, false} << Row{work, label, true};
            }
        for (const char *where : {"start", "middle", "end"}) {
            const QString work = QStringLiteral("paced-%1").arg(QLatin1String(where));
            const QString label = QStringLiteral("paced key at %1").arg(QLatin1String(where));
            r << Row{work, label, false} << Row{work, label, true};
        }
        for (const char *where : {"start", "middle", "end"}) {
            const QString work = QStringLiteral("paced-%1-cpu").arg(QLatin1String(where));
            const QString label = QStringLiteral("paced key at %1, CPU").arg(QLatin1String(where));
            r << Row{work, label, false} << Row{work, label, true};
        }
        r << Row{QStringLiteral("convert"), QStringLiteral("Convert & Copy"), false}
          << Row{QStringLiteral("bold-all"), QStringLiteral("Select All + Bold"), false}
          << Row{QStringLiteral("shift-all"), QStringLiteral("Shift over the whole post selected"), false}
          << Row{QStringLiteral("clear"), QStringLiteral("Clear"), false}
          << Row{QStringLiteral("notes-open"), QStringLiteral("notes window: open the note"), false};
        return r;
    }();
    return list;
}

using Results = QHash<QString, Samples>; // by work

// Runs `work` reps times, each after an untimed `prepare`.
void repeat(const QString &name, Results *results, const std::function<void()> &prepare,
            const std::function<void()> &work)
{
    if (!wanted(name))
        return;
    Samples &samples = (*results)[name];
    for (int i = 0; i < g_options.reps; ++i) {
        if (prepare)
            prepare();
        settle();
        samples.ms << timed(work);
    }
    settle();
    dumpCounts(name, samples.ms.size());
}

void typeKeys(Side &side, const QString &work, int position, bool bold, Results *results)
{
    QTextEdit *editor = side.editor();
    QTextCursor c = editor->textCursor();
    c.setPosition(position);
    editor->setTextCursor(c);
    editor->ensureCursorVisible();
    side.setBold(bold);
    settle();
    Samples &samples = (*results)[work];
    for (int k = 0; k < g_options.keys; ++k)
        samples.ms << timed([editor] { QTest::keyClick(editor, 'x'); });
    dumpCounts(work, samples.ms.size());
    side.setBold(false);
}

// Keys a person types: each one 40 ms after the previous one was done, timed
// from when it was due until it is shown.
void typePaced(Side &side, const QString &work, int position, Results *results)
{
    constexpr int Keys = 60;
    constexpr qint64 PauseNs = 40'000'000;
    QTextEdit *editor = side.editor();
    QTextCursor c = editor->textCursor();
    c.setPosition(position);
    editor->setTextCursor(c);
    editor->ensureCursorVisible();
    settle();
    // A person looks where the caret went before typing: what the move
    // itself started (the marks of the text now in view) is done by then.
    QTest::qWait(500);
    Samples &samples = (*results)[work];
    Samples &cpu = (*results)[work + QStringLiteral("-cpu")];
    auto *app = static_cast<BenchApplication *>(QCoreApplication::instance());
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < Keys; ++k) {
        const qint64 due = clock.nsecsElapsed() + PauseNs;
        app->takeLongest();
        // Timers due in the pause (drafts, spelling) run here, as they would.
        QTest::qWait(40);
        while (clock.nsecsElapsed() < due)
            QCoreApplication::processEvents();
        const double inPause = app->takeLongest();
        const double keyStart = threadCpuMs();
        QV_COLLECT();
        QTest::keyClick(editor, 'x');
        QCoreApplication::processEvents();
        QV_COLLECT();
        samples.ms << double(clock.nsecsElapsed() - due) / 1e6;
        cpu.ms << inPause + threadCpuMs() - keyStart;
    }
    dumpCounts(work, samples.ms.size());
}

void measureSide(Side &side, const QString &path, Results *results)
{
    side.open(path);
    repeat(QStringLiteral("open"), results, nullptr, [&] { side.open(path); });

    for (const char *where : {"start", "middle", "end"})
        for (const char *toggles : {"up", "bold"}) {
            const QString work = QStringLiteral("key-%1-%2").arg(QLatin1String(where), QLatin1String(toggles));
            if (!wanted(work))
                continue;
            const int position = typingPosition(*side.editor()->document(), QLatin1String(where));
            typeKeys(side, work, position, qstrcmp(toggles, "bold") == 0, results);
        }

    for (const char *where : {"start", "middle", "end"}) {
        const QString work = QStringLiteral("paced-%1").arg(QLatin1String(where));
        if (wanted(work))
            typePaced(side, work, typingPosition(*side.editor()->document(), QLatin1String(where)), results);
    }

    repeat(QStringLiteral("convert"), results, nullptr, [&] { side.convert(); });
    repeat(QStringLiteral("bold-all"), results, nullptr, [&] { side.selectAllBold(); });
    // Every key re-applies the toggles to a selection; the first brings the
    // post's bold in line with them, the others find nothing to change.
    repeat(QStringLiteral("shift-all"), results, [&] { side.editor()->selectAll(); },
           [&] { QTest::keyClick(side.editor(), Qt::Key_Shift); });
    repeat(QStringLiteral("clear"), results, [&] { side.open(path); }, [&] { side.clear(); });
}

// The notes window opening a note of the post's size, against a bare editor
// loading the same file.
void measureNotes(const QString &side, const QString &home, const QString &path, const QSize &pane,
                  Results *results)
{
    if (side == QLatin1String("composer")) {
        QFile::remove(home + QStringLiteral("/note0.rtf"));
        QFile::copy(path, home + QStringLiteral("/note0.rtf"));
        QString error;
        TextFile::writeLines(home + QStringLiteral("/notes.ini"),
                             {TextFile::wholeNumber(0), QStringLiteral("Long note")}, &error);
        ScriptedPrompter prompter;
        NotesWindow notes(&prompter);
        repeat(QStringLiteral("notes-open"), results, [&] { notes.close(); }, [&] { notes.open(); });
    } else {
        BareSide bare(pane);
        repeat(QStringLiteral("notes-open"), results, nullptr, [&] { bare.open(path); });
    }
}

void printTable(const QString &title, const QHash<QString, Results> &bySide)
{
    const Results composer = bySide.value(QStringLiteral("composer"));
    const Results bare = bySide.value(QStringLiteral("bare"));
    std::printf("\n%s\n", qPrintable(title));
    std::printf("%-44s %12s %12s %8s\n", "work (ms)", "composer", "bare", "ratio");
    for (const Row &row : rows()) {
        if (!composer.contains(row.work) && !bare.contains(row.work))
            continue;
        auto value = [&](const Results &r) -> double {
            if (!r.contains(row.work))
                return -1;
            return row.worst ? r.value(row.work).worst() : r.value(row.work).median();
        };
        const double c = value(composer);
        const double b = value(bare);
        const bool perKey = row.work.startsWith(QLatin1String("key-")) || row.work.startsWith(QLatin1String("paced-"));
        const QString label = perKey ? row.label + (row.worst ? QStringLiteral(" (worst)") : QStringLiteral(" (median)"))
                                     : row.label + QStringLiteral(" (median)");
        std::printf("%-44s %12s %12s %8s\n", qPrintable(label),
                    c < 0 ? "-" : qPrintable(QString::number(c, 'f', 2)),
                    b < 0 ? "-" : qPrintable(QString::number(b, 'f', 2)),
                    c < 0 || b <= 0 ? "-" : qPrintable(QString::number(c / b, 'f', 2)));
    }
    std::fflush(stdout);
}

int run()
{
    for (const QString &size : std::as_const(g_options.sizes)) {
        const qsizetype bytes = size == QLatin1String("100k") ? 100 * 1024 : 1024 * 1024;
        QTemporaryDir home;
        qputenv("QUORVANE_HOME", QFile::encodeName(home.path()));
        if (!g_options.spelling)
            SpellChecker::shared()->setEnabled(false);
        const QString path = home.filePath(QStringLiteral("post.rtf"));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(PostGenerator::rtf(bytes)) < bytes) {
                std::fprintf(stderr, "could not write the post\n");
                return 1;
            }
        }
        QTextDocument probe;
        RichTextFile::load(path, RichTextFile::Rtf, &probe);

        QHash<QString, Results> bySide;
        QSize pane;
        {
            // The composer's pane size is the bare editor's too.
            ComposerSide composer;
            pane = composer.paneSize();
            if (g_options.sides.contains(QLatin1String("composer")))
                measureSide(composer, path, &bySide[QStringLiteral("composer")]);
        }
        if (g_options.sides.contains(QLatin1String("bare"))) {
            BareSide bare(pane);
            measureSide(bare, path, &bySide[QStringLiteral("bare")]);
        }
        for (const QString &side : std::as_const(g_options.sides))
            measureNotes(side, home.path(), path, pane, &bySide[side]);

        printTable(QStringLiteral("%1 KB post: %2 characters in %3 paragraphs; keys: %4 each; other work: %5 runs "
                                  "each; the composer's spelling %6, drafts %7")
                       .arg(bytes / 1024)
                       .arg(probe.characterCount() - 1)
                       .arg(probe.blockCount())
                       .arg(g_options.keys)
                       .arg(g_options.reps)
                       .arg(QLatin1String(SpellChecker::shared()->isActive() ? "on" : "off"))
                       .arg(g_options.drafts ? QStringLiteral("every %1 ms").arg(DraftKeeper::DefaultDelay)
                                             : QStringLiteral("off")),
                   bySide);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &key = args.at(i);
        const QString &value = args.at(i + 1);
        if (key == QLatin1String("--size"))
            g_options.sizes = {value};
        else if (key == QLatin1String("--side"))
            g_options.sides = {value};
        else if (key == QLatin1String("--only"))
            g_options.only = value;
        else if (key == QLatin1String("--keys"))
            g_options.keys = value.toInt();
        else if (key == QLatin1String("--reps"))
            g_options.reps = value.toInt();
        else if (key == QLatin1String("--drafts"))
            g_options.drafts = value != QLatin1String("off");
        else if (key == QLatin1String("--spelling"))
            g_options.spelling = value != QLatin1String("off");
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(key));
            return 2;
        }
    }
    return run();
}
