#include "demo.h"

#include <QJsonArray>

#include <random>

namespace zs {

namespace {

constexpr qint64 minuteMs = 60 * 1000;

const QByteArray totpSecret = QByteArrayLiteral("zolmar-demo-totp-key"); // 20 bytes, RFC 6238's SHA-1 size
const QStringList backupCodes{"2468-1357", "9753-8642", "1122-3344", "5566-7788", "9900-1212"};

struct Person
{
    const char *username;
    const char *name;
    const char *password;
    bool admin = false;
};

const Person asha{"asha", "Asha Verma", "asha-demo-1"};
const Person ravi{"ravi", "Ravi Kumar", "ravi-demo-1", true};
const Person meera{"meera", "Meera Iyer", "meera-demo-1"};
const Person kiran{"kiran", "Kiran Rao", "kiran-demo-1"};
const Person others[] = {{"arjun", "Arjun Mehta", "demo-pass-1"},
                         {"sita", "Sita Das", "demo-pass-1"},
                         {"vikram", "Vikram Nair", "demo-pass-1"},
                         {"lakshmi", "Lakshmi Menon", "demo-pass-1"}};

struct Outside
{
    const char *name;
    const char *address;
};
const Outside outsiders[] = {{"Marto Orders", "orders@marto.test"},
                             {"Stelo", "hello@stelo.test"},
                             {"Rail Alerts", "alerts@rail.test"}};
const Outside spammers[] = {{"Lucky Draw", "offers@spam.test"}, {"Prize Desk", "prize@spam.test"}};

const char *const subjects[] = {
    "Project update for this week",
    "Dinner on Saturday?",
    "Your order has shipped",
    "Tickets to Chennai",
    "Electricity bill for March",
    "Kundli matching results",
    "Notes from the meeting",
    "Photos from the wedding",
    "Invoice attached",
    "Can we talk tomorrow?",
    "Diwali plans",
    "Quarterly report",
    "Vaastu consultation booked",
    "Train PNR status",
    "Recipe you asked for",
};

const char *const bodies[] = {
    "Hi Asha,\n\nHere is the update for this week. The first part is done and the rest follows on Friday. "
    "The plan is at https://zolmar.test/static/notes/ if you want to look.\n\nThanks!",
    "नमस्ते आशा,\n\nशनिवार को खाने पर आओगी? सब लोग आ रहे हैं। माँ ने खीर बनाई है।\n\nप्यार सहित",
    "வணக்கம்,\n\nஉங்கள் ஆர்டர் அனுப்பப்பட்டது. நாளை வந்து சேரும்.\n\nநன்றி",
    "নমস্কার,\n\nচেন্নাইয়ের টিকিট কাটা হয়ে গেছে। বিস্তারিত নিচে দিলাম।\n\nধন্যবাদ",
    "Dear customer,\n\nYour bill is ready. Pay before the 15th at www.example.com/pay to avoid a late fee. "
    "Call +91 98000 00000 for help, or write to help@marto.test.",
    "Hello,\n\nThe matching shows 28 of 36 gunas. Details follow in the attached file.\n\nRegards",
    "Team,\n\nNotes from today:\n1. Budget approved.\n2. Launch moves to the 20th.\n3. Hiring two people.\n\n"
    "Minutes at https://zolmar.test/help/.",
};

QString longBody()
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral(
                    "Paragraph %1. We spent the week travelling from Pune to Kochi and stopped at every "
                    "town on the way; the food, the people and the trains were each a story.\n\n")
                    .arg(i + 1);
    return text;
}

User ensureUser(Service &service, const Person &person)
{
    NewUser user;
    user.username = QString::fromLatin1(person.username);
    user.name = QString::fromUtf8(person.name);
    user.password = QString::fromLatin1(person.password);
    user.local = user.username;
    user.isAdmin = person.admin;
    user.termsVersion = service.mail.termsVersion();
    return *service.accounts.byId(service.accounts.create(user));
}

QString address(const Person &person)
{
    return QString::fromLatin1(person.username) + "@";
}

} // namespace

DemoInfo demoInfo(const Service &service)
{
    const QString domain = service.mailbox.domain();
    DemoInfo info;
    const auto add = [&](const QString &role, const Person &p, bool withAddress) {
        info.accounts.append({role, QString::fromLatin1(p.username), QString::fromLatin1(p.password),
                              withAddress ? address(p) + domain : QString()});
    };
    add(QStringLiteral("main user (rich mailbox)"), asha, true);
    add(QStringLiteral("admin (outside mail)"), ravi, true);
    add(QStringLiteral("two-step sign-in"), meera, true);
    add(QStringLiteral("new user (no address, terms not accepted)"), kiran, false);
    for (const Person &p : others)
        add(QStringLiteral("correspondent"), p, true);
    info.accounts.append({QStringLiteral("customer (cookie marto_session)"),
                          QStringLiteral("neha@marto.test"), QStringLiteral("neha-demo-1"), QString()});
    info.totpSecret = Accounts::base32(totpSecret);
    info.backupCodes = backupCodes;
    return info;
}

