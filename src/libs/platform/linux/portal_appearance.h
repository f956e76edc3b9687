#pragma once
#include <QDBusConnection>

#include "platform/system_appearance.h"

class QDBusVariant;

// The desktop's dark mode on Linux. Qt 6.4 has no colour-scheme API, so this asks the desktop portal's appearance
// setting ("color-scheme": 1 dark, 2 light, 0 no preference) and follows its change signal; while the portal has no
// preference (or there is no portal), the palette's lightness decides.
class PortalAppearance : public SystemAppearance
{
    Q_OBJECT

public:
    static constexpr const char *portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char *portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *settingsInterface = "org.freedesktop.portal.Settings";
    static constexpr const char *appearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char *colorSchemeKey = "color-scheme";

    // The portal's values of "color-scheme".
    enum ColorScheme : uint { NoPreference = 0, PreferDark = 1, PreferLight = 2 };

    explicit PortalAppearance(const QDBusConnection &bus, QObject *parent = nullptr);

    bool isDark() const override { return m_dark; }
    static bool paletteIsDark();

signals:
    // The first read of the portal has been answered (with an error where no portal runs).
    void portalAnswered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onSettingChanged(const QString &settingNamespace, const QString &key, const QDBusVariant &value);

private:
    void readPortal();
    void setColorScheme(uint scheme);
    void update();

    QDBusConnection m_bus;
    uint m_colorScheme = NoPreference;
    bool m_portalSignalled = false;  // a change signal beats an older read answer
    bool m_dark = false;
};
