// Mail bodies are HTML from strangers. Whatever the input, the sanitised body is HTML
// made only of the kept tags and attributes, written in one plain form: links only to
// http(s) hosts or mailto, images only inline PNG pictures made anew, no style that can fetch
// anything; and sanitising it again changes nothing.
#include "fuzz_support.h"
#include "mail_body_sanitiser.h"

#include <QSet>
#include <QUrl>

namespace {

const QString placeholder = QStringLiteral("remote image not loaded");

// What a lenient renderer might read: no white space or control characters, lower case.
QString squeezed(const QString &value)
{
    QString out;
    for (const QChar c : value)
        if (c.unicode() > 0x20 && !c.isSpace())
            out += c.toLower();
    return out;
}

QString unescaped(QString value)
{
    value.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    value.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    value.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    value.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    value.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return value;
}

void checkAttribute(const QString &tag, const QString &name, const QString &value)
{
    static const QSet<QString> allowed{"href",   "alt",         "title",       "width",  "height", "align",
                                       "valign", "colspan",     "rowspan",     "border", "color",  "face",
                                       "size",   "bgcolor",     "style",       "dir",    "start",  "type",
                                       "value",  "cellpadding", "cellspacing", "src"};
    FUZZ_CHECK(allowed.contains(name));
    FUZZ_CHECK(name != u"src" || tag == u"img");
    FUZZ_CHECK(name != u"href" || tag == u"a");
    const QString plain = squeezed(value);
    if (name == u"href")
        FUZZ_CHECK(plain.startsWith(QStringLiteral("http://")) || plain.startsWith(QStringLiteral("https://"))
                   || plain.startsWith(QStringLiteral("mailto:")));
    else if (name == u"src")
        FUZZ_CHECK(value.startsWith(QStringLiteral("data:image/png;base64,iVBORw0KGgo")));
    else
        FUZZ_CHECK(!plain.contains(QStringLiteral("url(")));
    if (name == u"style")
        for (const char *word : {"url(", "image", "import", "expression", "\\", "/*"})
            FUZZ_CHECK(!plain.contains(QLatin1String(word)));
}

// Reads the output as the strict form the sanitiser writes: text without "<", and tags
// <name attr="value" …> or </name> with escaped values.
void checkOutput(const QString &html)
{
    static const QSet<QString> tags{
        "a",    "abbr",  "address", "b",      "big",    "blockquote", "br",   "caption", "center", "cite", "code",
        "dd",   "del",   "div",     "dl",     "dt",     "em",         "font", "h1",      "h2",     "h3",   "h4",
        "h5",   "h6",    "hr",      "i",      "kbd",    "li",         "ol",   "p",       "pre",    "q",    "s",
        "samp", "small", "span",    "strike", "strong", "sub",        "sup",  "table",   "tbody",  "td",   "tfoot",
        "th",   "thead", "tr",      "tt",     "u",      "ul",         "var",  "img"};
    qsizetype pos = 0;
    while ((pos = html.indexOf(u'<', pos)) >= 0) {
        const qsizetype end = html.indexOf(u'>', pos);
        FUZZ_CHECK(end > pos);
        QString inside = html.mid(pos + 1, end - pos - 1);
        const bool closing = inside.startsWith(u'/');
        if (closing)
            inside.remove(0, 1);
        const qsizetype space = inside.indexOf(u' ');
        const QString name = space < 0 ? inside : inside.left(space);
        FUZZ_CHECK(tags.contains(name));
        QString rest = space < 0 ? QString() : inside.mid(space);
        FUZZ_CHECK(!closing || rest.isEmpty());
        while (!rest.isEmpty()) {
            FUZZ_CHECK(rest.startsWith(u' '));
            const qsizetype equals = rest.indexOf(QStringLiteral("=\""));
            FUZZ_CHECK(equals > 1);
            const qsizetype close = rest.indexOf(u'"', equals + 2);
            FUZZ_CHECK(close > equals);
            const QString attribute = rest.mid(1, equals - 1);
            const QString value = rest.mid(equals + 2, close - equals - 2);
            FUZZ_CHECK(!value.contains(u'<') && !value.contains(u'>'));
            checkAttribute(name, attribute, unescaped(value));
            rest = rest.mid(close + 1);
        }
        pos = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(Fuzz::bytes(data, size));
    const QString clean = MailBodySanitiser::sanitise(html, placeholder);
    checkOutput(clean);
    FUZZ_CHECK(MailBodySanitiser::sanitise(clean, placeholder) == clean);
    return 0;
}
