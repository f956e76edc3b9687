/*
 * Rewrites the HTML of a mail in one pass, keeping only listed tags and attributes. run() copies
 * text as it stands and hands each tag to tag(), which reads all its attributes and then drops it,
 * drops it with its content, or builds it anew. Pictures go to image(), which writes a re-encoded
 * data address or a text placeholder. The methods share m_pos, which only moves forward and is
 * left at the next unread character, and append their results to m_out.
 */
#include "mail_body_sanitiser.h"

#include "inline_image.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QUrl>

namespace MailBodySanitiser {
namespace {

using Attribute = QPair<QString, QString>;  // name in lower case, decoded value

// Tags that are kept (with their allowed attributes); everything else is dropped.
const QSet<QString> &keptTags()
{
    // "img" is listed to get past the check in tag(); image() then writes it, not the general
    // code.
    static const QSet<QString> tags{
        "a",    "abbr",  "address", "b",      "big",    "blockquote", "br",   "caption", "center", "cite", "code",
        "dd",   "del",   "div",     "dl",     "dt",     "em",         "font", "h1",      "h2",     "h3",   "h4",
        "h5",   "h6",    "hr",      "i",      "kbd",    "li",         "ol",   "p",       "pre",    "q",    "s",
        "samp", "small", "span",    "strike", "strong", "sub",        "sup",  "table",   "tbody",  "td",   "tfoot",
        "th",   "thead", "tr",      "tt",     "u",      "ul",         "var",  "img"};
    return tags;
}

// Tags dropped together with everything up to their end tag.
const QSet<QString> &droppedWithContent()
{
    // Removing just the tags would leave their content behind: the rules of a "style" element
    // would appear as text in the mail.
    static const QSet<QString> tags{"script",   "style",    "iframe",   "object", "applet",   "textarea", "select",
                                    "noscript", "noembed",  "noframes", "xmp",    "template", "title",    "svg",
                                    "math",     "frameset", "head",     "audio",  "video",    "canvas",   "button"};
    return tags;
}

const QSet<QString> &keptAttributes()
{
    // "src" is absent because image() alone reads it. "href" and "style" are listed, but tag()
    // checks their values further.
    static const QSet<QString> names{"href",    "alt",     "title",  "width",       "height",      "align", "valign",
                                     "colspan", "rowspan", "border", "cellpadding", "cellspacing", "color", "face",
                                     "size",    "bgcolor", "style",  "dir",         "start",       "type",  "value"};
    return names;
}

// The colon belongs to a name, so "<a:b>" is read as the unknown tag "a:b" and not as the kept tag
// "a".
bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

// Decodes the character references a renderer would decode in an attribute value.
QString decodeReferences(const QString &value)
{
    // A name outside this list stays as written: "&copy;" keeps its "&", which escapeAttribute()
    // later writes as "&amp;".
    static const QList<QPair<QString, QChar>> named{
        {"amp", u'&'},         {"lt", u'<'},    {"gt", u'>'},  {"quot", u'"'}, {"apos", u'\''},
        {"nbsp", QChar(0xa0)}, {"colon", u':'}, {"sol", u'/'}, {"tab", u'\t'}, {"newline", u'\n'}};
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'&') {
            out += value[i];
            continue;
        }
        qsizetype end = i + 1;
        // At most 11 characters are taken as the body. For "&#x6A;" the body is "#x6A" and next is
        // 6, behind the semicolon; code 0x6A adds "j".
        while (end < value.size() && end - i < 12 && (value[end].isLetterOrNumber() || value[end] == u'#'))
            ++end;
        const QString body = value.mid(i + 1, end - i - 1);
        // The semicolon is optional, since renderers also decode "&#106" without one.
        const qsizetype next = end < value.size() && value[end] == u';' ? end + 1 : end;
        bool decoded = false;
        if (body.startsWith(u'#')) {
            bool ok = false;
            const uint code = body.size() > 1 && (body[1] == u'x' || body[1] == u'X') ? body.mid(2).toUInt(&ok, 16)
                                                                                      : body.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10ffff) {
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                decoded = true;
            }
        } else {
            for (const auto &[name, character] : named)
                if (body.compare(name, Qt::CaseInsensitive) == 0) {
                    out += character;
                    decoded = true;
                    break;
                }
        }
        // One less than next, because the loop adds one. If nothing was decoded, only the "&" is
        // written and the characters after it are read as ordinary text.
        if (decoded)
            i = next - 1;
        else
            out += u'&';
    }
    return out;
}

QString escapeAttribute(const QString &value)
{
    // Values arrive decoded and are encoded once here, so a renderer that decodes them once gets
    // exactly the value that was checked.
    QString out = value.toHtmlEscaped();  // & < > "
    out.replace(u'\'', QStringLiteral("&#39;"));
    return out;
}

