#include "app/quoted_name.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvel::app {
namespace {

// What one character of a name asks of the quoting.
enum class CharacterKind {
    kPlain,       // needs no quotes
    kPlainHere,   // needs no quotes where it stands, but rules out the double-quoted form
    kQuoted,      // needs quotes; double quotes will do
    kSpecial,     // needs quotes; a shell expands it inside double quotes, or might
    kSingleQuote, // needs quotes; inside single quotes it is written '\''
    kUnprintable, // written as an escape inside $'...'
};

struct Character {
    std::string_view bytes;
    CharacterKind kind;
};

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

// The length of the valid UTF-8 sequence that starts text (at least 2 bytes), with its code
// point; 0 when the sequence is invalid: overlong, a surrogate, beyond U+10FFFF or cut short.
std::size_t MultibyteLength(std::string_view text, std::uint32_t& code_point) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
        code_point = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
        code_point = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
        code_point = lead & 0x07U;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!IsContinuation(byte)) {
            return 0;
        }
        code_point = (code_point << 6U) | (byte & 0x3FU);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < least || code_point > 0x10FFFF || surrogate) {
        return 0;
    }
    return length;
}

// C1 controls, and the separators some programs take for a line break.
bool IsUnprintable(std::uint32_t code_point) {
    return (code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x2028 ||
           code_point == 0x2029;
}

bool IsPlainAscii(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case '@':
    case ']':
    case '_':
#ifdef _WIN32
    case '\\': // the separator of Windows' paths, nothing special to its shells
#endif
        return true;
    default:
        return false;
    }
}

CharacterKind AsciiKind(char c, std::size_t at, std::size_t name_size, NameQuoting quoting) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
        return CharacterKind::kUnprintable;
    }
    if (IsPlainAscii(c)) {
        return CharacterKind::kPlain;
    }
    switch (c) {
    case ':':
        return quoting == NameQuoting::kLeadingName ? CharacterKind::kQuoted
                                                    : CharacterKind::kPlain;
    case ' ':
        return CharacterKind::kQuoted;
    case '#': // a comment, or a home folder, at the start of a word only
    case '~':
        return at == 0 ? CharacterKind::kQuoted : CharacterKind::kPlainHere;
    case '{': // a group of commands when it stands alone
    case '}':
        return name_size == 1 ? CharacterKind::kQuoted : CharacterKind::kPlainHere;
    case '\'':
        return CharacterKind::kSingleQuote;
    default:
        return CharacterKind::kSpecial;
    }
}

// The name cut into characters: one byte each for ASCII and for every byte that is not part of
// valid UTF-8, a whole sequence for the rest.
std::vector<Character> Characters(std::string_view name, NameQuoting quoting) {
    std::vector<Character> characters;
    std::size_t at = 0;
    while (at < name.size()) {
        const std::string_view rest = name.substr(at);
        if (static_cast<unsigned char>(rest[0]) < 0x80) {
            characters.push_back({rest.substr(0, 1), AsciiKind(rest[0], at, name.size(), quoting)});
            ++at;
            continue;
        }
        std::uint32_t code_point = 0;
        const std::size_t length = MultibyteLength(rest, code_point);
        if (length == 0) {
            characters.push_back({rest.substr(0, 1), CharacterKind::kUnprintable});
            ++at;
            continue;
        }
        characters.push_back({rest.substr(0, length), IsUnprintable(code_point)
                                                          ? CharacterKind::kUnprintable
                                                          : CharacterKind::kPlain});
        at += length;
    }
    return characters;
}

void AppendEscape(std::string& text, unsigned char byte) {
    switch (byte) {
    case '\a':
        text += "\\a";
        return;
    case '\b':
        text += "\\b";
        return;
    case '\t':
        text += "\\t";
        return;
    case '\n':
        text += "\\n";
        return;
    case '\v':
        text += "\\v";
        return;
    case '\f':
        text += "\\f";
        return;
    case '\r':
        text += "\\r";
        return;
    default:
        break;
    }
    text += '\\';
    text += static_cast<char>('0' + ((byte >> 6U) & 7U));
    text += static_cast<char>('0' + ((byte >> 3U) & 7U));
    text += static_cast<char>('0' + (byte & 7U));
}

// 'plain'\''quote'$'\n''after': single quotes, a quote closed and escaped, escapes in $'...'.
std::string SingleQuoted(const std::vector<Character>& characters) {
    std::string text = "'";
    bool escaping = false;
    for (const Character& character : characters) {
        if (character.kind == CharacterKind::kUnprintable) {
            if (!escaping) {
                text += "'$'";
                escaping = true;
            }
            for (const char byte : character.bytes) {
                AppendEscape(text, static_cast<unsigned char>(byte));
            }
            continue;
        }
        if (escaping) {
            text += "''";
            escaping = false;
        }
        if (character.kind == CharacterKind::kSingleQuote) {
            text += "'\\''";
        } else {
            text += character.bytes;
        }
    }
    text += "'";
    return text;
}

} // namespace

std::string QuotedName(std::string_view name, NameQuoting quoting) {
    const std::vector<Character> characters = Characters(name, quoting);
    bool needs_quotes = name.empty() || quoting == NameQuoting::kAlways;
    bool has_single_quote = false;
    bool double_quotes_do = true;
    for (const Character& character : characters) {
        switch (character.kind) {
        case CharacterKind::kPlain:
            break;
        case CharacterKind::kPlainHere:
            double_quotes_do = false;
            break;
        case CharacterKind::kQuoted:
            needs_quotes = true;
            break;
        case CharacterKind::kSpecial:
        case CharacterKind::kUnprintable:
            needs_quotes = true;
            double_quotes_do = false;
            break;
        case CharacterKind::kSingleQuote:
            needs_quotes = true;
            has_single_quote = true;
            break;
        }
    }
    if (!needs_quotes) {
        return std::string(name);
    }
    if (has_single_quote && double_quotes_do) {
        // Appended rather than "\"" + ... + "\"", which GCC 12 warns of falsely (-Wrestrict).
        std::string quoted;
        quoted.reserve(name.size() + 2);
        quoted.append(1, '"').append(name).append(1, '"');
        return quoted;
    }
    return SingleQuoted(characters);
}

} // namespace tarvel::app
