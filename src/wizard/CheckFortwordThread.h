#pragma once
// Step 7's check (RunReachCheck: can the camera be reached from the Internet?) as the page's
// report lines (StepReport.h); nothing is shown by the thread.

#include "DdnsCheckService.h"
#include "WizardThread.h"

class TCheckFortwordThread final : public TWizardThread {
public:
    // Only the DDNS server and account take part; password, user and outer address are kept
    // for completeness. fetch, when given, replaces the HTTP GET of the service (tests).
    TCheckFortwordThread(const QString& ddnsServer, const QString& ddnsUser, const QString& pwd, const QString& user,
                         const QString& outerUrl, ddns::TDdnsCheckService::Fetch fetch = {});
    ~TCheckFortwordThread() override;

    const QString DdnsServer;
    const QString DdnsUser;
    const QString Pwd;
    const QString User;
    const QString OuterUrl;

protected:
    void Execute() override;

private:
    ddns::TDdnsCheckService::Fetch fetch_;
};
