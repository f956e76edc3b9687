/*
 * Keeps a mail address made of a name and a domain, and polls its mailbox on a clock. Once the
 * preference store is open, the stored name and domain are loaded and the domain list is
 * requested. While receiving, ticks fill a progress bar; a full bar stops the clock and sends a
 * poll, and the end of that poll, good or bad, empties the bar and starts the clock again. The
 * clock starts only while receiving, with the page open and the window visible.
 */
#include "temp_mail_logic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>
#include <openssl/rand.h>

#include "http/http_client.h"
#include "mailbox_answers.h"
#include "mailbox_requests.h"
#include "messages.h"
#include "page_stack.h"
#include "snackbar_util.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "ticker.h"
#include "window_activity.h"

using namespace std::chrono_literals;

namespace {
constexpr double progressStep = 0.01;  // a hundred ticks of 50 ms: five seconds
constexpr char nameAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// sizeof counts the terminating zero too; without it 36 characters remain.
constexpr int alphabetSize = sizeof(nameAlphabet) - 1;
}  // namespace

TempMailLogic::TempMailLogic(QObject *parent)
    : Controller(parent)
    , m_ticker(new Ticker(50ms, this))
{
    connect(m_ticker, &Ticker::ticked, this, &TempMailLogic::tick);
    connect(WindowActivity::instance(), &WindowActivity::visibleChanged, this, &TempMailLogic::followWindow);
}

QString TempMailLogic::randomName(int length)
{
    // Bytes at or above the largest multiple of 36 are drawn again, so every character
    // is equally likely.
    constexpr int usable = 256 - 256 % alphabetSize;
    QString name;
    name.reserve(length);
    while (name.size() < length) {
        unsigned char bytes[32];
        // After a failed draw the buffer holds nothing usable, so it is not read and the draw is
        // repeated.
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            continue;
        for (unsigned char byte : bytes) {
            // The limit is 256 - 256 % 36 = 252: bytes 252 to 255 are dropped, and 251 gives index
            // 35, the "9". The size test discards the rest of a batch once the name is long
            // enough.
            if (byte < usable && name.size() < length)
                name += QLatin1Char(nameAlphabet[byte % alphabetSize]);
        }
    }
    return name;
}

bool TempMailLogic::isTicking() const
{
    return m_ticker->isActive();
}

void TempMailLogic::onReady()
{
    prepare();
}

QCoro::Task<> TempMailLogic::prepare()
{
    auto *store = PreferenceStore::instance();
    // Read too early, a stored name could look missing, and initUsername would overwrite it with a
    // random one.
    if (!store->isOpen()) {
        QPointer<TempMailLogic> self(this);
        QCoro::Task<> opening = store->open();
        co_await std::move(opening);
        // The page may have been destroyed or closed during the wait; either ends the preparation.
        if (!self || m_closed)
            co_return;
    }
    initUsername();
    getDomainList();
}

void TempMailLogic::onClose()
{
    // Set for good: an answer that arrives after closing still runs pollEnded, and this flag keeps
    // resumeClock from starting the clock again.
    m_closed = true;
    m_ticker->stop();
}

void TempMailLogic::setUsernameInput(const QString &name)
{
    if (name == m_usernameInput)
        return;
    m_usernameInput = name;
    emit usernameInputChanged();
}

// A random name is stored and shown when a reset is asked for or no name is stored. The domain
// comes from the store either way, so a reset keeps it.
void TempMailLogic::initUsername(bool reset)
{
    auto *store = PreferenceStore::instance();
    const QString random = randomName();
    const QString stored = store->readText(PrefKey::emailUsername);
    if (reset || stored.isEmpty()) {
        store->writeText(PrefKey::emailUsername, random);
        setUsernameInput(random);
    } else {
        setUsernameInput(stored);
    }
    setSelectedDomain(store->readText(PrefKey::emailSuffix));
}

void TempMailLogic::getDomainList()
{
    HttpClient::deliver(
        MailboxRequests::ask({{QStringLiteral("action"), QStringLiteral("getDomainList")}}, false), this,
        [this](const HttpValue &body) {
            // An answer without a value leaves the earlier list in place.
            if (body.isNothing())
                return;
            m_domainList = MailboxAnswers::domains(body);
            emit domainListChanged();
            // The first domain is only a default for when none is stored; an earlier choice stays.
            // The empty-list test also guards first() below.
            if (!PreferenceStore::instance()->readText(PrefKey::emailSuffix).isEmpty() || m_domainList.isEmpty())
                return;
            chooseDomain(m_domainList.first());
        },
        [](const QString &message, int) { showSuccess(message); });
}

