/*
 * Keeps accounts, sign-in sessions and mailed codes in memory and answers the HTTPS routes that
 * work on them. The constructor ties each path to one method, and addRoute() sends the object it
 * returns with HTTP status 200, so a client reads success or refusal from the body's "code".
 * sendCode() stores a code under a key and useCode() later checks it there. A code asked for by
 * user name serves both a sign-in that takes over from another device and a password reset.
 * Sessions are found by the digest of their token.
 */
#include "account_service.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// The answer to a right password when the account has a live session and the request carries no
// code.
const QString otherDevice = QStringLiteral("账号已在其他设备登录，请先注销该设备");
const QString badCredentials = QStringLiteral("Bad credentials");
const QString loginExpired = QStringLiteral("Login expired, please sign in again");
// Counted in bytes of the encoded text, before any decoding.
constexpr qsizetype maxBody = 64 * 1024;
// Counted in UTF-16 units for a decoded value, and in bytes for the token header.
constexpr qsizetype maxValue = 1024;
constexpr int saltSize = 16;
constexpr int hashSize = 32;

// The three fields are present in each reply; with nothing to give, data is an empty object.
QJsonObject answer(int code, const QString &msg, const QJsonObject &data = {})
{
    return {{"code", code}, {"msg", msg}, {"data", data}};
}

QJsonObject refusal(const QString &msg)
{
    return answer(1, msg);
}

QJsonObject success(const QJsonObject &data = {})
{
    return answer(0, QStringLiteral("success"), data);
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        qFatal("account stand-in: the random generator failed");
    return bytes;
}

// Six digits, each of the million codes equally likely: values of the top, incomplete
// million of the 32-bit range are drawn again.
QString randomCode()
{
    // The range is 4294967296, so the limit is 4294000000 and only the last 967296 values, about
    // one in 4440, are drawn again.
    constexpr quint64 range = quint64(1) << 32;
    constexpr quint64 limit = range - range % 1'000'000;
    for (;;) {
        const QByteArray bytes = randomBytes(4);
        quint32 value = 0;
        std::memcpy(&value, bytes.constData(), sizeof value);
        // A value of 3000042 leaves 42 and gives "000042"; without the padding codeIn() would not
        // find it as six digits.
        if (value < limit)
            return QStringLiteral("%1").arg(value % 1'000'000, 6, 10, QLatin1Char('0'));
    }
}

