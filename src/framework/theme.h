/*
 * Publishes one ThemeData value to QML as read-only properties. Every getter reads the same
 * m_data, and every property names the same notify signal, so a switch of theme is one replacement
 * of the data followed by one emission, after which the bindings read their values again. C++ code
 * picks the theme through setDark(), or hands the choice to a watcher of the system's appearance
 * with followSystem() or follow(). The text styles are values too, each with its own size, colour
 * and family.
 */
#pragma once
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "theme_data.h"

// Declarations are enough here, since the class only passes pointers to these types; a source file
// that calls into them needs their headers.
class QQmlEngine;
class QJSEngine;
class SystemAppearance;

// The active theme, as pages read it: the light theme while the system is light, the dark
// theme while it is dark. Pages take every colour and text style from here.
class Theme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor secondaryHeader READ secondaryHeader NOTIFY changed)
    Q_PROPERTY(QColor unselectedControl READ unselectedControl NOTIFY changed)
    Q_PROPERTY(QColor icon READ icon NOTIFY changed)
    Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY changed)
    Q_PROPERTY(QColor appBarIcon READ appBarIcon NOTIFY changed)
    Q_PROPERTY(int appBarElevation READ appBarElevation NOTIFY changed)
    Q_PROPERTY(QColor tabUnselectedLabel READ tabUnselectedLabel NOTIFY changed)
    Q_PROPERTY(QColor floatingButton READ floatingButton NOTIFY changed)
    Q_PROPERTY(QColor cursor READ cursor NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor onFill READ onFill NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor mutedText READ mutedText NOTIFY changed)
    Q_PROPERTY(QColor textPanel READ textPanel NOTIFY changed)
    Q_PROPERTY(QColor textPanelLink READ textPanelLink NOTIFY changed)
    Q_PROPERTY(QColor encryptButton READ encryptButton NOTIFY changed)
    Q_PROPERTY(QColor encryptButtonText READ encryptButtonText NOTIFY changed)
    Q_PROPERTY(QColor decryptButton READ decryptButton NOTIFY changed)
    Q_PROPERTY(QColor decryptButtonText READ decryptButtonText NOTIFY changed)
    Q_PROPERTY(QColor selectionMark READ selectionMark NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor shade READ shade NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor loadingBackground READ loadingBackground NOTIFY changed)
    Q_PROPERTY(QColor noticeTint READ noticeTint NOTIFY changed)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
    Q_PROPERTY(bool compactDensity READ compactDensity NOTIFY changed)
    Q_PROPERTY(TextStyle displayLarge READ displayLarge NOTIFY changed)
    Q_PROPERTY(TextStyle displayMedium READ displayMedium NOTIFY changed)
    Q_PROPERTY(TextStyle displaySmall READ displaySmall NOTIFY changed)
    Q_PROPERTY(TextStyle headlineLarge READ headlineLarge NOTIFY changed)
    Q_PROPERTY(TextStyle headlineMedium READ headlineMedium NOTIFY changed)
    Q_PROPERTY(TextStyle headlineSmall READ headlineSmall NOTIFY changed)
    Q_PROPERTY(TextStyle titleLarge READ titleLarge NOTIFY changed)
    Q_PROPERTY(TextStyle titleMedium READ titleMedium NOTIFY changed)
    Q_PROPERTY(TextStyle titleSmall READ titleSmall NOTIFY changed)
    Q_PROPERTY(TextStyle bodyLarge READ bodyLarge NOTIFY changed)
    Q_PROPERTY(TextStyle bodyMedium READ bodyMedium NOTIFY changed)
    Q_PROPERTY(TextStyle bodySmall READ bodySmall NOTIFY changed)
    Q_PROPERTY(TextStyle labelLarge READ labelLarge NOTIFY changed)
    Q_PROPERTY(TextStyle labelMedium READ labelMedium NOTIFY changed)
    Q_PROPERTY(TextStyle labelSmall READ labelSmall NOTIFY changed)

