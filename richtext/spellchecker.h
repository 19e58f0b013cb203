#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <compare>

struct str_enchant_broker;
struct str_enchant_dict;

// Spelling through Enchant and the system's Hunspell dictionaries. One shared
// checker serves every editor, so a language chosen or a word added shows in
// all of them at once. Checking is off, with a reason, when no dictionary can
// be used; nothing else depends on it.
class SpellChecker : public QObject
{
    Q_OBJECT

public:
    // A word of a paragraph's text: where it starts and how long it is.
    struct Word {
        int start = 0;
        int length = 0;

        auto operator<=>(const Word &) const = default;
    };

    // Words longer than this are never looked up (a pasted run of letters
    // would only cost time).
    static constexpr int MaxWordLength = 64;

    // The program's checker, set up from the settings file.
    static SpellChecker *shared();

    // `systemDictionaries` false sees no dictionary at all, as on a machine
    // without any installed.
    explicit SpellChecker(bool systemDictionaries = true, QObject *parent = nullptr);
    ~SpellChecker() override;

    // The installed languages, as tags such as "en_US", sorted.
    QStringList languages() const { return m_languages; }
    QString language() const { return m_language; }
    bool isEnabled() const { return m_enabled; }
    // Marks are drawn only when checking is on and a dictionary is loaded.
    bool isActive() const { return m_enabled && m_dict; }
    // Why checking is off although it was asked for; empty otherwise.
    QString problem() const { return m_problem; }

    // The language from the settings, else the system's, else English (US),
    // else the first installed.
    QString defaultLanguage() const;

    void setEnabled(bool on);
    // False, with problem() saying why, when the dictionary cannot be loaded.
    bool setLanguage(const QString &tag);

    bool isCorrect(QStringView word) const;
    QStringList suggestions(QStringView word, int most = 5) const;
    // Into Enchant's personal word list for the language.
    void addToDictionary(QStringView word);
    // For this run of the program.
    void ignoreAll(QStringView word);

    // The words of `text` worth checking: Qt's word boundaries, apostrophes
    // inside a word kept, and no numbers, words with digits, all-capital
    // words, web addresses or e-mail addresses.
    static QList<Word> wordsToCheck(QStringView text);

signals:
    // The language, the on/off state or the word lists changed: marks are
    // to be drawn again.
    void changed();

private:
    void releaseDict();

    str_enchant_broker *m_broker = nullptr;
    str_enchant_dict *m_dict = nullptr;
    QStringList m_languages;
    QString m_language;
    QString m_problem;
    bool m_enabled = false;
};