// The session table holds this digest in place of the token. A token is 32 random bytes, so unlike
// a password it gets no salt and no iterations.
QByteArray tokenDigest(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

// The same password, salt and iteration count give the same hash, which is how a sign-in is
// checked against the stored one.
QByteArray passwordHash(const QString &password, const QByteArray &salt, int iterations)
{
    QByteArray utf8 = password.toUtf8();
    QByteArray hash(hashSize, Qt::Uninitialized);
    const int made = PKCS5_PBKDF2_HMAC(
        utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
        iterations, EVP_sha256(), hashSize, reinterpret_cast<unsigned char *>(hash.data()));
    // Wipes the UTF-8 copy made here, with a call the compiler does not drop; the caller's QString
    // is untouched.
    OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
    if (made != 1)
        qFatal("account stand-in: PBKDF2 failed");
    return hash;
}

// The time CRYPTO_memcmp takes does not depend on where the bytes differ. It reads the same number
// of bytes from both sides, so the sizes must be compared first.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// A form-encoded text ("a=1&b=x+y", a query or an x-www-form-urlencoded body) as names and
// values; the first of a name counts. problem says what is wrong with it, if anything.
struct Parameters {
    QHash<QString, QString> values;
    // Once this is set, parsing has stopped and values may hold only the earlier pairs. require()
    // reports it before looking at names, so it has to be called before values are read.
    QString problem;

    explicit Parameters(const QByteArray &encoded)
    {
        const auto decode = [](QByteArray part) {
            // Done before percent-decoding, so that an escaped plus survives: "a%2Bb+c" becomes
            // "a+b c".
            part.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        };
        if (encoded.size() > maxBody) {
            problem = QStringLiteral("The request is too large");
            return;
        }
        for (const QByteArray &pair : encoded.split('&')) {
            // Only the first '=' separates: "k=a=b" gives "a=b", and "k" alone gives an empty
            // value.
            const qsizetype equals = pair.indexOf('=');
            const QString name = decode(pair.left(equals < 0 ? pair.size() : equals));
            const QString value = equals < 0 ? QString() : decode(pair.mid(equals + 1));
            if (value.size() > maxValue) {
                problem = QStringLiteral("The value of %1 is too long").arg(name.left(50));
                return;
            }
            // Drops the empty pair in "a=1&&b=2". In "a=&a=1" the empty first value counts, so
            // require() calls "a" missing.
            if (!name.isEmpty() && !values.contains(name))
                values.insert(name, value);
        }
    }

    // A refusal naming the first of names that is missing or empty, if any.
    std::optional<QJsonObject> require(std::initializer_list<const char *> names) const
    {
        if (!problem.isEmpty())
            return refusal(problem);
        for (const char *name : names)
            if (values.value(QString::fromLatin1(name)).isEmpty())
                return refusal(QStringLiteral("Missing parameter: %1").arg(QString::fromLatin1(name)));
        return std::nullopt;
    }

    QString operator[](const char *name) const { return values.value(QString::fromLatin1(name)); }
};

Parameters queryOf(const RecordedRequest &request)
{
    // Kept encoded so that a %26 inside a value is not taken for the '&' between pairs; Parameters
    // decodes after splitting. Encoded text is plain ASCII, so toLatin1() loses nothing.
    return Parameters(request.url.query(QUrl::FullyEncoded).toLatin1());
}

// Like the two checks after it, returns an empty string when the value is acceptable and otherwise
// the text for the refusal.
QString userNameProblem(const QString &userName)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9]{1,50}$"));
    return valid.match(userName).hasMatch()
        ? QString()
        : QStringLiteral("A user name is 1 to 50 lower-case letters (a-z) and digits");
}

QString passwordProblem(const QString &password)
{
    // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as
    // two.
    return password.size() >= 6 && password.size() <= 128 ? QString()
                                                          : QStringLiteral("A password is 6 to 128 characters long");
}

QString emailProblem(const QString &email)
{
    static const QRegularExpression valid(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 254 && valid.match(email).hasMatch() ? QString()
                                                                : QStringLiteral("Not a valid e-mail address");
}

// The prefixes keep the two kinds of code apart in m_codes: a registration code cannot be used to
// sign in or to reset a password.
QString accountKey(const QString &userName)
{
    return QStringLiteral("user:") + userName;
}

// Expects the address in lower case, so that sending a code and registering with it reach the same
// entry.
QString addressKey(const QString &email)
{
    return QStringLiteral("mail:") + email;
}

}  // namespace

AccountService::AccountService()
    : AccountService(Options{})
{
}

AccountService::AccountService(Options options)
    : m_options(std::move(options))
    , m_server(std::make_unique<HttpsTestServer>())
{
    // Expiry is judged by this clock alone, so a caller that supplies one decides when sessions
    // and codes run out.
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_options.log)
        m_options.log = [](const QString &line) {
            std::fprintf(stderr, "account: %s\n", qPrintable(line));
            std::fflush(stderr);
        };
    // Requests carry passwords and tokens: none is kept.
    m_server->setKeepingRequests(false);
    // Sign-in reads its fields from the request body; the other POST operations read theirs from
    // the query.
    addRoute(QStringLiteral("/token/login"), "POST", &AccountService::signIn);
    addRoute(QStringLiteral("/verification/mail/sendCodeByUserName"), "POST", &AccountService::sendAccountCode);
    addRoute(QStringLiteral("/sys/user/sysInfo"), "GET", &AccountService::accountInformation);
    addRoute(QStringLiteral("/sys/device/logout"), "GET", &AccountService::signOut);
    addRoute(QStringLiteral("/verification/mail/sendCode"), "POST", &AccountService::sendRegistrationCode);
    addRoute(QStringLiteral("/sys/mail/register"), "POST", &AccountService::registerAccount);
    addRoute(QStringLiteral("/sys/user/resetPassword"), "POST", &AccountService::resetPassword);
}

