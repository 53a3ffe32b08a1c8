/*
 * Checks a saved state chunk and turns it into a parameter tree for the processor. The chunk has
 * an eight-byte wrapping (magic, then a little-endian text length) and XML text after it. The text
 * must first pass two checks: it must be valid UTF-8, and it must have a narrow XML shape, with an
 * optional declaration, one root, nested elements carrying only attributes, and no text, comments,
 * DTDs, CDATA or processing instructions. Only then is it parsed by JUCE into a ValueTree, which
 * is repaired so that it holds exactly one PARAM child per parameter with a usable value, and so
 * that uiScale, b and index are well-formed. readStateChunk wraps all of this and returns an
 * invalid tree on any failure or exception.
 */
#include "StateGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace kv
{

namespace
{
    constexpr juce::uint32 kChunkMagic = 0x21324356; // "VC2!"

    // The four XML white-space characters; names are ASCII only, so an element or attribute name
    // with any non-ASCII byte is rejected.
    bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    bool isNameStart (char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    bool isNameChar (char c) noexcept { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    /** A cursor over the text with the few reads the shape check needs. */
    struct Scanner
    {
        const char* text;
        size_t size;
        size_t pos = 0;

        bool atEnd() const noexcept { return pos >= size; }
        // Returns '\0' past the end, so a test for one particular character simply fails there and
        // never reads beyond size.
        char peek (size_t ahead = 0) const noexcept { return pos + ahead < size ? text[pos + ahead] : '\0'; }

        bool startsWith (const char* s) const noexcept
        {
            const size_t n = std::strlen (s);
            // Compares only when at least n bytes remain, so a prefix of s at the very end does
            // not count as a match.
            return size - pos >= n && std::memcmp (text + pos, s, n) == 0;
        }

        /** Skips white space; true when there was any. */
        bool skipSpace() noexcept
        {
            const size_t start = pos;
            while (! atEnd() && isSpace (text[pos]))
                ++pos;
            return pos > start;
        }

        /** An element or attribute name: ASCII letters, digits, '_', '-', '.'. */
        bool readName (std::string_view& name) noexcept
        {
            if (atEnd() || ! isNameStart (text[pos]))
                return false;
            const size_t start = pos;
            while (! atEnd() && isNameChar (text[pos]))
                ++pos;
            name = std::string_view (text + start, pos - start);
            return true;
        }

        /** A reference after '&' up to ';': the five named ones, or a character reference to a real character. */
        bool readReference() noexcept
        {
            // pos already sits just after the '&'.
            for (const char* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (named))
                {
                    pos += std::strlen (named);
                    return true;
                }
            }
            if (peek() != '#')
                return false;
            ++pos;
            const bool hex = peek() == 'x';
            if (hex)
                ++pos;
            juce::uint32 code = 0;
            int digits = 0;
            // Accumulates the digits up to ';'. At most seven digits are taken, so the code fits
            // in 32 bits: the largest is 0xFFFFFFF or 9999999.
            for (; ! atEnd() && text[pos] != ';'; ++pos, ++digits)
            {
                const char c = text[pos];
                int d;
                if (isDigit (c))
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    return false;
                if (digits >= 7)
                    return false;
                code = code * (hex ? 16u : 10u) + (juce::uint32) d;
            }
            // Rejects a reference with no ';' before the end, and the empty "&#;" or "&#x;".
            if (atEnd() || digits == 0)
                return false;
            ++pos; // ';'
            // Rejects C0 controls other than tab, LF and CR, surrogates, U+FFFE, U+FFFF and
            // anything past U+10FFFF. For example "&#10;" passes and "&#x1;" fails.
            const bool control = code < 0x20 && code != 0x9 && code != 0xa && code != 0xd;
            const bool surrogate = code >= 0xd800 && code <= 0xdfff;
            return ! control && ! surrogate && code != 0xfffe && code != 0xffff && code <= 0x10ffff;
        }

        /** A quoted attribute value: no '<', only well-formed references. */
        bool readValue() noexcept
        {
            // The value must close with the same kind of quote that opened it.
            const char quote = peek();
            if (quote != '"' && quote != '\'')
                return false;
            ++pos;
            while (! atEnd() && text[pos] != quote)
            {
                const char c = text[pos++];
                if (c == '<')
                    return false;
                if (c == '&' && ! readReference())
                    return false;
            }
            // A value that is still open at the end of the text is rejected.
            if (atEnd())
                return false;
            ++pos;
            return true;
        }

        /** The attributes of an open tag and its end: '>' (opened) or '/>' (closed at once). */
        bool readAttributes (bool& selfClosing)
        {
            std::vector<std::string_view> names;
            for (;;)
            {
                // Each attribute must follow white space, so <a x="1"y="2"> fails at y. An
                // immediate "/>" or ">" needs no space.
                const bool spaced = skipSpace();
                if (startsWith ("/>"))
                {
                    pos += 2;
                    selfClosing = true;
                    break;
                }
                if (peek() == '>')
                {
                    ++pos;
                    selfClosing = false;
                    break;
                }
                std::string_view name;
                if (! spaced || ! readName (name))
                    return false;
                skipSpace();
                if (peek() != '=')
                    return false;
                ++pos;
                skipSpace();
                if (! readValue())
                    return false;
                names.push_back (name);
            }
            // Sorting puts equal names next to each other, so a repeated attribute, such as id
            // given twice, rejects the whole tag.
            std::sort (names.begin(), names.end());
            return std::adjacent_find (names.begin(), names.end()) == names.end();
        }
    };
} // namespace

//==============================================================================
bool isValidUtf8 (const char* bytes, size_t size) noexcept
{
    // Walks the input one sequence at a time. The accepted lead-byte ranges already exclude stray
    // continuation bytes, overlong two-byte leads (C0, C1) and leads above F4.
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    size_t i = 0;
    while (i < size)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra;
        juce::uint32 code;
        if (c >= 0xc2 && c <= 0xdf)      { extra = 1; code = c & 0x1fu; }
        else if (c >= 0xe0 && c <= 0xef) { extra = 2; code = c & 0x0fu; }
        else if (c >= 0xf0 && c <= 0xf4) { extra = 3; code = c & 0x07u; }
        else
            return false; // a continuation byte, an overlong lead, or beyond U+10FFFF
        // Needs extra more bytes after the lead, that is, size - i - 1 >= extra.
        if (size - i <= (size_t) extra)
            return false; // cut off
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char d = s[i + (size_t) k];
            if ((d & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3fu);
        }
        // Catches overlong three- and four-byte forms and out-of-range values: E0 80 80 decodes to
        // 0, below 0x800; ED A0 80 decodes to 0xD800, a surrogate; F4 90 80 80 decodes to
        // 0x110000.
        const juce::uint32 least = extra == 1 ? 0x80u : (extra == 2 ? 0x800u : 0x10000u);
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

bool hasChunkShape (const char* text, size_t size)
{
    Scanner s { text, size };

    // The declaration, only as the very first thing.
    if (s.startsWith ("<?xml") && isSpace (s.peek (5)))
    {
        s.pos += 5;
        while (! s.atEnd() && ! s.startsWith ("?>"))
        {
            if (s.peek() == '<' || s.peek() == '>')
                return false;
            ++s.pos;
        }
        if (s.atEnd())
            return false;
        s.pos += 2;
    }

    // Stack of open element names; each closing tag must match its top.
    std::vector<std::string_view> open;
    int roots = 0;
    for (;;)
    {
        s.skipSpace();
        if (s.atEnd())
            break;
        if (s.peek() != '<')
            return false; // text between elements (or before and after the root)

        ++s.pos;
        // Rejecting '?' and '!' here keeps out DOCTYPEs and comments, and with them any entity
        // definitions, before the parser sees the text.
        if (s.peek() == '?' || s.peek() == '!')
            return false; // processing instruction, DTD, entity declaration, comment, CDATA

        if (s.peek() == '/')
        {
            ++s.pos;
            std::string_view name;
            if (open.empty() || ! s.readName (name) || name != open.back())
                return false;
            s.skipSpace();
            if (s.peek() != '>')
                return false;
            ++s.pos;
            open.pop_back();
            continue;
        }

        std::string_view name;
        if (! s.readName (name))
            return false;
        // A second element at the top level is rejected.
        if (open.empty() && ++roots > 1)
            return false;
        // Depth is checked before the push, so nesting never exceeds kMaxChunkDepth.
        if ((int) open.size() + 1 > kMaxChunkDepth)
            return false;
        bool selfClosing = false;
        if (! s.readAttributes (selfClosing))
            return false;
        if (! selfClosing)
            open.push_back (name);
    }
    // Empty or all-space text gives roots == 0 and fails.
    return roots == 1 && open.empty();
}

// Accepts an optional sign, then digits with an optional fraction (".5" and "5." pass, "." fails),
// then an optional exponent. After its leading zeros, the exponent may have at most four digits:
// "1e00005" passes and "1e12345" fails. Any text left after trimming, such as "nan", "inf" or
// "1x", fails. A value that still converts to a non-finite number is rejected.
bool readFiniteNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    auto p = t.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (p.isDigit()) { ++p; ++digits; }
    if (*p == '.')
    {
        ++p;
        while (p.isDigit()) { ++p; ++digits; }
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! p.isDigit())
            return false;
        while (*p == '0')
            ++p;
        // JUCE's reader keeps the exponent in an int: longer ones would overflow it.
        for (int significant = 0; p.isDigit(); ++p)
            if (++significant > 4)
                return false;
    }
    if (! p.isEmpty())
        return false;
    const double v = t.getDoubleValue();
    if (! std::isfinite (v))
        return false;
    out = v;
    return true;
}

//==============================================================================
namespace
{
    const juce::Identifier kParam ("PARAM"), kId ("id"), kValue ("value"), kUiScale ("uiScale"), kIndex ("index");

    constexpr int kNumFactory = 300;

    juce::ValueTree readChunk (const void* data, int sizeInBytes, const juce::Array<juce::RangedAudioParameter*>& params)
    {
        // The wrapping: magic, length, text.
        if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > kMaxChunkBytes)
            return {};
        const auto* bytes = static_cast<const char*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != kChunkMagic)
            return {};
        const juce::uint32 length = juce::ByteOrder::littleEndianInt (bytes + 4);
        if (length == 0)
            return {};
        // The text is the shorter of the stated length and the bytes present, cut at the first
        // NUL. For example, with 100 bytes and a stated length of 200, 92 bytes are taken.
        size_t textBytes = std::min ((size_t) length, (size_t) sizeInBytes - 8);
        if (const void* nul = std::memchr (bytes + 8, 0, textBytes))
            textBytes = (size_t) (static_cast<const char*> (nul) - (bytes + 8)); // the text ends at its terminator

        // Nothing reaches the framework's string and XML code before these.
        if (! isValidUtf8 (bytes + 8, textBytes) || ! hasChunkShape (bytes + 8, textBytes))
            return {};

        auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) textBytes));
        // The tag is matched ignoring case, then set to exactly "KVOR2" so that later exact
        // comparisons of the type succeed.
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("KVOR2"))
            return {};
        xml->setTagName ("KVOR2");

        auto tree = juce::ValueTree::fromXml (*xml);
        if (! tree.isValid())
            return {};

        // One PARAM entry per parameter, the first one in the chunk; none elsewhere.
        // The search starts after the last entry found: a chunk lists the
        // parameters in their order, so each entry is found at the first look.
        std::vector<bool> seen ((size_t) params.size(), false);
        int next = 0;
        // Searches the parameters in a circle, starting after the last match. When entries come in
        // parameter order, each is found at k = 0, so the whole pass stays linear.
        const auto indexOfId = [&params, &next] (const juce::var& id)
        {
            const auto text = id.toString();
            const int n = params.size();
            for (int k = 0; k < n; ++k)
            {
                const int i = (next + k) % n;
                if (params[i]->paramID == text)
                {
                    next = i + 1;
                    return i;
                }
            }
            return -1;
        };
        // c advances only when a child is kept, because removeChild moves the later children down
        // into slot c.
        for (int c = 0; c < tree.getNumChildren();)
        {
            auto child = tree.getChild (c);
            const int i = child.hasProperty (kId) ? indexOfId (child.getProperty (kId)) : -1;
            // Drops a second entry for the same parameter, and any non-PARAM child that carries a
            // parameter's id. Children whose id names no parameter are left as they are.
            if (i >= 0 && (! child.hasType (kParam) || seen[(size_t) i]))
            {
                tree.removeChild (c, nullptr);
                continue;
            }
            if (i >= 0)
            {
                seen[(size_t) i] = true;
                double v = 0.0;
                // A value that is present but is not a finite number within ±3.0e38 becomes the
                // parameter's default plain value, which keeps it inside float range. An absent
                // value is left absent.
                if (child.hasProperty (kValue)
                    && ! (readFiniteNumber (child.getProperty (kValue).toString(), v) && std::abs (v) <= 3.0e38))
                {
                    auto* p = params[i];
                    child.setProperty (kValue, (double) p->convertFrom0to1 (p->getDefaultValue()), nullptr);
                }
            }
            ++c;
        }
        // Appends a default entry for every parameter the chunk did not list, so the tree covers
        // all parameters.
        for (int i = 0; i < params.size(); ++i)
        {
            if (seen[(size_t) i])
                continue;
            auto* p = params[i];
            juce::ValueTree child (kParam);
            child.setProperty (kId, p->paramID, nullptr);
            child.setProperty (kValue, (double) p->convertFrom0to1 (p->getDefaultValue()), nullptr);
            tree.appendChild (child, nullptr);
        }

        // The editor's scale, or "not set".
        if (tree.hasProperty (kUiScale))
        {
            double scale = 0.0;
            // A scale that does not parse, or lies outside (0, 2) or outside the editor's limits,
            // becomes 0, which means no scale is set.
            if (! readFiniteNumber (tree.getProperty (kUiScale).toString(), scale)
                || ! (scale > 0.0 && scale < 2.0 && (float) scale >= kMinUiScale && (float) scale <= kMaxUiScale))
                tree.setProperty (kUiScale, 0.0, nullptr);
        }

        // B: only numbers the framework's reader can take; anything else means no B.
        const juce::Identifier kB ("b");
        if (tree.hasProperty (kB))
        {
            // Splits b on spaces. One bad number empties the whole property, so B is never
            // half-read.
            auto pieces = juce::StringArray::fromTokens (tree.getProperty (kB).toString(), " ", "");
            pieces.removeEmptyStrings (false);
            for (const auto& piece : pieces)
            {
                double v = 0.0;
                if (! readFiniteNumber (piece, v))
                {
                    tree.setProperty (kB, juce::String(), nullptr);
                    break;
                }
            }
        }

        // The factory index as a plain whole number in the factory list (text
        // such as "-2147483648" must never reach an integer conversion).
        if (tree.hasProperty (kIndex))
        {
            // Text that is not a number reads as 0. The value is clamped to the factory list and
            // truncated: "2.7" gives 2, "1e4" gives 299 and "-2147483648" gives 0.
            double index = 0.0;
            if (! readFiniteNumber (tree.getProperty (kIndex).toString(), index))
                index = 0.0;
            tree.setProperty (kIndex, (int) juce::jlimit (0.0, (double) (kNumFactory - 1), index), nullptr);
        }
        return tree;
    }
} // namespace

juce::ValueTree readStateChunk (const void* data, int sizeInBytes,
                                const juce::Array<juce::RangedAudioParameter*>& params) noexcept
{
    // Any exception while reading, such as a failed allocation, gives an invalid tree, so nothing
    // escapes this noexcept function.
    try
    {
        return readChunk (data, sizeInBytes, params);
    }
    catch (...)
    {
        return {};
    }
}

} // namespace kv
