#include "custom_code/actions/mask_values.h"

#include <algorithm>

// E-mail addresses: an ASCII local part and domain as the plain pattern reads them, with the
// forms mail and chat give them (one space or a line break beside the "@", a line wrapped
// after a dot).
namespace solvane::masking {

namespace {

// The characters of a local part: the address standard's atext ("sales&marketing",
// "bounce+sara=example.com", "o'neil", "{dept}", "dept/sales") and the dots between its atoms.
bool isLocalChar(char32_t c) {
    if (isAsciiAlnum(c)) {
        return true;
    }
    switch (c) {
    case '.':
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '/':
    case '=':
    case '?':
    case '^':
    case '_':
    case '`':
    case '{':
    case '|':
    case '}':
    case '~':
        return true;
    default:
        return false;
    }
}

// Of the local part's characters, the ones prose also puts between a word and an address
// ("John Smith/faisal@...", "12/sara@...", "INFO|sara@..."): an address read across them is
// settled against the names and values found before it, as one read across an invisible mark.
bool partsNeighbours(char32_t c) {
    return c == '/' || c == '|';
}

bool isLabelChar(char32_t c) {
    return isAsciiAlnum(c) || c == '-';
}

bool equalsLower(const char32_t* p, std::int32_t length, const char* word) {
    std::int32_t k = 0;
    for (; k < length && word[k]; ++k) {
        const char32_t u = p[k] >= 'A' && p[k] <= 'Z' ? p[k] - 'A' + 'a' : p[k];
        if (u != char32_t(word[k])) {
            return false;
        }
    }
    return k == length && word[k] == 0;
}

// The names a form or a setting gives an address ("email=sara@...").
bool isAddressKey(const char32_t* c, std::int32_t from, std::int32_t to) {
    static const char* const keys[] = {"email",   "e-mail",  "mail",     "to",      "from",      "cc",
                                       "bcc",     "user",    "username", "login",   "recipient", "sender",
                                       "contact", "address", "account",  "reply-to"};
    for (const char* key : keys) {
        if (equalsLower(c + from, to - from, key)) {
            return true;
        }
    }
    return false;
}

// A query string's "key=" before the address ("?email=sara@...", "&to=sara@...", "email=" at
// the start): the key is the link's or the setting's, the value after it the address. A key is
// letters, digits, "_", "-" and "." after "?", "&" or ";", or one of the names of an address
// at the start; an "=" after other characters belongs to the address
// ("bounce+sara.khan=example.com@...", "hassan=hr@...").
std::int32_t afterQueryKey(const char32_t* c, std::int32_t from, std::int32_t localEnd) {
    std::int32_t equals = -1;
    for (std::int32_t k = localEnd - 1; k > from; --k) {
        if (c[k] == '=') {
            equals = k;
            break;
        }
    }
    if (equals < 0) {
        return from;
    }
    std::int32_t key = equals;
    while (key > from &&
           (isAsciiAlnum(c[key - 1]) || c[key - 1] == '_' || c[key - 1] == '-' || c[key - 1] == '.')) {
        --key;
    }
    const bool delimited = key == from ? isAddressKey(c, key, equals)
                                       : c[key - 1] == '?' || c[key - 1] == '&' || c[key - 1] == ';';
    return key < equals && delimited ? equals + 1 : from;
}

// A file name written with its scale ("icon@2x.png") has an address's shape; no domain ends
// in a file type.
bool isFileType(const char32_t* p, std::int32_t length) {
    static const char* const types[] = {"png", "jpg",  "jpeg", "gif", "svg",  "webp", "bmp",   "tif", "tiff",
                                        "ico", "heic", "pdf",  "doc", "docx", "xls",  "xlsx",  "ppt", "pptx",
                                        "txt", "csv",  "json", "xml", "yaml", "yml",  "html",  "htm", "css",
                                        "js",  "mp3",  "mp4",  "wav", "avi",  "mkv",  "rar",   "gz",  "tar",
                                        "exe", "dmg",  "apk",  "psd", "eps",  "woff", "woff2", "ttf", "otf"};
    for (const char* type : types) {
        if (equalsLower(p, length, type)) {
            return true;
        }
    }
    return false;
}

// The top-level domains an address split by a space or line break around its "@" must end
// in: a country's two letters or one of the old generic ones. ("hi @john.smith" is a mention.)
bool isCommonTopLevel(const char32_t* p, std::int32_t length) {
    if (length == 2) {
        return true;
    }
    static const char* const generic[] = {"com", "net", "org", "edu", "gov", "mil", "int", "info", "biz"};
    for (const char* g : generic) {
        if (equalsLower(p, length, g)) {
            return true;
        }
    }
    return false;
}

// Whether the letters and digits at p are the local part of an address: an "@" follows them.
bool localPartAt(const TextView& v, std::int32_t p) {
    const char32_t* c = v.chars.data();
    std::int32_t q = p;
    while (q < v.size() && q - p < 64 && isLocalChar(c[q])) {
        ++q;
    }
    return q < v.size() && c[q] == '@';
}

} // namespace

void findEmails(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    std::int32_t resume = 0;
    std::int32_t previousAt = -1;
    for (const std::int32_t a : starts.ats) {
        const std::int32_t bound = std::max(resume, previousAt + 1);
        previousAt = a;
        // One space or a line break may stand on either side of the "@".
        std::int32_t localEnd = a;
        bool split = false;
        if (localEnd - 1 > bound && (c[localEnd - 1] == ' ' || c[localEnd - 1] == '\n') &&
            isLocalChar(c[localEnd - 2])) {
            --localEnd;
            split = true;
        }
        // The local part from the "@" back to an invisible or direction mark, a slash or a
        // bar; read across them it may start earlier (`through`): whether the letters before
        // one are the address's or a neighbour's ("Maria Gonzalez" and a mark before
        // "laylah26@...") is settled once names are found. Across a slash or a bar only one part
        // with letters and no dot joins: not "12/" ("12/sara@..." starts at "sara"), nor a
        // link's path ("https://x.org/unsubscribe/sara%40y.com").
        std::int32_t through = localEnd;
        std::int32_t start = localEnd;
        while (through > bound && isLocalChar(c[through - 1])) {
            if (partsNeighbours(c[through - 1])) {
                bool letters = false;
                bool dot = false;
                std::int32_t k = through - 2;
                for (; k >= bound && isLocalChar(c[k]) && !partsNeighbours(c[k]); --k) {
                    letters = letters || isAsciiLetter(c[k]);
                    dot = dot || c[k] == '.';
                }
                const bool link = k >= 0 && c[k] == '/' && c[through - 1] == '/';
                if (!letters || dot || link) {
                    break;
                }
            }
            --through;
            if (start == through + 1 && !v.markBefore(start) && !partsNeighbours(c[through])) {
                start = through;
            }
        }
        // An address starts with a letter, digit or underscore after a query's key: quotes,
        // dots, brackets and marks of emphasis before it are the sentence's.
        const auto firstChar = [&](std::int32_t from) {
            from = afterQueryKey(c, from, localEnd);
            while (from < localEnd && !isAsciiAlnum(c[from]) && c[from] != '_') {
                ++from;
            }
            return from;
        };
        through = firstChar(through);
        start = firstChar(start);
        if (start == localEnd) {
            start = through; // a mark right before the "@"
        }
        if (start == localEnd) {
            continue;
        }
        std::int32_t j = a + 1;
        if (j + 1 < n && (c[j] == '\n' || c[j] == ' ') && isLabelChar(c[j + 1])) {
            ++j;
            split = true;
        }
        std::int32_t end = -1;
        std::int32_t top = -1;
        int label = 0;
        while (j < n) {
            // An invisible mark inside a label is read through, but ends the domain before a
            // capital after small letters ("sara@x.com" and a mark before "Thanks") or before
            // the next address ("a@x.ae" and a mark before "b@y.ae").
            const std::int32_t labelStart = j;
            bool ended = false;
            while (j < n && isLabelChar(c[j])) {
                if (j > labelStart && v.markBefore(j) &&
                    ((isAsciiLetter(c[j]) && c[j] <= 'Z' && c[j - 1] >= 'a') || localPartAt(v, j))) {
                    ended = true;
                    break;
                }
                ++j;
            }
            if (j == labelStart) {
                break;
            }
            if (label > 0) {
                // The top-level domain: the label's leading letters.
                std::int32_t letters = labelStart;
                while (letters < j && isAsciiLetter(c[letters])) {
                    ++letters;
                }
                if (letters - labelStart >= 2) {
                    end = letters;
                    top = labelStart;
                }
            }
            ++label;
            if (ended) {
                break;
            }
            if (j + 1 < n && c[j] == '.' && isLabelChar(c[j + 1])) {
                ++j;
            } else if (j + 2 < n && c[j] == '.' && c[j + 1] == '\n' && isLabelChar(c[j + 2]) &&
                       !(c[j + 2] >= 'A' && c[j + 2] <= 'Z')) {
                // wrapped after a dot; a capital there starts the next sentence
                j += 2;
            } else {
                break;
            }
        }
        if (end < 0 || isFileType(c + top, end - top) || (split && !isCommonTopLevel(c + top, end - top))) {
            continue;
        }
        out.push_back(Found{start, end, Kind::Email, 0, -1, 0, through < start ? through : -1});
        resume = end;
    }
}

} // namespace solvane::masking