// The value without white space and control characters, in lower case: what a lenient
// parser might see.
QString squeezed(const QString &value)
{
    QString out;
    // The first test drops control characters, the second also wider white space such as the
    // no-break space: "U R L (" becomes "url(".
    for (const QChar c : value)
        if (c.unicode() > 0x20 && !c.isSpace())
            out += c.toLower();
    return out;
}

bool isAllowedLink(const QString &href)
{
    const QString trimmed = href.trimmed();
    // Browsers remove tabs and line breaks inside an address, so one split by a tab could turn
    // into another scheme than the one checked here.
    for (const QChar c : trimmed)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    // QUrl gives the scheme in lower case, so "HTTPS" matches too. A relative address has no
    // scheme and is refused.
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    return scheme == u"mailto";
}

// Keeps the declarations of a style attribute that can fetch nothing.
QString cleanStyle(const QString &style)
{
    static const QStringList refused{"url(", "image", "import", "expression", "behavior", "binding", "\\", "/*", "src"};
    QStringList kept;
    // Each declaration is judged alone: "color: red; background: url(x)" keeps "color: red".
    for (const QString &declaration : style.split(u';', Qt::SkipEmptyParts)) {
        const QString plain = squeezed(declaration);
        if (plain.isEmpty())
            continue;
        bool safe = true;
        for (const QString &word : refused)
            safe = safe && !plain.contains(word);
        if (safe)
            kept << declaration.trimmed();
    }
    return kept.join(QStringLiteral("; "));
}

class Sanitiser
{
public:
    Sanitiser(const QString &html, const QString &placeholder)
        : m_html(html)
        , m_placeholder(placeholder)
    {
    }

    QString run()
    {
        while (m_pos < m_html.size()) {
            const QChar c = m_html[m_pos];
            if (c != u'<') {
                m_out += c;
                ++m_pos;
                continue;
            }
            const QChar next = m_pos + 1 < m_html.size() ? m_html[m_pos + 1] : QChar();
            // Must come before the test for "!", which it also satisfies: a comment may contain
            // ">" and ends only at "-->".
            if (m_html.mid(m_pos, 4) == QLatin1String("<!--")) {
                skipPast(QStringLiteral("-->"), m_pos + 4);
            } else if (next == u'!' || next == u'?') {
                skipPast(QStringLiteral(">"), m_pos + 2);
            } else if (next.isLetter() || (next == u'/' && m_pos + 2 < m_html.size() && m_html[m_pos + 2].isLetter())) {
                tag();
            } else {
                // Escaped so that it cannot form a tag with what follows once something between is
                // dropped: "<<x>script>" comes out as "&lt;script>".
                m_out += QStringLiteral("&lt;");
                ++m_pos;
            }
        }
        return m_out;
    }

private:
    // Moves behind the next `end` from `from`, or to the end of the text.
    void skipPast(const QString &end, qsizetype from)
    {
        const qsizetype found = m_html.indexOf(end, from);
        m_pos = found < 0 ? m_html.size() : found + end.size();
    }

    void tag()
    {
        ++m_pos;  // '<'
        // In range, because run() calls this only when a letter, or "/" and a letter, follows the
        // "<".
        const bool closing = m_html[m_pos] == u'/';
        if (closing)
            ++m_pos;
        qsizetype start = m_pos;
        while (m_pos < m_html.size() && isNameCharacter(m_html[m_pos]))
            ++m_pos;
        const QString name = m_html.mid(start, m_pos - start).toLower();
        QList<Attribute> attributes;
        // Read even for tags that will be dropped: this moves m_pos behind the closing ">", and a
        // ">" inside quotes does not end the tag.
        if (!readAttributes(attributes)) {
            m_pos = m_html.size();  // an unfinished tag: the rest is dropped
            return;
        }
        if (droppedWithContent().contains(name)) {
            if (!closing)
                skipElementContent(name);
            return;
        }
        // Only the tag goes; what it encloses is still sanitised, so "<form><b>x</b></form>" gives
        // "<b>x</b>".
        if (!keptTags().contains(name))
            return;
        if (closing) {
            // These elements have no end tag, and browsers turn "</br>" into another line break.
            if (name != u"img" && name != u"br" && name != u"hr")
                m_out += QStringLiteral("</") + name + u'>';
            return;
        }
        if (name == u"img")
            return image(attributes);
        m_out += u'<' + name;
        for (const auto &[attribute, value] : attributes) {
            if (!keptAttributes().contains(attribute))
                continue;
            QString kept = value;
            if (attribute == u"href") {
                if (name != u"a" || !isAllowedLink(value))
                    continue;
                // Trimmed as in isAllowedLink(), so the address written is the one that was
                // checked.
                kept = value.trimmed();
            } else if (attribute == u"style") {
                kept = cleanStyle(value);
                if (kept.isEmpty())
                    continue;
            } else if (squeezed(value).contains(QStringLiteral("url("))) {
                continue;
            }
            m_out += u' ' + attribute + QStringLiteral("=\"") + escapeAttribute(kept) + u'"';
        }
        m_out += u'>';
    }

