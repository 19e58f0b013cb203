/*
 * Builds a script of action names, either drawn at random from UserDriver::actions with a seeded
 * generator or read from a replay file. It then runs the script through the real windows and
 * checks for stale spelling marks after each step. Each step is written to an unbuffered log
 * before it runs. The first unknown action or stale mark stops the run, after the seed and the
 * steps up to that point are printed. An optional time limit ends the run early, and the
 * prompter's queued answers are dropped between steps.
 */
#include "notes/notesfixture.h"
#include "userdriver.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

// Random user actions through the real windows, chosen by a seeded generator.
// QUORVANE_MONKEY_SEED picks the seed (default fixed), QUORVANE_MONKEY_STEPS
// the number of steps, QUORVANE_MONKEY_SECONDS ends the run early, and
// QUORVANE_MONKEY_REPLAY names a file of steps (one action a line) to run
// instead. Every step goes to QUORVANE_MONKEY_LOG as it starts, so that a
// crash leaves the way to it behind.
class tst_Monkey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomActions();

private:
    QTemporaryDir m_config;
};

namespace {

// Gives the fallback when the variable is unset, empty or not a whole number, since toLongLong
// then reports failure.
qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

void tst_Monkey::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    qputenv("HOME", m_config.path().toLocal8Bit());
    const QStringList languages = SpellChecker::shared()->languages();
    if (!languages.contains(u"en_US"_s) || !languages.contains(u"en_GB"_s))
        QSKIP("The en_US and en_GB Hunspell dictionaries are not installed (hunspell-en-us, hunspell-en-gb).");
    QVERIFY(SpellChecker::shared()->setLanguage(u"en_US"_s));
    SpellChecker::shared()->setEnabled(true);
}

void tst_Monkey::randomActions()
{
    const quint32 seed = quint32(envNumber("QUORVANE_MONKEY_SEED", 20261216));
    // Zero or a negative count gives an empty script.
    const qint64 steps = envNumber("QUORVANE_MONKEY_STEPS", 400);
    // Zero, the default, means no time limit.
    const qint64 seconds = envNumber("QUORVANE_MONKEY_SECONDS", 0);
    const QString replay = qEnvironmentVariable("QUORVANE_MONKEY_REPLAY");

    QStringList script;
    // A replay ignores the seed and the step count. The seed is still printed, but it has no
    // effect on the steps.
    if (!replay.isEmpty()) {
        QFile file(replay);
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(replay));
        // One action per line; blank lines are skipped.
        script = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    } else {
        QRandomGenerator random(seed);
        const QStringList actions = UserDriver::actions();
        for (qint64 k = 0; k < steps; ++k)
            script << actions.at(random.bounded(int(actions.size())));
    }

    NotesFixture f;
    f.seed({u"Teh first"_s, u"Second mispeled"_s, u"Third"_s});
    // By default the log sits in the fixture's temporary home and is removed with it, so setting
    // QUORVANE_MONKEY_LOG keeps it after the run.
    QFile log(qEnvironmentVariable("QUORVANE_MONKEY_LOG", f.home.filePath(u"monkey-steps.txt"_s)));
    // Unbuffered means each line reaches the file before its step runs, so a crash loses none of
    // the steps.
    QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text | QIODevice::Unbuffered));
    std::fprintf(stderr, "monkey: seed %u, %lld steps%s; steps logged to %s; replay with QUORVANE_MONKEY_SEED=%u "
                         "or QUORVANE_MONKEY_REPLAY=<that file>\n",
                 seed, qint64(script.size()), replay.isEmpty() ? "" : " replayed", qPrintable(log.fileName()), seed);

    ScriptedPrompter prompter;
    auto composer = std::make_unique<ComposerWindow>(&prompter);
    composer->load();
    UserDriver driver(composer.get(), &prompter, f.home.path());

    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    for (const QString &step : std::as_const(script)) {
        if (seconds > 0 && clock.elapsed() > seconds * 1000)
            break;
        log.write(step.toUtf8() + '\n');
        const bool known = driver.run(step);
        bool stale = false;
        // Every editor is checked, not just the first one that goes stale.
        for (QTextEdit *editor : driver.editors())
            stale = stale || UserDriver::hasStaleMarks(editor);
        if (!known || stale) {
            // Step numbers count from 1. The failing step is the last of the steps printed, joined
            // by spaces rather than one per line.
            std::fprintf(stderr, "monkey: seed %u failed at step %lld (%s); the steps:\n%s\n", seed, qint64(done + 1),
                         qPrintable(step), qPrintable(script.mid(0, done + 1).join(u' ')));
            // Both checks follow the print, so the steps are on stderr before the test function
            // returns on failure.
            QVERIFY2(known, qPrintable(u"unknown action "_s + step));
            QVERIFY2(!stale, qPrintable(step + u" left marks of a document gone"_s));
        }
        ++done;
        // Each step's answers are its own.
        prompter.inputs.clear();
        prompter.files.clear();
        prompter.shown.clear();
    }
    // Under a time limit this can be fewer than the script's length.
    std::fprintf(stderr, "monkey: %lld steps done\n", qint64(done));
    composer.reset();
    UserDriver::settle();
}

QTEST_MAIN(tst_Monkey)
#include "tst_monkey.moc"
