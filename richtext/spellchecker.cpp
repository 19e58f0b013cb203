/*
 * Spell checking through the Enchant library: one broker lists the installed dictionaries at
 * construction, and one dictionary is held for the chosen language. Checks, suggestions and
 * additions go through that dictionary, with the typographic apostrophe turned straight first.
 * shared() builds one process-wide instance set up from the app settings. wordsToCheck() picks
 * from a text the words worth checking, leaving out web and mail addresses, long tokens and tokens
 * with digits, underscores or no lowercase letter. Changes to language, enabled state or word
 * lists emit changed().
 */
#include "spellchecker.h"

#include "appsettings.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <enchant.h>

#include <algorithm>

namespace {

// Called by enchant_broker_list_dicts for each dictionary, with the QStringList as `data`; only
// the tag is used.
void collectLanguage(const char *tag, const char *, const char *, const char *, void *data)
{
    auto *languages = static_cast<QStringList *>(data);
    // Two providers may offer one dictionary, one as "en-US", one as "en_US".
    const QString language = QString::fromUtf8(tag).replace(QLatin1Char('-'), QLatin1Char('_'));
    if (!languages->contains(language))
        languages->append(language);
}

// Hunspell's word lists spell the apostrophe straight.
QByteArray lookupForm(QStringView word)
{
    // Only U+2019 is replaced; the word is then passed to Enchant as UTF-8.
    QString form = word.toString();
    form.replace(QChar(0x2019), QLatin1Char('\''));
    return form.toUtf8();
}

bool isAddressChar(QChar c)
{
    return !c.isSpace() && c != QLatin1Char('(') && c != QLatin1Char(')') && c != QLatin1Char('<')
           && c != QLatin1Char('>') && c != QLatin1Char('"');
}

} // namespace

SpellChecker *SpellChecker::shared()
{
    // Built once on first call and never deleted. Language and enabled state are applied only when
    // a dictionary is installed; checking is on unless the setting is exactly "off".
    static SpellChecker *checker = [] {
        auto *created = new SpellChecker(true);
        AppSettings settings;
        settings.load();
        const QString wanted = settings.value(SettingsKey::SpellLanguage);
        const bool on = settings.value(SettingsKey::SpellCheck, QStringLiteral("on"))
                        != QLatin1String("off");
        if (!created->languages().isEmpty()) {
            created->setLanguage(wanted.isEmpty() ? created->defaultLanguage() : wanted);
            created->setEnabled(on);
        }
        return created;
    }();
    return checker;
}

SpellChecker::SpellChecker(bool systemDictionaries, QObject *parent)
    : QObject(parent)
{
    // Without system dictionaries there is no broker and no language, so m_problem is set and
    // setLanguage() never loads a dictionary.
    if (systemDictionaries) {
        m_broker = enchant_broker_init();
        if (m_broker)
            enchant_broker_list_dicts(m_broker, collectLanguage, &m_languages);
    }
    // Sorted so that defaultLanguage()'s last fallback is the first installed tag alphabetically.
    std::sort(m_languages.begin(), m_languages.end());
    if (m_languages.isEmpty())
        m_problem = QStringLiteral("No dictionary installed");
}

SpellChecker::~SpellChecker()
{
    // The dictionary is freed before the broker, since freeing it goes through the broker.
    releaseDict();
    if (m_broker)
        enchant_broker_free(m_broker);
}

void SpellChecker::releaseDict()
{
    if (m_dict)
        enchant_broker_free_dict(m_broker, m_dict);
    m_dict = nullptr;
}

QString SpellChecker::defaultLanguage() const
{
    const QString system = QLocale::system().name();
    // Example: a locale of "de_AT" tries "de_AT", then "de", then "en_US", then the first
    // installed tag.
    for (const QString &candidate : {system, system.section(QLatin1Char('_'), 0, 0),
                                     QStringLiteral("en_US")}) {
        if (m_languages.contains(candidate))
            return candidate;
    }
    return m_languages.isEmpty() ? QString() : m_languages.constFirst();
}

void SpellChecker::setEnabled(bool on)
{
    // changed() is emitted only on a real change.
    if (on == m_enabled)
        return;
    m_enabled = on;
    emit changed();
}

