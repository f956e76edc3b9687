#pragma once
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The colours of one visual theme.
struct ThemeData {
    bool dark;
    QColor primary;
    QColor background;        // page (scaffold) background
    QColor card;
    QColor divider;
    QColor secondaryHeader;
    QColor unselectedControl;  // check boxes, radio buttons
    QColor icon;
    QColor appBarBackground;
    QColor appBarIcon;
    QColor tabUnselectedLabel;
    QColor floatingButton;
    QColor cursor;
    QColor text;
};

ThemeData customLightTheme();
ThemeData customDarkTheme();

// The active theme, as pages read it: the light theme while the system is light, the dark
// theme while it is dark.
class Theme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor secondaryHeader READ secondaryHeader NOTIFY changed)
    Q_PROPERTY(QColor unselectedControl READ unselectedControl NOTIFY changed)
    Q_PROPERTY(QColor icon READ icon NOTIFY changed)
    Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY changed)
    Q_PROPERTY(QColor appBarIcon READ appBarIcon NOTIFY changed)
    Q_PROPERTY(QColor tabUnselectedLabel READ tabUnselectedLabel NOTIFY changed)
    Q_PROPERTY(QColor floatingButton READ floatingButton NOTIFY changed)
    Q_PROPERTY(QColor cursor READ cursor NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)

public:
    explicit Theme(QObject *parent);  // no default: QML would build its own instance
    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    bool isDark() const { return m_data.dark; }
    QColor primary() const { return m_data.primary; }
    QColor background() const { return m_data.background; }
    QColor card() const { return m_data.card; }
    QColor divider() const { return m_data.divider; }
    QColor secondaryHeader() const { return m_data.secondaryHeader; }
    QColor unselectedControl() const { return m_data.unselectedControl; }
    QColor icon() const { return m_data.icon; }
    QColor appBarBackground() const { return m_data.appBarBackground; }
    QColor appBarIcon() const { return m_data.appBarIcon; }
    QColor tabUnselectedLabel() const { return m_data.tabUnselectedLabel; }
    QColor floatingButton() const { return m_data.floatingButton; }
    QColor cursor() const { return m_data.cursor; }
    QColor text() const { return m_data.text; }

    void setDark(bool dark);
    // Follows the system's appearance from now on (the setting may force one for a run).
    void followSystem();

signals:
    void changed();

private:
    ThemeData m_data;
};