    void image(const QList<Attribute> &attributes)
    {
        QString src, alt, width, height;
        for (const auto &[attribute, value] : attributes) {
            if (attribute == u"src")
                src = value;
            else if (attribute == u"alt")
                alt = value.trimmed();
            else if ((attribute == u"width" || attribute == u"height")
                     && !squeezed(value).contains(QStringLiteral("url(")))
                (attribute == u"width" ? width : height) = value.trimmed();  // the rule of every other attribute
        }
        // A web address is no data address and fails here, so remote pictures end as the
        // placeholder and are not fetched.
        if (const auto picture = InlineImage::safeDataUrl(src)) {
            m_out += QStringLiteral("<img src=\"") + escapeAttribute(*picture) + u'"';
            if (!width.isEmpty())
                m_out += QStringLiteral(" width=\"") + escapeAttribute(width) + u'"';
            if (!height.isEmpty())
                m_out += QStringLiteral(" height=\"") + escapeAttribute(height) + u'"';
            m_out += u'>';
            return;
        }
        // With the placeholder "Image" and the alt text "logo" this writes "[Image: logo]".
        const QString text = alt.isEmpty() ? m_placeholder : m_placeholder + QStringLiteral(": ") + alt;
        m_out += QStringLiteral("[") + text.toHtmlEscaped() + u']';
    }

    // Reads attributes up to and including '>'; false when the text ends first.
    bool readAttributes(QList<Attribute> &attributes)
    {
        while (m_pos < m_html.size()) {
            const QChar c = m_html[m_pos];
            if (c == u'>') {
                ++m_pos;
                return true;
            }
            // Skipping "/" here also keeps the loop moving: the name loop below stops at it
            // without advancing.
            if (c.isSpace() || c == u'/' || c == u'"' || c == u'\'' || c == u'=') {
                ++m_pos;
                continue;
            }
            const qsizetype start = m_pos;
            while (m_pos < m_html.size() && !m_html[m_pos].isSpace() && m_html[m_pos] != u'>' && m_html[m_pos] != u'='
                   && m_html[m_pos] != u'/')
                ++m_pos;
            const QString name = m_html.mid(start, m_pos - start).toLower();
            while (m_pos < m_html.size() && m_html[m_pos].isSpace())
                ++m_pos;
            // Stays empty for an attribute without "=".
            QString value;
            if (m_pos < m_html.size() && m_html[m_pos] == u'=') {
                ++m_pos;
                while (m_pos < m_html.size() && m_html[m_pos].isSpace())
                    ++m_pos;
                if (m_pos < m_html.size() && (m_html[m_pos] == u'"' || m_html[m_pos] == u'\'')) {
                    const QChar quote = m_html[m_pos];
                    const qsizetype end = m_html.indexOf(quote, m_pos + 1);
                    // With the closing quote missing, the end of the tag is unknown, and tag()
                    // drops the rest of the mail.
                    if (end < 0)
                        return false;
                    value = m_html.mid(m_pos + 1, end - m_pos - 1);
                    m_pos = end + 1;
                } else {
                    const qsizetype valueStart = m_pos;
                    // Only white space or ">" ends an unquoted value, so slashes in an address
                    // stay part of it.
                    while (m_pos < m_html.size() && !m_html[m_pos].isSpace() && m_html[m_pos] != u'>')
                        ++m_pos;
                    value = m_html.mid(valueStart, m_pos - valueStart);
                }
            }
            // Decoded before any check, so "&#106;avascript:" is judged as "javascript:".
            attributes.append({name, decodeReferences(value)});
        }
        return false;
    }

    // Moves behind "</name" … ">", or to the end of the text.
    void skipElementContent(const QString &name)
    {
        const QString end = QStringLiteral("</") + name;
        qsizetype from = m_pos;
        while (true) {
            const qsizetype found = m_html.indexOf(end, from, Qt::CaseInsensitive);
            if (found < 0) {
                m_pos = m_html.size();
                return;
            }
            const qsizetype after = found + end.size();
            // The name must end here: "</headers>" does not close "head", and the search goes on.
            // Nesting is not counted; what follows the first real end tag returns to run() and is
            // sanitised as usual.
            if (after >= m_html.size() || !isNameCharacter(m_html[after])) {
                skipPast(QStringLiteral(">"), after);
                return;
            }
            from = after;
        }
    }

    // References, not copies: both strings must outlive the object, as they do in sanitise(),
    // where it lasts for one expression.
    const QString &m_html;
    const QString &m_placeholder;
    qsizetype m_pos = 0;
    QString m_out;
};

}  // namespace

QString sanitise(const QString &html, const QString &imagePlaceholder)
{
    return Sanitiser(html, imagePlaceholder).run();
}

}  // namespace MailBodySanitiser
