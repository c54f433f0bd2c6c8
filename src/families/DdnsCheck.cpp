#include "DdnsCheck.h"

#include "CancelToken.h"
#include "Tools.h"

namespace {

void AskService(const TDdnsAccount& account, const TCancelToken& cancel, ddns::TDdnsCheckService::Fetch fetch,
                IDdnsCheckReport& report)
{
    report.AskingService();
    if (!fetch)
        fetch = [&cancel](const QString& url, int timeoutMs, QString& body) {
            return TTools::HttpGetText(url, QString(), QString(), timeoutMs, body, cancel.Check());
        };
    const ddns::TDdnsCheckService service(account.server, fetch);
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
