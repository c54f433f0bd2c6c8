#include "DdnsCheck.h"

#include "CancelToken.h"
#include "Tools.h"

namespace {

ddns::TDdnsCheckService::Fetch OrHttp(ddns::TDdnsCheckService::Fetch fetch, const TCancelToken& cancel)
{
    if (fetch)
        return fetch;
    return [&cancel](const QString& url, int timeoutMs, QString& body) {
        return TTools::HttpGetText(url, QString(), QString(), timeoutMs, body, cancel.Check());
    };
}

void AskService(const TDdnsAccount& account, const TCancelToken& cancel, ddns::TDdnsCheckService::Fetch fetch,
                IDdnsCheckReport& report)
{
    report.AskingService();
    const ddns::TDdnsCheckService service(account.server, OrHttp(std::move(fetch), cancel));
    const ddns::TRemoteAnswer remote = service.GetRemote(account.user);
    if (cancel.Cancelled())
        return;
    report.ServiceAnswered(remote);
    if (remote.Kind != ddns::TRemoteKind::Offline)
        return;
    const ddns::TAuthAnswer auth = service.CheckAuth(account.user, account.password);
    if (cancel.Cancelled())
        return;
    report.AuthAnswered(auth);
}

}  // namespace

void RunDdnsCheck(ICameraFamily& family, const TDevInfo& rec, const TLogin& login, TDdnsAccount& account,
                  const TCancelToken& cancel, ddns::TDdnsCheckService::Fetch fetch, IDdnsCheckReport& report)
{
    ICameraDdns* ddns = family.Ddns();
    if (ddns && ddns->ChecksSettings()) {
        report.ReadingSettings();
        const TDdnsConfigCheck c = ddns->CheckSettings(rec, login, cancel);
        if (cancel.Cancelled())
            return;
        report.SettingsRead(c.status);
        if (c.status != TDdnsConfig::kComplete)
            return;
        if (c.valuesRead)
            account = TDdnsAccount{c.server, c.account, c.password};
        AskService(account, cancel, std::move(fetch), report);
        return;
    }
    if (ddns && ddns->AsksCameraForRegistration()) {
        report.AskingCamera();
        report.CameraAnswered(ddns->Registration(rec, cancel));
        return;
    }
    AskService(account, cancel, std::move(fetch), report);
}

void RunReachCheck(const QString& ddnsServer, const QString& ddnsUser, const TCancelToken& cancel,
                   ddns::TDdnsCheckService::Fetch fetch, IReachCheckReport& report)
{
    const ddns::TDdnsCheckService service(ddnsServer, OrHttp(std::move(fetch), cancel));
    const ddns::TRemoteAnswer remote = service.GetRemote(ddnsUser);
    if (cancel.Cancelled())
        return;
    report.ServiceAnswered(remote);
    if (remote.Kind != ddns::TRemoteKind::Online)
        return;
    // An answer whose address is no host:port is never handed to the check service: it could
    // not fetch it either.
    TReachOutcome outcome = TReachOutcome::kNotReached;
    report.Attempt(1);
    for (int attempt = 1; attempt <= kReachAttempts; ++attempt) {
        switch (service.CheckUrl(remote.PublicAddress)) {
        case ddns::TUrlKind::Reached: outcome = TReachOutcome::kReached; break;
        case ddns::TUrlKind::NotReached: outcome = TReachOutcome::kNotReached; break;
        case ddns::TUrlKind::NoReply: outcome = TReachOutcome::kNoReply; break;
        }
        if (outcome == TReachOutcome::kReached || !cancel.Pause(kReachPauseMs))
            break;
        report.Attempt(attempt + 1);
    }
    if (cancel.Cancelled())
        return;
    report.Outcome(outcome);
}
