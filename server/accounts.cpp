/*
 * Signs suite and customer users in over HTTP. login and customerLogin check a password, verifyMfa
 * checks the second step and customerRegister creates customers. Each success goes through signIn,
 * which stores only a SHA-256 hash of a fresh random token in sessions; requireUser later finds it
 * again from a cookie. Argon2id hashing and verifying run on the _hashing pool through offThread,
 * whose continuations return on _home, so the database and the limiters are used from that side
 * only. Four limiters, each given a count and a window, cap failures per account and per address,
 * sign-ins per account and registrations per address.
 */
#include "accounts.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <sodium.h>

namespace zs {

namespace {

// Thirty days is 30 × 24 × 3600 × 1000 = 2,592,000,000 ms; the LL suffix keeps the product in 64
// bits.
constexpr qint64 sessionLifetimeMs = 30LL * 24 * 3600 * 1000;
constexpr qint64 challengeLifetimeMs = 5 * 60 * 1000;
// A challenge is deleted at its fifth wrong code (see finishSecondStep).
constexpr int challengeAttempts = 5;
constexpr qint64 attemptWindowMs = 15 * 60 * 1000;
constexpr int totpStepSeconds = 30;
// The first three limits share the 15-minute window: 10 failures per account, 50 per address and
// 30 successful sign-ins per account. Registrations have their own one-hour window.
constexpr int maxFailuresPerAccount = 10;
constexpr int maxFailuresPerAddress = 50;
constexpr int maxSignInsPerAccount = 30;
constexpr int maxRegistrationsPerAddress = 5;
constexpr qint64 registrationWindowMs = 3600 * 1000;
// Each password hash holds 64 MiB while it runs: a few at a time (half the cores, at most four),
// and a short queue behind them.
constexpr int maxHashingThreads = 4;
// offThread answers 503 once this many hashes are queued or running, so a 33rd concurrent request
// is refused instead of waiting.
constexpr int maxHashesUnderWay = 32;

// The column order here is the index order userFrom reads. COALESCE turns NULL optional columns
// into empty text.
const QString userColumns = QStringLiteral(
    "id, username, kind, COALESCE(email,''), COALESCE(phone,''), name, COALESCE(local,''), signature, "
    "auto_reply, terms_version, auto_reply_on, is_admin");

// The indexes must stay in step with userColumns, one per selected column.
User userFrom(const Row &row)
{
    User user;
    user.id = row[0].toLongLong();
    user.username = row[1].toString();
    user.kind = row[2].toString();
    user.email = row[3].toString();
    user.phone = row[4].toString();
    user.name = row[5].toString();
    user.local = row[6].toString();
    user.signature = row[7].toString();
    user.autoReply = row[8].toString();
    user.termsVersion = row[9].toString();
    user.autoReplyOn = row[10].toBool();
    user.isAdmin = row[11].toBool();
    return user;
}

enum class Cost { Password, Code };

// Argon2id through libsodium; backup codes are random and checked one by one, so they get a
// lighter setting than passwords.
QString hashSecret(const QString &secret, Cost cost)
{
    const QByteArray bytes = secret.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const bool password = cost == Cost::Password;
    // The result is libsodium's self-describing string holding algorithm, parameters and salt, so
    // verifySecret needs no settings. Passwords use the interactive limits, while codes use the
    // minimum operations and 8 MiB.
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()),
                          password ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN,
                          password ? crypto_pwhash_MEMLIMIT_INTERACTIVE : 8 * 1024 * 1024) != 0)
        throw DbError("out of memory while hashing a secret");
    return QString::fromLatin1(out);
}