bool SpellChecker::setLanguage(const QString &tag)
{
    // The old dictionary is released first, so on any failure m_dict is null; m_language keeps the
    // requested tag even then.
    releaseDict();
    m_language = tag;
    m_problem.clear();
    if (m_languages.isEmpty()) {
        m_problem = QStringLiteral("No dictionary installed");
    } else if (!m_languages.contains(tag)) {
        m_problem = QStringLiteral("The dictionary for %1 is not installed").arg(tag);
    } else {
        m_dict = enchant_broker_request_dict(m_broker, tag.toUtf8().constData());
        // The program's own name is no misspelling, in any language.
        if (m_dict)
            enchant_dict_add_to_session(m_dict, "Quorvane", -1);
        if (!m_dict) {
            const char *why = enchant_broker_get_error(m_broker);
            m_problem = QStringLiteral("The dictionary for %1 cannot be used").arg(tag)
                        + (why ? QStringLiteral(": ") + QString::fromUtf8(why) : QString());
        }
    }
    emit changed();
    return m_dict != nullptr;
}

bool SpellChecker::isCorrect(QStringView word) const
{
    // With no dictionary loaded every word counts as correct.
    if (!m_dict)
        return true;
    const QByteArray form = lookupForm(word);
    // Enchant returns 0 for a known word, a positive value for a misspelt one and a negative one
    // on error; errors count as correct.
    return enchant_dict_check(m_dict, form.constData(), form.size()) <= 0;
}

QStringList SpellChecker::suggestions(QStringView word, int most) const
{
    QStringList found;
    if (!m_dict)
        return found;
    const QByteArray form = lookupForm(word);
    size_t count = 0;
    char **list = enchant_dict_suggest(m_dict, form.constData(), form.size(), &count);
    // At most `most` suggestions are kept, and Enchant's list is freed with the dictionary's own
    // function.
    for (size_t k = 0; k < count && found.size() < most; ++k)
        found.append(QString::fromUtf8(list[k]));
    if (list)
        enchant_dict_free_string_list(m_dict, list);
    return found;
}

void SpellChecker::addToDictionary(QStringView word)
{
    if (!m_dict)
        return;
    const QByteArray form = lookupForm(word);
    // Adds to the personal word list, whereas ignoreAll() adds only for the current session.
    enchant_dict_add(m_dict, form.constData(), form.size());
    emit changed();
}

void SpellChecker::ignoreAll(QStringView word)
{
    if (!m_dict)
        return;
    const QByteArray form = lookupForm(word);
    enchant_dict_add_to_session(m_dict, form.constData(), form.size());
    emit changed();
}

QList<SpellChecker::Word> SpellChecker::wordsToCheck(QStringView text)
{
    QList<Word> words;
    const int n = int(text.size());

    // Web and e-mail addresses are whole stretches without blanks; none of
    // their parts is a word to check.
    QList<Word> addresses;
    for (int i = 0; i < n;) {
        if (!isAddressChar(text[i])) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && isAddressChar(text[end]))
            ++end;
        const QStringView chunk = text.mid(i, end - i);
        if (chunk.contains(QLatin1String("://")) || chunk.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
            || chunk.contains(QLatin1Char('@')))
            addresses.append({i, end - i});
        i = end;
    }

    auto address = addresses.cbegin();
    const auto take = [&](Word word) {
        while (address != addresses.cend() && address->start + address->length <= word.start)
            ++address;
        if (address != addresses.cend() && address->start <= word.start)
            return;
        if (word.length > MaxWordLength)
            return;
        bool letter = false, digit = false, lower = false, joiner = false;
        for (const QChar c : text.mid(word.start, word.length)) {
            letter = letter || c.isLetter();
            digit = digit || c.isDigit();
            lower = lower || c.isLower();
            joiner = joiner || c == QLatin1Char('_');
        }
        // Kept only with a letter, a lowercase letter, no digit and no underscore: "NASA", "mp3"
        // and "foo_bar" are not checked.
        if (letter && lower && !digit && !joiner)
            words.append(word);
    };

    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.data(), n);
    int start = -1;
    // A word runs from a StartOfItem boundary to the next EndOfItem; at a boundary that is both,
    // the earlier word is taken before the next one starts.
    const auto boundary = [&](int pos, QTextBoundaryFinder::BoundaryReasons reasons) {
        if ((reasons & QTextBoundaryFinder::EndOfItem) && start >= 0) {
            take({start, pos - start});
            start = -1;
        }
        if (reasons & QTextBoundaryFinder::StartOfItem)
            start = pos;
    };
    // Position 0 is handled first, since toNextBoundary() moves past it.
    boundary(0, finder.boundaryReasons());
    while (finder.toNextBoundary() >= 0)
        boundary(int(finder.position()), finder.boundaryReasons());
    return words;
}