AccountService::~AccountService() = default;

void AccountService::addRoute(const QString &path, const QByteArray &method, Operation operation)
{
    m_server->route(
        path, [this, path, method, operation](const RecordedRequest &request, QHttpServerResponder &&responder) {
            // The operation runs only for its own method: a GET to /token/login gets code 405 in
            // the body and changes nothing.
            const QJsonObject answered = request.method == method
                ? (this->*operation)(request)
                : answer(405, QStringLiteral("%1 takes %2 requests").arg(path, QString::fromLatin1(method)));
            HttpsTestServer::respond(responder, 200, "application/json",
                                     QJsonDocument(answered).toJson(QJsonDocument::Compact));
        });
}

QString AccountService::addAccount(const QString &userName, const QString &password, const QString &email)
{
    // Stored in lower case because addresses are compared exactly; spellings that differ only in
    // case count as one address.
    const QString address = email.toLower();
    if (const QString problem = newAccountProblem(userName, password, address); !problem.isEmpty())
        return problem;
    StoredAccount account;
    account.userName = userName;
    account.email = address;
    setPassword(account, password);
    m_accounts.insert(userName, account);
    m_options.log(QStringLiteral("account %1 (%2) added").arg(userName, address));
    return {};
}

// The first test that fails gives the text. The address must already be in lower case, or
// isRegistered() would miss a match.
QString AccountService::newAccountProblem(const QString &userName, const QString &password,
                                          const QString &address) const
{
    for (const QString &problem : {userNameProblem(userName), passwordProblem(password), emailProblem(address)})
        if (!problem.isEmpty())
            return problem;
    if (m_accounts.contains(userName))
        return QStringLiteral("The user name %1 is taken").arg(userName);
    if (isRegistered(address))
        return QStringLiteral("An account with this e-mail address exists");
    return {};
}

bool AccountService::isRegistered(const QString &address) const
{
    // Accounts are keyed by user name, so finding an address means going through them.
    return std::any_of(m_accounts.cbegin(), m_accounts.cend(),
                       [&](const StoredAccount &account) { return account.email == address; });
}

// Gives a copy: changing it does not change the account.
std::optional<AccountService::StoredAccount> AccountService::storedAccount(const QString &userName) const
{
    const auto found = m_accounts.constFind(userName);
    return found == m_accounts.cend() ? std::nullopt : std::optional(*found);
}

QString AccountService::codeIn(const QString &mailBody)
{
    // The word boundaries reject longer runs, so "1234567" holds no code. The first match counts,
    // and without one the result is empty.
    static const QRegularExpression code(QStringLiteral("\\b(\\d{6})\\b"));
    return code.match(mailBody).captured(1);
}

QDateTime AccountService::now() const
{
    return m_options.clock();
}

void AccountService::setPassword(StoredAccount &account, const QString &password) const
{
    // A new salt each time, so setting the same password twice gives different hashes. The
    // iteration count is stored with it because passwordMatches() must repeat the count the hash
    // was made with.
    account.salt = randomBytes(saltSize);
    account.iterations = m_options.passwordIterations;
    account.passwordHash = passwordHash(password, account.salt, account.iterations);
}

bool AccountService::passwordMatches(const QString &userName, const QString &password) const
{
    const auto found = m_accounts.constFind(userName);
    if (found == m_accounts.cend()) {
        // As long as for a known name, so the time taken does not tell which names exist.
        static const QByteArray unknownSalt = randomBytes(saltSize);
        passwordHash(password, unknownSalt, m_options.passwordIterations);
        return false;
    }
    return sameBytes(passwordHash(password, found->salt, found->iterations), found->passwordHash);
}