bool verifySecret(const QString &hash, const QString &secret)
{
    const QByteArray stored = hash.toLatin1();
    const QByteArray bytes = secret.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

QString randomToken()
{
    // 32 bytes become 43 Base64url characters once the padding is dropped, usable in cookies and
    // JSON without escaping.
    QByteArray bytes(32, Qt::Uninitialized); // 256 bits
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Tokens are kept only as their hash: a copy of the database signs nobody in.
QByteArray tokenHash(const QString &token)
{
    return QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256);
}

QString normalPhone(const QString &phone)
{
    QString digits = phone;
    // Strips spaces, brackets, dots and dashes but keeps '+', so "+12 (345) 678-90" becomes
    // "+1234567890".
    digits.remove(QRegularExpression(QStringLiteral("[\\s().-]")));
    return digits;
}

bool validEmail(const QString &email)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    // 254 characters cap the whole address. The pattern asks for exactly one '@', with a dot
    // somewhere after it.
    return email.size() <= 254 && shape.match(email).hasMatch();
}

bool validPhone(const QString &phone)
{
    // Seven to fifteen digits with an optional leading '+', applied after normalPhone.
    static const QRegularExpression shape(QStringLiteral("^\\+?[0-9]{7,15}$"));
    return shape.match(phone).hasMatch();
}

// Backup codes are compared without case, spaces or dashes: "2468-1357" and "2468 1357" are one code.
QString normalCode(const QString &code)
{
    QString normal = code.toLower();
    normal.remove(QRegularExpression(QStringLiteral("[\\s-]")));
    return normal;
}

QString cookieValue(const HttpRequest &request, const QString &name)
{
    // Pairs are split on ';'. The first pair whose trimmed name matches wins, and a pair with
    // nothing before '=' is skipped.
    for (const QByteArray &pair : request.header("cookie").split(';')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0 && QString::fromLatin1(pair.left(eq).trimmed()) == name)
            return QString::fromLatin1(pair.mid(eq + 1).trimmed());
    }
    // A missing cookie gives an empty string, which callers treat as absent.
    return {};
}

} // namespace

Accounts::Accounts(Database &db, Clock &clock)
    : _db(db), _clock(clock), _failedPerAccount(maxFailuresPerAccount, attemptWindowMs),
      _failedPerAddress(maxFailuresPerAddress, attemptWindowMs),
      _signInsPerAccount(maxSignInsPerAccount, attemptWindowMs),
      _registrationsPerAddress(maxRegistrationsPerAddress, registrationWindowMs)
{
    // libsodium must be initialised before any hash or random call, including the dummy hash
    // below.
    if (sodium_init() < 0)
        throw DbError("libsodium could not start");
    // A hash of a random secret that is never kept. Both login paths verify against it when no
    // account matches, so a missing account costs the same hashing work and is still refused.
    _dummyHash = hashSecret(randomToken(), Cost::Password);
    // Half the ideal thread count, held within 1..4: 12 threads give 6, cut to 4, and a single
    // thread gives 0, raised to 1.
    _hashing.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, maxHashingThreads));
}

qint64 Accounts::create(const NewUser &user)
{
    // Hashes on the calling thread, unlike customerRegister, which goes through afterHashing.
    return insertUser(user, hashSecret(user.password, Cost::Password));
}

qint64 Accounts::insertUser(const NewUser &user, const QString &hash)
{
    // Empty e-mail, phone and local are stored as NULL rather than empty text, and an SQL
    // comparison with NULL matches no row.
    return _db.exec(
        QStringLiteral("INSERT INTO users(username, kind, email, phone, password_hash, name, local, "
                       "is_admin, terms_version, created_at) VALUES(?,?,?,?,?,?,?,?,?,?)"),
        {user.username, user.kind, user.email.isEmpty() ? QVariant() : user.email,
         user.phone.isEmpty() ? QVariant() : user.phone, hash, user.name,
         user.local.isEmpty() ? QVariant() : user.local, user.isAdmin, user.termsVersion, _clock.nowMs()});
}

// Counts the job against _underWay before starting it and runs `work` on _hashing. The
// continuation on _home lowers the count and hands the value to `then`, and answerOf wraps
// `then`'s result or refusal into the deferred response.
template <typename T>
HttpResponse Accounts::offThread(std::function<T()> work, std::function<HttpResponse(T)> then)
{
    if (_underWay >= maxHashesUnderWay)
        refuse(503, QStringLiteral("The service is busy — please try again in a moment."));
    ++_underWay;
    QFuture<T> done = QtConcurrent::run(&_hashing, std::move(work));
    return HttpResponse::deferred(done.then(&_home, [this, then = std::move(then)](T value) {
        --_underWay;
        return answerOf([&] { return then(std::move(value)); });
    }));
}

