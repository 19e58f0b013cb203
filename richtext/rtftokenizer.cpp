#include "rtftokenizer.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// The bytes that end a run of text.
constexpr auto EndsText = [] {
    std::array<bool, 256> table {};
    for (const char c : {'{', '}', '\\', '\r', '\n'})
        table[uchar(c)] = true;
    return table;
}();

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

RtfTokenizer::RtfTokenizer(QByteArrayView data)
    : m_data(data.data())
    , m_size(data.size())
{
}

RtfTokenizer::Token RtfTokenizer::next()
{
    Token token;
    // CR and LF between tokens carry no meaning in RTF.
    while (m_pos < m_size && (m_data[m_pos] == '\r' || m_data[m_pos] == '\n'))
        ++m_pos;
    if (m_pos >= m_size)
        return token;

    switch (m_data[m_pos]) {
    case '{':
        ++m_pos;
        token.type = GroupStart;
        return token;
    case '}':
        ++m_pos;
        token.type = GroupEnd;
        return token;
    case '\\':
        ++m_pos;
        readControl(&token);
        return token;
    default:
        break;
    }

    const qsizetype start = m_pos;
    while (m_pos < m_size && !EndsText[uchar(m_data[m_pos])])
        ++m_pos;
    token.type = Text;
    token.text = std::string_view(m_data + start, size_t(m_pos - start));
    return token;
}

void RtfTokenizer::readControl(Token *token)
{
    if (m_pos >= m_size) {
        // A backslash at the very end: nothing left to name.
        token->type = End;
        return;
    }
    const char first = m_data[m_pos];
    if (!isLetter(first)) {
        ++m_pos;
        if (first == '\'') {
            // \'hh: take what hex digits there are (a truncated escape gives what it holds).
            int value = 0;
            for (int i = 0; i < 2 && m_pos < m_size; ++i) {
                const int digit = hexValue(m_data[m_pos]);
                if (digit < 0)
                    break;
                value = value * 16 + digit;
                ++m_pos;
            }
            token->type = HexByte;
            token->param = value;
            return;
        }
        token->type = ControlSymbol;
        // A backslash before a line end is a paragraph mark (RTF 1.9.1, "\<newline>").
        token->symbol = (first == '\r' || first == '\n') ? '\n' : first;
        if (first == '\r' && m_pos < m_size && m_data[m_pos] == '\n')
            ++m_pos;
        return;
    }

    const qsizetype start = m_pos;
    while (m_pos < m_size && isLetter(m_data[m_pos]))
        ++m_pos;
    const qsizetype length = m_pos - start;
    token->type = ControlWord;
    token->name = std::string_view(m_data + start, size_t(qMin<qsizetype>(length, MaxWordLength)));

    bool negative = false;
    if (m_pos < m_size && m_data[m_pos] == '-' && m_pos + 1 < m_size && isDigit(m_data[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < m_size && isDigit(m_data[m_pos])) {
        // Parameters beyond 32 bits clamp to the int range; all digits are consumed.
        qint64 value = 0;
        constexpr qint64 Limit = qint64(std::numeric_limits<int>::max()) + 1;
        while (m_pos < m_size && isDigit(m_data[m_pos])) {
            if (value < Limit)
                value = value * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        if (negative)
            value = -value;
        value = std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        token->param = int(value);
        token->hasParam = true;
    }
    if (m_pos < m_size && m_data[m_pos] == ' ')
        ++m_pos; // the delimiting space belongs to the control word

    // \binN: N raw bytes follow; step over them here, never more than the file holds.
    if (token->name == "bin" && token->hasParam && token->param > 0) {
        const qsizetype count = qMin<qsizetype>(token->param, m_size - m_pos);
        token->type = Binary;
        token->text = std::string_view(m_data + m_pos, size_t(count));
        m_pos += count;
    }
}