// Returns null for a missing, oversized, unknown or expired token. The pointer leads into
// m_sessions, so it must not be used after that table changes.
const AccountService::Session *AccountService::sessionOf(const RecordedRequest &request)
{
    const QByteArray token = request.header("token");
    if (token.isEmpty() || token.size() > maxValue)
        return nullptr;
    const auto found = m_sessions.find(tokenDigest(token));
    if (found == m_sessions.end())
        return nullptr;
    // A session is over at the very instant of its expiry, and is removed when a request still
    // presents it.
    if (now() >= found->expires) {
        m_sessions.erase(found);
        return nullptr;
    }
    return &*found;
}

bool AccountService::hasLiveSession(const QString &userName)
{
    const QDateTime at = now();
    // Expired sessions of all users go first; otherwise a session long over would make its owner
    // fetch a code to sign in.
    m_sessions.removeIf([&](const auto &entry) { return at >= entry.value().expires; });
    return std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                       [&](const Session &session) { return session.userName == userName; });
}

void AccountService::endSessions(const QString &userName)
{
    m_sessions.removeIf([&](const auto &entry) { return entry.value().userName == userName; });
}

void AccountService::sendCode(const QString &key, const QString &address, const QString &subject,
                              const QString &purpose)
{
    const QString code = randomCode();
    // Replaces a code still waiting under this key: only the latest one works, with its own
    // lifetime and full number of tries.
    m_codes.insert(key, {code, now().addSecs(m_options.codeLifetime.count()), m_options.codeTries});
    // Rounds down: a lifetime of 90 seconds is announced as 1 minute.
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(m_options.codeLifetime).count();
    // The first arg() call fills %1 and %2 in one pass and leaves %3 for the minutes.
    const QString body = QStringLiteral("Your Velmora VPN %1 code is %2. It is valid for %3 minutes and works once.\n"
                                        "If you did not ask for it, ignore this mail.")
                             .arg(purpose, code)
                             .arg(minutes);
    m_options.log(QStringLiteral("mail to %1: %2 code %3").arg(address, purpose, code));
    // Delivery is optional; without it the code appears only in the log line above.
    if (m_mailDelivery)
        m_mailDelivery(address, subject, body);
}

// Returns an empty string when the code is accepted. The code is removed then, when found expired,
// and at the last wrong try, so a later call finds none waiting.
QString AccountService::useCode(const QString &key, const QString &code)
{
    const auto found = m_codes.find(key);
    if (found == m_codes.end())
        return QStringLiteral("No code is waiting (none was sent, or it was used or void): ask for a new one");
    if (now() >= found->expires) {
        m_codes.erase(found);
        return QStringLiteral("The code has expired: ask for a new one");
    }
    if (sameBytes(code.toUtf8(), found->code.toUtf8())) {
        m_codes.erase(found);
        return {};
    }
    // Counted after the comparison, so the last try can still succeed. With 3 tries, two wrong
    // codes leave 1 and the third removes the entry.
    if (--found->triesLeft > 0)
        return QStringLiteral("Wrong code");
    m_codes.erase(found);
    return QStringLiteral("Wrong code, tried too often: ask for a new one");
}

QJsonObject AccountService::signIn(const RecordedRequest &request)
{
    const Parameters form(request.body);
    if (const auto refused = form.require({"username", "password"}))
        return *refused;
    const QString userName = form["username"];
    // Checked before the sessions, so only a caller with the right password learns of another
    // device or uses up tries of a code. An unknown name and a wrong password get the same answer.
    if (!passwordMatches(userName, form["password"]))
        return refusal(badCredentials);
    if (hasLiveSession(userName)) {
        const QByteArray code = request.header("vcode");
        // The way on from this refusal is to have a code sent by
        // /verification/mail/sendCodeByUserName and to repeat the sign-in with it in the vcode
        // header.
        if (code.isEmpty())
            return refusal(otherDevice);
        if (const QString problem = useCode(accountKey(userName), QString::fromUtf8(code)); !problem.isEmpty())
            return refusal(problem);
        // Reached only with an accepted code; a wrong one leaves the other device signed in.
        endSessions(userName);
        m_options.log(QStringLiteral("%1: the other device's session ended").arg(userName));
    }
    const QByteArray token = randomBytes(32).toHex();
    // The plain token goes out in this reply only; the table keeps its digest, so it cannot be
    // given out again.
    m_sessions.insert(tokenDigest(token), {userName, now().addSecs(m_options.tokenLifetime.count())});
    m_options.log(QStringLiteral("%1 signed in").arg(userName));
    QJsonObject answered = success();
    // Placed beside code, msg and data, not inside data.
    answered.insert("token", QString::fromLatin1(token));
    return answered;
}