HttpResponse Accounts::afterHashing(const QString &secret, std::function<HttpResponse(const QString &)> then)
{
    // The work is noexcept, so a hashing failure comes back as an empty string instead of an
    // exception on the pool thread.
    return offThread<QString>(
        [secret]() noexcept {
            try {
                return hashSecret(secret, Cost::Password);
            } catch (const DbError &) {
                return QString();
            }
        },
        [then = std::move(then)](const QString &hash) {
            // An empty hash means hashSecret threw; it is answered as busy.
            if (hash.isEmpty())
                refuse(503, QStringLiteral("The service is busy — please try again in a moment."));
            return then(hash);
        });
}

HttpResponse Accounts::afterVerifying(const QString &hash, const QString &secret,
                                      std::function<HttpResponse(bool)> then)
{
    return offThread<bool>([hash, secret]() noexcept { return verifySecret(hash, secret); }, std::move(then));
}

void Accounts::setTotpSecret(qint64 userId, const QByteArray &secret)
{
    // Resetting totp_last_step to 0 lets the new secret accept the current step in checkTotp.
    _db.exec(QStringLiteral("UPDATE users SET totp_secret=?, totp_last_step=0 WHERE id=?"), {secret, userId});
}

void Accounts::setBackupCodes(qint64 userId, const QStringList &codes)
{
    // Replaces the whole set: all earlier codes, used or not, stop working.
    _db.exec(QStringLiteral("DELETE FROM backup_codes WHERE user_id=?"), {userId});
    // Each code is normalised before hashing; verifyMfa normalises the entry the same way, so both
    // forms match.
    for (const QString &code : codes)
        _db.exec(QStringLiteral("INSERT INTO backup_codes(user_id, code_hash) VALUES(?,?)"),
                 {userId, hashSecret(normalCode(code), Cost::Code)});
}

std::optional<User> Accounts::byId(qint64 id)
{
    const auto row = _db.row(QStringLiteral("SELECT %1 FROM users WHERE id=?").arg(userColumns), {id});
    return row ? std::optional(userFrom(*row)) : std::nullopt;
}

std::optional<User> Accounts::byLocal(const QString &local)
{
    const auto row = _db.row(QStringLiteral("SELECT %1 FROM users WHERE local=?").arg(userColumns), {local});
    return row ? std::optional(userFrom(*row)) : std::nullopt;
}

User Accounts::requireUser(const HttpRequest &request)
{
    // Set when a matching session had expired, to choose the 401 message; a later valid cookie
    // still wins.
    bool expired = false;
    for (const QString &name : {suiteCookie, customerCookie}) {
        const QString token = cookieValue(request, name);
        if (token.isEmpty())
            continue;
        const auto session =
            _db.row(QStringLiteral("SELECT user_id, cookie, expires_at FROM sessions WHERE token_hash=?"),
                    {tokenHash(token)});
        // A token counts only under the cookie name it was issued for, so a suite token sent as
        // the customer cookie is skipped.
        if (!session || (*session)[1].toString() != name)
            continue;
        // Expired rows are deleted as soon as they are met.
        if ((*session)[2].toLongLong() <= _clock.nowMs()) {
            _db.exec(QStringLiteral("DELETE FROM sessions WHERE token_hash=?"), {tokenHash(token)});
            expired = true;
            continue;
        }
        // A session whose user no longer exists falls through to the next cookie.
        if (auto user = byId((*session)[0].toLongLong()))
            return *user;
    }
    refuse(401, expired ? QStringLiteral("Your session has expired — please sign in again.")
                        : QStringLiteral("Please sign in."));
}