public:
    explicit Theme(QObject *parent);  // no default: QML would build its own instance
    static Theme *instance();
    // The factory QML looks for on a singleton it cannot default-construct. The name and the two
    // parameters are fixed by QML, so changing either makes the type unusable as a singleton.
    static Theme *create(QQmlEngine *, QJSEngine *);

    // For C++ callers, as it is not a property. The reference is to the live member, not a
    // snapshot: code that needs the values from before a switch has to copy them first.
    const ThemeData &data() const { return m_data; }
    // Read from the theme's data and not from the system, so it agrees with the colours returned
    // beside it even when a theme was chosen by hand.
    bool isDark() const { return m_data.dark; }
    // Separate from the families inside the text styles: TextStyle::font() uses the style's own
    // family, so changing this field alone leaves the styles' fonts as they were.
    QString fontFamily() const { return m_data.fontFamily; }
    // Colours are returned by value. One that the data leaves unset arrives as an invalid QColor,
    // because that is what QColor's default constructor makes.
    QColor primary() const { return m_data.primary; }
    QColor background() const { return m_data.background; }
    QColor card() const { return m_data.card; }
    QColor divider() const { return m_data.divider; }
    QColor secondaryHeader() const { return m_data.secondaryHeader; }
    QColor unselectedControl() const { return m_data.unselectedControl; }
    QColor icon() const { return m_data.icon; }
    QColor appBarBackground() const { return m_data.appBarBackground; }
    QColor appBarIcon() const { return m_data.appBarIcon; }
    int appBarElevation() const { return m_data.appBarElevation; }
    QColor tabUnselectedLabel() const { return m_data.tabUnselectedLabel; }
    QColor floatingButton() const { return m_data.floatingButton; }
    QColor cursor() const { return m_data.cursor; }
    QColor text() const { return m_data.text; }
    QColor onFill() const { return m_data.onFill; }
    QColor outline() const { return m_data.outline; }
    QColor mutedText() const { return m_data.mutedText; }
    QColor textPanel() const { return m_data.textPanel; }
    QColor textPanelLink() const { return m_data.textPanelLink; }
    // The encrypt and decrypt fills each come with a text colour of their own, apart from onFill.
    // Change a fill and its text together, or the label may become hard to read.
    QColor encryptButton() const { return m_data.encryptButton; }
    QColor encryptButtonText() const { return m_data.encryptButtonText; }
    QColor decryptButton() const { return m_data.decryptButton; }
    QColor decryptButtonText() const { return m_data.decryptButtonText; }
    QColor selectionMark() const { return m_data.selectionMark; }
    QColor danger() const { return m_data.danger; }
    QColor warning() const { return m_data.warning; }
    QColor shade() const { return m_data.shade; }
    QColor scrim() const { return m_data.scrim; }
    QColor loadingBackground() const { return m_data.loadingBackground; }
    QColor noticeTint() const { return m_data.noticeTint; }
    QColor focusRing() const { return m_data.focusRing; }
    bool compactDensity() const { return m_data.compactDensity; }
    // Each style is returned as a copy, so altering the result in C++ does not reach the theme.
    // TextStyle has no signal of its own: a binding to Theme.bodyMedium.color follows a switch
    // because bodyMedium itself is announced as changed. A style whose size was left unset has 14
    // pixels.
    TextStyle displayLarge() const { return m_data.styles.displayLarge; }
    TextStyle displayMedium() const { return m_data.styles.displayMedium; }
    TextStyle displaySmall() const { return m_data.styles.displaySmall; }
    TextStyle headlineLarge() const { return m_data.styles.headlineLarge; }
    TextStyle headlineMedium() const { return m_data.styles.headlineMedium; }
    TextStyle headlineSmall() const { return m_data.styles.headlineSmall; }
    TextStyle titleLarge() const { return m_data.styles.titleLarge; }
    TextStyle titleMedium() const { return m_data.styles.titleMedium; }
    TextStyle titleSmall() const { return m_data.styles.titleSmall; }
    TextStyle bodyLarge() const { return m_data.styles.bodyLarge; }
    TextStyle bodyMedium() const { return m_data.styles.bodyMedium; }
    TextStyle bodySmall() const { return m_data.styles.bodySmall; }
    TextStyle labelLarge() const { return m_data.styles.labelLarge; }
    TextStyle labelMedium() const { return m_data.styles.labelMedium; }
    // A new style needs a field in TextStyles, a getter here and a property with the shared notify
    // signal. Without that signal, pages would keep showing the old style after a switch.
    TextStyle labelSmall() const { return m_data.styles.labelSmall; }

    // Callable from C++ only: it is neither invokable nor a slot, and the dark property has no
    // WRITE.
    void setDark(bool dark);
    // Follows the system's appearance from now on, unless the setting forces one for a run.
    void followSystem();
    // Follows the given watcher of the system's appearance (tests hand in one on their own bus).
    void follow(SystemAppearance *appearance);

signals:
    // Emit it only once m_data is complete. Directly connected bindings read the getters during
    // the emission, so an earlier signal would leave old values on screen.
    void changed();

private:
    // The only state declared here. ThemeData gives its bool fields and appBarElevation no initial
    // values, so this has to be filled before the first getter runs.
    ThemeData m_data;
};
