#pragma once

#include <QByteArrayView>

#include <string_view>

// Splits RTF into its syntax elements, without meaning. Works on a view of the
// whole file; tokens point into it, so the data must outlive them.
class RtfTokenizer
{
public:
    enum Type {
        End,
        GroupStart,
        GroupEnd,
        ControlWord,   // name, and param when hasParam
        ControlSymbol, // symbol
        Text,          // text: a run of literal bytes, CR and LF removed
        HexByte,       // param: the byte of \'hh
        Binary,        // text: the data of \binN, already stepped over
    };

    struct Token {
        Type type = End;
        std::string_view name;
        std::string_view text;
        int param = 0;
        bool hasParam = false;
        char symbol = 0;
    };

    // Control words longer than this are truncated to it (the RTF limit).
    static constexpr int MaxWordLength = 32;

    explicit RtfTokenizer(QByteArrayView data);

    Token next();
    qsizetype position() const { return m_pos; }

private:
    void readControl(Token *token);

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};