void Accounts::addRoutes(Router &router)
{
    // Adapts a member handler to the router's signature, dropping the route parameters.
    const auto bind = [this](HttpResponse (Accounts::*handler)(const HttpRequest &)) {
        return [this, handler](const HttpRequest &request, const RouteParams &) {
            return (this->*handler)(request);
        };
    };
    router.add("POST", "/api/v1/auth/login", bind(&Accounts::login));
    router.add("POST", "/api/v1/auth/mfa", bind(&Accounts::verifyMfa));
    router.add("POST", "/api/v1/auth/logout", bind(&Accounts::logout));
    router.add("POST", "/api/v1/mail/customer/login", bind(&Accounts::customerLogin));
    router.add("POST", "/api/v1/mail/customer/register", bind(&Accounts::customerRegister));
}

void Accounts::beginAttempt(const QString &account, const QHostAddress &peer)
{
    // The failure is counted before the password is checked and taken back on success, so parallel
    // guesses count while still in flight. Names are lower-cased so that "Alice" and "alice" share
    // one count.
    _failedPerAccount.note(account.toLower(), _clock.nowMs());
    // Loopback peers are never counted or blocked per address.
    if (!peer.isLoopback())
        _failedPerAddress.note(peer.toString(), _clock.nowMs());
}

void Accounts::attemptSucceeded(const QString &account, const QHostAddress &peer)
{
    _failedPerAccount.clear(account.toLower());
    // All of the account's failures are cleared, but only this attempt's address failure is taken
    // back.
    if (!peer.isLoopback())
        _failedPerAddress.unnote(peer.toString());
}

// Checked again once the password is known to be right: others may have signed in meanwhile.
void Accounts::countSignIn(const QString &account)
{
    if (_signInsPerAccount.blocked(account.toLower(), _clock.nowMs()))
        refuse(429, QStringLiteral("Too many sign-in attempts — please try again in a few minutes."));
    _signInsPerAccount.note(account.toLower(), _clock.nowMs());
}

void Accounts::checkLimits(const QString &account, const QHostAddress &peer)
{
    // Runs before the database lookup and any hashing, so a blocked name or address costs no hash.
    const qint64 now = _clock.nowMs();
    if (_failedPerAccount.blocked(account.toLower(), now) ||
        _signInsPerAccount.blocked(account.toLower(), now) ||
        (!peer.isLoopback() && _failedPerAddress.blocked(peer.toString(), now)))
        refuse(429, QStringLiteral("Too many sign-in attempts — please try again in a few minutes."));
}

HttpResponse Accounts::signIn(qint64 userId, const QString &cookie)
{
    const QString token = randomToken();
    // Expired sessions of every user are purged whenever a new one is made.
    _db.exec(QStringLiteral("DELETE FROM sessions WHERE expires_at<=?"), {_clock.nowMs()});
    _db.exec(QStringLiteral("INSERT INTO sessions(token_hash, user_id, cookie, expires_at) VALUES(?,?,?,?)"),
             {tokenHash(token), userId, cookie, _clock.nowMs() + sessionLifetimeMs});
    const User user = *byId(userId);
    // The raw token leaves only in this answer; the table keeps its hash.
    QJsonObject answer{{"token", token}, {"user", QJsonObject{{"username", user.username}}}};
    // Suite sessions use the client's default cookie name, so only a customer answer names one.
    if (cookie != suiteCookie)
        answer.insert("cookie", cookie);
    return HttpResponse::json(answer);
}

