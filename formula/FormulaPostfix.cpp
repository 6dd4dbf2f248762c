#include "formula/FormulaPostfix.h"

#include <cstdlib>
#include <locale.h>
#include <string>

#include "platform/CLocale.h"

namespace {

int SkipDigits(const CString& text, int i) {
    while (i < text.GetLength() && IsDigitChar(text[i])) ++i;
    return i;
}

// Length of the leading decimal number of text, 0 when it does not start with one.
int NumberPrefixLength(const CString& text) {
    const int n = text.GetLength();
    int i = SkipDigits(text, 0);
    bool digits = i > 0;
    if (i < n && text[i] == u'.') {
        const int fraction = SkipDigits(text, i + 1);
        digits = digits || fraction > i + 1;
        i = fraction;
    }
    if (!digits) return 0;
    // An exponent counts only when digits follow its letter (and optional sign).
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        int j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) ++j;
        const int end = SkipDigits(text, j);
        if (end > j) i = end;
    }
    return i;
}

}  // namespace

void SplitFormulaPostfix(const CString& postfix, CStringArray& pieces) {
    pieces.RemoveAll();
    int start = 0;
    while (start <= postfix.GetLength()) {
        int end = postfix.Find(kFormulaPostfixSeparator, start);
        if (end < 0) end = postfix.GetLength();
        if (end > start) pieces.Add(postfix.Mid(start, end - start));
        start = end + 1;
    }
}

char16_t FormulaOperatorOf(const CString& piece) {
    const int pos = piece.FindOneOf(u"+-/*X");
    return pos < 0 ? char16_t(0) : piece[pos];
}

double ReadFormulaNumber(const CString& piece) {
    const int length = NumberPrefixLength(piece);
    if (length == 0) return 0.0;
    // The prefix is plain ASCII; strtod_l rounds exactly and gives infinity on overflow.
    std::string ascii(static_cast<size_t>(length), '\0');
    for (int i = 0; i < length; ++i) ascii[static_cast<size_t>(i)] = static_cast<char>(piece[i]);
    return strtod_l(ascii.c_str(), nullptr, CLocale());
}