DemoInfo seedDemo(Service &service, quint32 seed)
{
    Database &db = service.db;
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toLongLong() > 0)
        return demoInfo(service);
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return int(random() % quint32(n)); };
    Mailbox &box = service.mailbox;
    const QString domain = box.domain();
    const qint64 now = service.clock.nowMs();

    Database::Transaction transaction(db);
    const User me = ensureUser(service, asha);
    const User admin = ensureUser(service, ravi);
    const User twoStep = ensureUser(service, meera);
    service.accounts.setTotpSecret(twoStep.id, totpSecret);
    service.accounts.setBackupCodes(twoStep.id, backupCodes);
    NewUser fresh;
    fresh.username = QString::fromLatin1(kiran.username);
    fresh.name = QString::fromUtf8(kiran.name);
    fresh.password = QString::fromLatin1(kiran.password);
    service.accounts.create(fresh);
    NewUser customer;
    customer.kind = QStringLiteral("customer");
    customer.username = customer.email = QStringLiteral("neha@marto.test");
    customer.phone = QStringLiteral("+919800000001");
    customer.name = QStringLiteral("Neha Singh");
    customer.password = QStringLiteral("neha-demo-1");
    service.accounts.create(customer);
    QList<User> people{admin, twoStep};
    for (const Person &p : others)
        people.append(ensureUser(service, p));
    db.exec(QStringLiteral("UPDATE users SET auto_reply_on=1, auto_reply=? WHERE local='lakshmi'"),
            {QStringLiteral("I am travelling until Monday and will answer then. — Lakshmi")});
    people = [&] {
        QList<User> fresh;
        for (const User &u : people)
            fresh.append(*service.accounts.byId(u.id));
        return fresh;
    }();

    const QStringList labelNames{"Work", "Family", "Travel", "Bills", "Astrology"};
    const QStringList labelColours{"#2979FF", "#00BFA5", "#FF6D00", "#F50057", "#7C4DFF"};
    QList<qint64> labels;
    for (qsizetype i = 0; i < labelNames.size(); ++i)
        labels.append(db.exec(QStringLiteral("INSERT INTO labels(owner_id, name, color) VALUES(?,?,?)"),
                              {me.id, labelNames[i], labelColours[i]}));
    db.exec(QStringLiteral("INSERT INTO blocks(owner_id, address) VALUES(?,?)"),
            {me.id, QString::fromLatin1(spammers[0].address)});

    const auto attachment = [&](const User &owner, int i) {
        const QString name =
            i % 2 ? QStringLiteral("invoice-%1.csv").arg(i) : QStringLiteral("notes-%1.txt").arg(i);
        const QByteArray bytes = i % 2 ? QByteArray("item,amount\nrent,12000\npower,1840\n")
                                       : QStringLiteral("Notes %1 — नोट्स\n").arg(i).toUtf8().repeated(20);
        return box.storeAttachment(owner, name, bytes).value("id").toInteger();
    };

    // 130 conversations in the inbox, oldest first, so that message numbers follow time.
    constexpr int inboxThreads = 130;
    QList<qint64> threads;
    for (int i = inboxThreads - 1; i >= 0; --i) {
        const qint64 at = now - qint64(i) * 97 * minuteMs - pick(40) * minuteMs - 5 * minuteMs;
        const int s = pick(int(std::size(subjects)));
        const QString subject =
            QString::fromUtf8(subjects[s]) + (i >= 15 ? QStringLiteral(" #%1").arg(i) : QString());
        const QString body =
            i % 11 == 5 ? longBody() : QString::fromUtf8(bodies[pick(int(std::size(bodies)))]);
        qint64 threadId = 0;
        qint64 messageId = 0;
        if (i % 6 == 4) {
            const Outside &from = outsiders[pick(int(std::size(outsiders)))];
            messageId = box.receiveOutside(me, QString::fromUtf8(from.name),
                                           QString::fromLatin1(from.address), subject, body, at);
        } else {
            const User &from = people[pick(int(people.size()))];
            Outgoing mail;
            mail.to = {me.local + '@' + domain};
            if (i % 5 == 0)
                mail.cc = {people[(i / 5) % people.size()].local + '@' + domain};
            mail.subject = subject;
            mail.body = body;
            mail.at = at;
            if (i % 9 == 0)
                mail.attachments = {attachment(from, i)};
            const Delivery sent = box.send(from, mail);
            messageId = db.scalar(QStringLiteral("SELECT id FROM messages WHERE mid=? AND owner_id=?"),
                                  {sent.messageId, me.id})
                            .toLongLong();
            // Some conversations go back and forth.
            if (i % 8 == 3) {
                Outgoing reply;
                reply.to = {from.local + '@' + domain};
                reply.subject = "Re: " + subject;
                reply.body = QStringLiteral("Thanks, that works for me.\n\nAsha");
                reply.inReplyTo = messageId;
                reply.at = at + 20 * minuteMs;
                const Delivery back = box.send(me, reply);
                Outgoing again;
                again.to = {me.local + '@' + domain};
                again.subject = "Re: " + subject;
                again.body = QStringLiteral("Great — see you then!");
                again.inReplyTo =
                    db.scalar(QStringLiteral("SELECT id FROM messages WHERE mid=? AND owner_id=?"),
                              {back.messageId, from.id})
                        .toLongLong();
                again.at = at + 45 * minuteMs;
                box.send(from, again);
            }
        }
        threadId =
            db.scalar(QStringLiteral("SELECT thread_id FROM messages WHERE id=?"), {messageId}).toLongLong();
        threads.append(threadId);
        if (i % 3 != 0)
            box.thread(me, threadId); // read
        if (i % 7 == 0)
            box.setStarred(threadId, true);
        if (i % 4 == 1)
            box.addLabel(threadId, labels[(i / 4) % labels.size()]);
        if (i % 10 == 2)
            box.addLabel(threadId, labels[(i / 10 + 2) % labels.size()]);
    }

    // Older mail filed away: archived and trashed conversations.
    for (int i = 0; i < 21; ++i) {
        const User &from = people[pick(int(people.size()))];
        Outgoing mail;
        mail.to = {me.local + '@' + domain};
        mail.subject = QStringLiteral("Older: %1").arg(QString::fromUtf8(subjects[i % std::size(subjects)]));
        mail.body = QString::fromUtf8(bodies[i % std::size(bodies)]);
        mail.at = now - (300 + qint64(i)) * 60 * minuteMs;
        const Delivery sent = box.send(from, mail);
        const qint64 threadId =
            db.scalar(QStringLiteral("SELECT thread_id FROM messages WHERE mid=? AND owner_id=?"),
                      {sent.messageId, me.id})
                .toLongLong();
        box.thread(me, threadId);
        box.action(me, threadId, i < 15 ? QStringLiteral("archive") : QStringLiteral("trash"), std::nullopt);
    }

    // Spam: one sender is blocked (lands in Spam by itself), one conversation reported by hand.
    for (int i = 0; i < 5; ++i) {
        const Outside &from = spammers[i % 2];
        const qint64 id =
            box.receiveOutside(me, QString::fromUtf8(from.name), QString::fromLatin1(from.address),
                               QStringLiteral("You have won ₹%1 lakh!!!").arg(10 + i),
                               QStringLiteral("Click http://prize.spam.test/claim to claim now."),
                               now - qint64(i + 1) * 211 * minuteMs);
        if (i % 2 == 1)
            box.action(
                me, db.scalar(QStringLiteral("SELECT thread_id FROM messages WHERE id=?"), {id}).toLongLong(),
                QStringLiteral("spam"), std::nullopt);
    }

    // Mail Asha wrote herself, and drafts she has not sent yet.
    for (int i = 0; i < 20; ++i) {
        const User &to = people[i % people.size()];
        Outgoing mail;
        mail.to = {to.local + '@' + domain};
        if (i % 4 == 0)
            mail.bcc = {people[(i + 1) % people.size()].local + '@' + domain};
        mail.subject =
            QStringLiteral("From Asha: %1").arg(QString::fromUtf8(subjects[(i + 3) % std::size(subjects)]));
        mail.body = QStringLiteral("Hi %1,\n\nSharing this with you.\n\nAsha").arg(to.name);
        mail.at = now - qint64(i + 1) * 173 * minuteMs;
        if (i % 6 == 0)
            mail.attachments = {attachment(me, 100 + i)};
        box.send(me, mail);
    }
    Outgoing draft;
    draft.to = {people[0].local + '@' + domain};
    draft.subject = QStringLiteral("Plan for the trip");
    draft.body = QStringLiteral("Day 1: Mumbai\nDay 2: Goa\n");
    box.saveDraft(me, draft, std::nullopt);
    draft.to = {};
    draft.subject = QStringLiteral("आज की बैठक");
    draft.body = QStringLiteral("बैठक के नोट्स यहाँ लिखूँगी।");
    draft.attachments = {attachment(me, 200)};
    box.saveDraft(me, draft, std::nullopt);
    Outgoing replyDraft;
    replyDraft.to = {people[1].local + '@' + domain};
    replyDraft.subject = QStringLiteral("Re: reply in progress");
    replyDraft.body = QStringLiteral("Half-written answer…");
    replyDraft.inReplyTo =
        db.scalar(QStringLiteral("SELECT id FROM messages WHERE thread_id=? ORDER BY id LIMIT 1"),
                  {threads.last()})
            .toLongLong();
    box.saveDraft(me, replyDraft, std::nullopt);
    transaction.commit();
    return demoInfo(service);
}

} // namespace zs