HttpResponse Accounts::login(const HttpRequest &request)
{
    const QJsonObject body = jsonBody(request);
    const QString username = textField(body, "username", 200).trimmed();
    const QString password = textField(body, "password", 1024);
    if (username.isEmpty() || password.isEmpty())
        refuse(400, QStringLiteral("Enter your user name and password."));
    // Checked again after the password in countSignIn, since sign-ins may have been counted
    // meanwhile.
    checkLimits(username, request.peer);
    const auto account =
        _db.row(QStringLiteral("SELECT id, password_hash, totp_secret IS NOT NULL FROM users "
                               "WHERE username=? AND kind='suite'"),
                {username});
    beginAttempt(username, request.peer);
    const QHostAddress peer = request.peer;
    // With no account, the dummy hash is still verified; the `!account` test below then refuses.
    return afterVerifying(account ? (*account)[1].toString() : _dummyHash, password,
                          [this, account, username, peer](bool matches) {
                              if (!account || !matches)
                                  refuse(401, QStringLiteral("Wrong user name or password."));
                              attemptSucceeded(username, peer);
                              countSignIn(username);
                              const qint64 userId = (*account)[0].toLongLong();
                              // The third column tells whether a TOTP secret is set; without one,
                              // the password alone signs in.
                              if (!(*account)[2].toBool())
                                  return signIn(userId, suiteCookie);
                              // The challenge is returned once and stored only as its hash, valid
                              // for five minutes.
                              const QString challenge = randomToken();
                              _db.exec(QStringLiteral("DELETE FROM mfa_challenges WHERE expires_at<=?"),
                                       {_clock.nowMs()});
                              _db.exec(QStringLiteral("INSERT INTO mfa_challenges(token_hash, user_id, "
                                                      "expires_at) VALUES(?,?,?)"),
                                       {tokenHash(challenge), userId, _clock.nowMs() + challengeLifetimeMs});
                              return HttpResponse::json({{"mfa_required", true}, {"mfa_token", challenge}});
                          });
}

// A six-digit TOTP code of the current step or one step either side, each step usable once; or an
// unused backup code, checked against its hash off this thread.
HttpResponse Accounts::verifyMfa(const HttpRequest &request)
{
    const QJsonObject body = jsonBody(request);
    const QString challenge = textField(body, "mfa_token", 200);
    const QString code = textField(body, "code", 64).trimmed();
    if (challenge.isEmpty() || code.isEmpty())
        refuse(400, QStringLiteral("Enter the code."));
    const auto row = _db.row(QStringLiteral("SELECT c.user_id, c.expires_at, c.attempts, u.username "
                                            "FROM mfa_challenges c JOIN users u ON u.id=c.user_id "
                                            "WHERE c.token_hash=?"),
                             {tokenHash(challenge)});
    // An unknown challenge and an expired one get the same answer.
    if (!row || (*row)[1].toLongLong() <= _clock.nowMs())
        refuse(401, QStringLiteral("This sign-in has expired — please sign in again."));
    const qint64 userId = (*row)[0].toLongLong();
    const QString username = (*row)[3].toString();
    const QHostAddress peer = request.peer;
    // The limits use the account's username, the same key that login uses.
    checkLimits(username, peer);
    beginAttempt(username, peer);
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    // A six-digit entry is checked as a TOTP code and any other entry as a backup code.
    if (sixDigits.match(code).hasMatch()) {
        const bool passed = checkTotp(userId, code);
        if (passed)
            attemptSucceeded(username, peer);
        return finishSecondStep(tokenHash(challenge), userId, passed);
    }
    // Unused code hashes are read here and copied into the work, so the pool thread touches no
    // database.
    QList<QPair<qint64, QString>> unused;
    for (const Row &backup : _db.rows(
             QStringLiteral("SELECT id, code_hash FROM backup_codes WHERE user_id=? AND used_at IS NULL"),
             {userId}))
        unused.append({backup[0].toLongLong(), backup[1].toString()});
    return offThread<qint64>(
        [unused, normal = normalCode(code)]() noexcept {
            // Returns the first matching code's id, or 0 when none matches.
            for (const auto &[id, hash] : unused)
                if (verifySecret(hash, normal))
                    return id;
            return qint64(0);
        },
        [this, challenge = tokenHash(challenge), userId, username, peer](qint64 matched) {
            // Another sign-in may have used the same code while it was being checked.
            const bool passed =
                matched > 0 && _db.exec(QStringLiteral("UPDATE backup_codes SET used_at=? WHERE id=? AND "
                                                       "used_at IS NULL"),
                                        {_clock.nowMs(), matched}) == 1;
            if (passed)
                attemptSucceeded(username, peer);
            return finishSecondStep(challenge, userId, passed);
        });
}