QJsonObject AccountService::sendAccountCode(const RecordedRequest &request)
{
    const Parameters query = queryOf(request);
    if (const auto refused = query.require({"username"}))
        return *refused;
    const auto found = m_accounts.constFind(query["username"]);
    if (found == m_accounts.cend())
        return refusal(QStringLiteral("No account has this user name"));
    // The mail goes to the address stored with the account; the request names only the user.
    sendCode(accountKey(found->userName), found->email, QStringLiteral("Your Velmora VPN code"),
             QStringLiteral("sign-in and password reset"));
    return success();
}

QJsonObject AccountService::accountInformation(const RecordedRequest &request)
{
    const Session *session = sessionOf(request);
    if (!session)
        return answer(401, loginExpired);
    // Asking does not prolong the session: its expiry stays as set at sign-in.
    return success({{"userInfo", QJsonObject{{"userName", session->userName}}}});
}

QJsonObject AccountService::signOut(const RecordedRequest &request)
{
    const Session *session = sessionOf(request);
    if (!session)
        return answer(401, loginExpired);
    // Copied because endSessions() erases the entry that session points to.
    const QString userName = session->userName;
    endSessions(userName);
    m_options.log(QStringLiteral("%1 signed out").arg(userName));
    return success();
}

QJsonObject AccountService::sendRegistrationCode(const RecordedRequest &request)
{
    const Parameters query = queryOf(request);
    if (const auto refused = query.require({"email"}))
        return *refused;
    const QString address = query["email"].toLower();
    if (const QString problem = emailProblem(address); !problem.isEmpty())
        return refusal(problem);
    // Refused here already, so no code is mailed for an address that registerAccount() would turn
    // down.
    if (isRegistered(address))
        return refusal(QStringLiteral("An account with this e-mail address exists"));
    sendCode(addressKey(address), address, QStringLiteral("Your Velmora VPN registration code"),
             QStringLiteral("registration"));
    return success();
}

QJsonObject AccountService::registerAccount(const RecordedRequest &request)
{
    const Parameters query = queryOf(request);
    if (const auto refused = query.require({"username", "password", "email", "captcha"}))
        return *refused;
    const QString userName = query["username"];
    const QString address = query["email"].toLower();
    // Everything but the code first, so a refused request does not use the code up.
    if (const QString problem = newAccountProblem(userName, query["password"], address); !problem.isEmpty())
        return refusal(problem);
    // From here on the code is spent.
    if (const QString problem = useCode(addressKey(address), query["captcha"]); !problem.isEmpty())
        return refusal(problem);
    // addAccount() repeats the tests made above because it can also be called on its own; nothing
    // in between changes the accounts.
    if (const QString problem = addAccount(userName, query["password"], address); !problem.isEmpty())
        return refusal(problem);
    return success();
}

QJsonObject AccountService::resetPassword(const RecordedRequest &request)
{
    const Parameters query = queryOf(request);
    if (const auto refused = query.require({"username", "newPassword", "captcha"}))
        return *refused;
    const auto found = m_accounts.find(query["username"]);
    if (found == m_accounts.end())
        return refusal(QStringLiteral("No account has this user name"));
    // Tested before the code, so a new password of the wrong length costs neither the code nor a
    // try.
    if (const QString problem = passwordProblem(query["newPassword"]); !problem.isEmpty())
        return refusal(problem);
    if (const QString problem = useCode(accountKey(found->userName), query["captcha"]); !problem.isEmpty())
        return refusal(problem);
    setPassword(*found, query["newPassword"]);
    // Devices signed in before the reset must sign in again; with no session left, the next
    // sign-in needs no code.
    endSessions(found->userName);
    m_options.log(QStringLiteral("%1: password reset, sessions ended").arg(found->userName));
    return success();
}