void TempMailLogic::getMessages()
{
    // Set before the request goes out, so that neither tick nor followWindow sends a second poll
    // beside it.
    m_pollInFlight = true;
    const HttpParams query{{QStringLiteral("action"), QStringLiteral("getMessages")},
                           {QStringLiteral("login"), m_usernameInput},
                           {QStringLiteral("domain"), m_selectedDomain}};
    HttpClient::deliver(
        MailboxRequests::ask(query, true), this,
        [this](const HttpValue &body) {
            // Comes before the check for an empty answer: returning first would leave the flag set
            // and the clock stopped.
            pollEnded();
            if (body.isNothing())
                return;
            m_messageList = MailboxAnswers::messages(body);
            emit messageListChanged();
        },
        [this](const QString &message, int) {
            pollEnded();
            showSuccess(message);
        });
}

void TempMailLogic::pollEnded()
{
    m_pollInFlight = false;
    // Must precede the restart: a tick that finds the bar full only stops the clock again.
    setPollProgress(0.0);
    resumeClock();
}

void TempMailLogic::resumeClock()
{
    // Callers need not check anything themselves: if a condition fails, nothing happens, and a
    // running clock is left alone.
    if (m_receiving && !m_closed && WindowActivity::instance()->isVisible() && !m_ticker->isActive())
        m_ticker->start();
}

void TempMailLogic::followWindow()
{
    // Out of sight the bar does not move and no poll is sent: a hidden program does no
    // periodic work. In sight again, what came in meanwhile is fetched at once, with the
    // bar full until the answer (a poll still in flight restarts the clock when it ends).
    if (!WindowActivity::instance()->isVisible()) {
        m_ticker->stop();
        return;
    }
    if (!m_receiving || m_closed || m_pollInFlight)
        return;
    m_ticker->stop();
    // A full bar with a stopped clock is the same state tick leaves behind when it sends a poll,
    // so pollEnded handles both alike.
    setPollProgress(1.0);
    getMessages();
}

void TempMailLogic::tick()
{
    if (!m_receiving || m_pollProgress >= 1.0) {
        m_ticker->stop();
        return;
    }
    setPollProgress(m_pollProgress + progressStep);
    // Compared with < because adding 0.01 a hundred times does not land exactly on 1.0.
    if (m_pollProgress < 1.0)
        return;
    // The bar stays full until the poll has ended; its end starts the clock again.
    m_ticker->stop();
    if (!m_pollInFlight)  // else the poll sent before a stop and restart is still running
        getMessages();
}

void TempMailLogic::startListen()
{
    // Comes first because resumeClock starts nothing unless the receiving flag is set.
    setReceiving(true);
    setPollProgress(0.0);
    resumeClock();
}

void TempMailLogic::stopListen()
{
    // Stops the clock as well. A poll already sent is not cancelled: its answer still replaces the
    // message list.
    setReceiving(false);
    setPollProgress(0.0);
}

void TempMailLogic::chooseDomain(const QString &domain)
{
    setSelectedDomain(domain);
    PreferenceStore::instance()->writeText(PrefKey::emailSuffix, domain);
}

void TempMailLogic::copyAddress()
{
    QGuiApplication::clipboard()->setText(m_usernameInput + u'@' + m_selectedDomain);
    showSuccess(translated(QStringLiteral("copy_success")));
}

void TempMailLogic::openMessage(int id)
{
    // No new polls are sent by the clock while the mail is being read. The bar keeps its position
    // until startListen empties it or a running poll ends.
    setReceiving(false);
    QVariantMap route;
    route.insert(QStringLiteral("action"), QStringLiteral("readMessage"));
    route.insert(QStringLiteral("login"), m_usernameInput);
    route.insert(QStringLiteral("domain"), m_selectedDomain);
    // The mail page gets the whole query as its route: the action, the address in two parts and
    // the message's id.
    route.insert(QStringLiteral("id"), id);
    PageStack::instance()->push(QStringLiteral("MailDetailPage"), route);
}

void TempMailLogic::setReceiving(bool receiving)
{
    // Done before the comparison, so the clock is stopped even when the flag was already false.
    if (!receiving)
        m_ticker->stop();
    if (receiving == m_receiving)
        return;
    m_receiving = receiving;
    emit receivingChanged();
}

void TempMailLogic::setPollProgress(double progress)
{
    if (progress == m_pollProgress)
        return;
    m_pollProgress = progress;
    emit pollProgressChanged();
}

void TempMailLogic::setSelectedDomain(const QString &domain)
{
    if (domain == m_selectedDomain)
        return;
    m_selectedDomain = domain;
    emit selectedDomainChanged();
}