HttpResponse Accounts::finishSecondStep(const QByteArray &challenge, qint64 userId, bool passed)
{
    if (passed) {
        // Deleting the challenge makes it single-use: if another request already removed it, no
        // row changes and this one is refused.
        if (_db.exec(QStringLiteral("DELETE FROM mfa_challenges WHERE token_hash=?"), {challenge}) == 0)
            refuse(401, QStringLiteral("This sign-in has expired — please sign in again."));
        return signIn(userId, suiteCookie);
    }
    const QVariant attempts =
        _db.scalar(QStringLiteral("SELECT attempts FROM mfa_challenges WHERE token_hash=?"), {challenge});
    // attempts counts earlier failures. At 4, 4 + 1 = 5 reaches the limit and the challenge is
    // deleted, so the fifth wrong code ends it; a vanished row reads as 0.
    if (attempts.toInt() + 1 >= challengeAttempts)
        _db.exec(QStringLiteral("DELETE FROM mfa_challenges WHERE token_hash=?"), {challenge});
    else
        _db.exec(QStringLiteral("UPDATE mfa_challenges SET attempts=attempts+1 WHERE token_hash=?"),
                 {challenge});
    refuse(401, QStringLiteral("Invalid code."));
}

bool Accounts::checkTotp(qint64 userId, const QString &code)
{
    const auto row =
        _db.row(QStringLiteral("SELECT totp_secret, totp_last_step FROM users WHERE id=?"), {userId});
    const QByteArray secret = (*row)[0].toByteArray();
    const qint64 lastStep = (*row)[1].toLongLong();
    // Unix seconds divided by 30: at 90,000 ms the step is 3, and steps 2, 3 and 4 are tried.
    const qint64 step = _clock.nowMs() / 1000 / totpStepSeconds;
    for (qint64 s = step - 1; s <= step + 1; ++s) {
        const QByteArray expected = totpCode(secret, s).toLatin1();
        const QByteArray given = code.toLatin1();
        // `s > lastStep` rejects a step already used and every older one. The compare takes the
        // same time whatever the digits, and the caller has already checked that the code is six
        // bytes.
        if (s > lastStep && sodium_memcmp(expected.constData(), given.constData(), 6) == 0) {
            // Recording the step keeps this code, and any earlier one, from passing again.
            _db.exec(QStringLiteral("UPDATE users SET totp_last_step=? WHERE id=?"), {s, userId});
            return true;
        }
    }
    return false;
}

HttpResponse Accounts::logout(const HttpRequest &request)
{
    // Only a session issued under that cookie name is deleted; the answer is ok even when nothing
    // matched.
    for (const QString &name : {suiteCookie, customerCookie}) {
        const QString token = cookieValue(request, name);
        if (!token.isEmpty())
            _db.exec(QStringLiteral("DELETE FROM sessions WHERE token_hash=? AND cookie=?"),
                     {tokenHash(token), name});
    }
    return HttpResponse::json({{"ok", true}});
}

HttpResponse Accounts::customerLogin(const HttpRequest &request)
{
    const QJsonObject body = jsonBody(request);
    const QString who = textField(body, "email_or_phone", 254).trimmed();
    const QString password = textField(body, "password", 1024);
    if (who.isEmpty() || password.isEmpty())
        refuse(400, QStringLiteral("Enter your e-mail or mobile number and password."));
    checkLimits(who, request.peer);
    // The entry is tried as an e-mail and, once normalised, as a phone number; the limiters keep
    // the raw entry as their key.
    const auto account = _db.row(QStringLiteral("SELECT id, password_hash FROM users "
                                                "WHERE kind='customer' AND (email=? OR phone=?)"),
                                 {who, normalPhone(who)});
    beginAttempt(who, request.peer);
    const QHostAddress peer = request.peer;
    return afterVerifying(account ? (*account)[1].toString() : _dummyHash, password,
                          [this, account, who, peer](bool matches) {
                              if (!account || !matches)
                                  refuse(401, QStringLiteral("Wrong e-mail, mobile number or password."));
                              attemptSucceeded(who, peer);
                              countSignIn(who);
                              return signIn((*account)[0].toLongLong(), customerCookie);
                          });
}

