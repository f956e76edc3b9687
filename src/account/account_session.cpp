/*
 * Keeps the session token in memory in step with the one in the preference store. restore() and
 * confirm() copy the stored token into m_token; an expired check() or an accepted signOut() clears
 * both. These changes go through setToken(), which tells the listeners. Failed requests and
 * refusals go out as notices and leave the session as it was.
 */
#include "account_session.h"

#include "account_answer.h"
#include "account_requests.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"

void AccountSession::setToken(const QString &token)
{
    // When confirm() finds the token that restore() already took, nothing is emitted.
    if (token == m_token)
        return;
    m_token = token;
    emit tokenChanged();
}

QString AccountSession::userName() const
{
    return PreferenceStore::instance()->readText(PrefKey::username);
}

void AccountSession::restore()
{
    setToken(PreferenceStore::instance()->readText(PrefKey::token));
}

QCoro::Task<> AccountSession::check()
{
    auto *store = PreferenceStore::instance();
    if (store->readText(PrefKey::token).isEmpty())
        co_return;
    const HttpResult result = co_await AccountRequests::accountInfo();
    if (!result.isSuccess()) {
        emit notice(result.message());  // no network, a server error: still signed in
        co_return;
    }
    const AccountAnswer answer = AccountAnswer::from(result.value());
    if (answer.code == AccountAnswer::loginExpired) {
        emit notice(AccountAnswer::loginExpiredNotice);
        // The store loses the token before setToken() emits, so a listener of tokenChanged finds
        // it in neither place; signOut() keeps the same order.
        store->remove(PrefKey::token);
        setToken(QString());
        co_return;
    }
    if (answer.code != AccountAnswer::success) {
        emit notice(answer.msg);
        co_return;
    }
    confirm(answer);
}

bool AccountSession::confirm(const AccountAnswer &answer)
{
    const auto name = answer.userName();
    if (!name)
        return false;  // nothing to take from an answer without a user name
    auto *store = PreferenceStore::instance();
    store->writeText(PrefKey::username, *name);
    // The name is stored first, because a listener of tokenChanged may read userName() at once.
    setToken(store->readText(PrefKey::token));
    return true;
}

QCoro::Task<> AccountSession::signOut()
{
    // The request comes before the removal below, since it travels with the stored token.
    const HttpResult result = co_await AccountRequests::signOut();
    if (!result.isSuccess()) {
        emit notice(result.message());  // still signed in
        co_return;
    }
    const AccountAnswer answer = AccountAnswer::from(result.value());
    // An expired login is as good as ended: signed out here too, without a word.
    if (answer.code != AccountAnswer::success && answer.code != AccountAnswer::loginExpired) {
        emit notice(answer.msg);
        co_return;
    }
    PreferenceStore::instance()->remove(PrefKey::token);
    setToken(QString());
}
