#include "CheckFortwordThread.h"

#include "DdnsCheck.h"
#include "LangRes.h"
#include "StepReport.h"

TCheckFortwordThread::TCheckFortwordThread(const QString& ddnsServer, const QString& ddnsUser, const QString& pwd,
                                           const QString& user, const QString& outerUrl,
                                           ddns::TDdnsCheckService::Fetch fetch)
    : DdnsServer(ddnsServer), DdnsUser(ddnsUser), Pwd(pwd), User(user), OuterUrl(outerUrl), fetch_(std::move(fetch)) {}

TCheckFortwordThread::~TCheckFortwordThread() { Stop(); }

namespace {

// The check's stages as the page's lines.
class TPortReport final : public IReachCheckReport {
public:
    TPortReport(TStepLink& link, const QString& ddnsServer)
        : link_(link), notConnect_(Text("IDS_CHECKFAIL_NOTCONNECT"))
    {
        notConnect_.replace(QLatin1String("%s"), ddnsServer);
    }

    void ServiceAnswered(const ddns::TRemoteAnswer& remote) override
    {
        switch (remote.Kind) {
        case ddns::TRemoteKind::NoReply: link_.Report(kStepReplace, notConnect_); break;
        case ddns::TRemoteKind::NoId:
            Indented("IDS_NOID");
            Indented("IDS_CHECKDDNS2_ERR_DO");
            break;
        case ddns::TRemoteKind::Offline: Indented("IDS_DEVOFFLINE"); break;
        case ddns::TRemoteKind::Unrecognised: Indented("IDS_UNKNOWERR"); break;
        case ddns::TRemoteKind::Online: break;
        }
    }
    void Attempt(int n) override
    {
        link_.Report(n == 1 ? kStepAdd : kStepReplace, Text("IDS_CHECKING") + QString::number(n));
    }
    void Outcome(TReachOutcome outcome) override
    {
        switch (outcome) {
        case TReachOutcome::kReached: link_.Report(kStepSuccess, Text("IDS_CHECKSUCC")); break;
        case TReachOutcome::kNotReached:
            link_.Report(kStepReplace, Text("IDS_CHECKFAIL_NOTCONNECTDEV"));
            Indented("IDS_CHECKDO_PORTFORWARD2");
            break;
        case TReachOutcome::kNoReply:
            link_.Report(kStepReplace, notConnect_);
            Indented("IDS_CHECKDO_PORTFORWARD");
            break;
        }
    }

private:
    static QString Text(const char* key) { return GetResString(QLatin1String(key)); }
    void Indented(const char* key) { link_.Report(kStepAdd, kStepIndent + Text(key)); }

    TStepLink& link_;
    QString notConnect_;
};

}  // namespace

void TCheckFortwordThread::Execute() {
    TPortReport page(Link(), DdnsServer);
    RunReachCheck(DdnsServer, DdnsUser, Token(), fetch_, page);
}
