// Demo data: a mail domain with a few people and a rich mailbox for the main demo user. The same
// seed gives the same accounts, texts, folders, labels and order every time.
#pragma once

#include "service.h"

namespace zs {

struct DemoAccount
{
    QString role;
    QString login; // user name, or e-mail for the customer
    QString password;
    QString address;
};

struct DemoInfo
{
    QList<DemoAccount> accounts;
    QString totpSecret; // base32, of the two-step user
    QStringList backupCodes;
};

// Fills an empty service; a data folder that already has accounts is left as it is.
DemoInfo seedDemo(Service &service, quint32 seed);
// The fixed demo facts, for printing when the data folder was seeded earlier.
DemoInfo demoInfo(const Service &service);

} // namespace zs
