#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

class Ticker;

// The send-code button's wait after a code was sent: 60, 59, … 0 shown a second apart,
// then the button is ready again, 61 seconds in all. Shared by registration and reset.
class ResendCountdown : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's controller")
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)

public:
    static constexpr int fullSeconds = 60;

    explicit ResendCountdown(QObject *parent);

    bool canSend() const { return m_canSend; }
    int secondsLeft() const { return m_secondsLeft; }
    bool isRunning() const;

    void start();
    void cancel();

signals:
    void changed();

private:
    void tick();

    Ticker *m_ticker;
    bool m_canSend = true;
    int m_secondsLeft = fullSeconds;
};