HttpResponse Accounts::customerRegister(const HttpRequest &request)
{
    const QJsonObject body = jsonBody(request);
    NewUser user;
    user.kind = QStringLiteral("customer");
    user.name = textField(body, "name", 100).trimmed();
    user.email = textField(body, "email", 254).trimmed();
    // The phone is normalised before it is validated and stored.
    user.phone = normalPhone(textField(body, "phone", 40).trimmed());
    user.password = textField(body, "password", 1024);
    if (user.name.isEmpty())
        refuse(400, QStringLiteral("Enter your name."));
    if (user.email.isEmpty() && user.phone.isEmpty())
        refuse(400, QStringLiteral("Enter an e-mail or a mobile number."));
    if (!user.email.isEmpty() && !validEmail(user.email))
        refuse(400, QStringLiteral("This e-mail address does not look right."));
    if (!user.phone.isEmpty() && !validPhone(user.phone))
        refuse(400, QStringLiteral("This mobile number does not look right."));
    if (user.password.size() < 8)
        refuse(400, QStringLiteral("Choose a password of at least 8 characters."));
    // The username is the e-mail, or the phone when no e-mail is given.
    user.username = user.email.isEmpty() ? user.phone : user.email;
    const auto taken = [this, user] {
        return _db.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE username=? OR email=? OR phone=?"),
                          {user.username, user.email.isEmpty() ? QVariant() : user.email,
                           user.phone.isEmpty() ? QVariant() : user.phone})
                   .toLongLong() > 0;
    };
    if (taken())
        refuse(409, QStringLiteral("An account with this e-mail or mobile number already exists."));
    const QString address = request.peer.toString();
    // Registrations are counted per address before hashing, and loopback is not exempt here.
    if (_registrationsPerAddress.blocked(address, _clock.nowMs()))
        refuse(429, QStringLiteral("Too many new accounts from here — please try again later."));
    _registrationsPerAddress.note(address, _clock.nowMs());
    return afterHashing(user.password, [this, user, taken](const QString &hash) {
        // The same e-mail may have been registered while the password was being hashed.
        if (taken())
            refuse(409, QStringLiteral("An account with this e-mail or mobile number already exists."));
        return signIn(insertUser(user, hash), customerCookie);
    });
}

QString Accounts::base32(const QByteArray &bytes)
{
    // Uses the RFC 4648 base32 alphabet and adds no '=' padding.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        // Bits collect at the low end, and each pass takes the top five still pending. The byte
        // 0xFF gives 31 ('7') with 3 bits left; the tail then shifts them up, (0xFF << 2) & 31 =
        // 28 ('4'), giving "74".
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    if (bits > 0)
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

// RFC 6238 with its defaults: HMAC-SHA1, 30-second steps, six digits.
QString Accounts::totpCode(const QByteArray &secret, qint64 step)
{
    QByteArray counter(8, '\0');
    // The step becomes an 8-byte big-endian counter, the message the HMAC signs.
    qToBigEndian(quint64(step), counter.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, secret, QCryptographicHash::Sha1);
    // SHA-1 yields 20 bytes. The low four bits of the last byte pick an offset of 0 to 15, so
    // offset + 3 stays at or below 19.
    const int offset = mac[19] & 0x0f;
    // The top bit is masked off, leaving a 31-bit value.
    const quint32 binary = (quint32(quint8(mac[offset]) & 0x7f) << 24) |
                           (quint32(quint8(mac[offset + 1])) << 16) |
                           (quint32(quint8(mac[offset + 2])) << 8) | quint32(quint8(mac[offset + 3]));
    // Keeps the last six decimal digits, zero-padded, so 1234 becomes "001234".
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace zs
