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
    TPortReport(const std::function<void(int, const QString&)>& report, const QString& ddnsServer)
        : report_(report), notConnect_(Text("IDS_CHECKFAIL_NOTCONNECT"))
    {
        notConnect_.replace(QLatin1String("%s"), ddnsServer);
    }

    void ServiceAnswered(const ddns::TRemoteAnswer& remote) override
    {
        switch (remote.Kind) {
        case ddns::TRemoteKind::NoReply: report_(kStepReplace, notConnect_); break;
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
        report_(n == 1 ? kStepAdd : kStepReplace, Text("IDS_CHECKING") + QString::number(n));
    }
    void Outcome(TReachOutcome outcome) override
    {
        switch (outcome) {
        case TReachOutcome::kReached: report_(kStepSuccess, Text("IDS_CHECKSUCC")); break;
        case TReachOutcome::kNotReached:
            report_(kStepReplace, Text("IDS_CHECKFAIL_NOTCONNECTDEV"));
            Indented("IDS_CHECKDO_PORTFORWARD2");
            break;
        case TReachOutcome::kNoReply:
            report_(kStepReplace, notConnect_);
            Indented("IDS_CHECKDO_PORTFORWARD");
            break;
        }
    }

private:
    static QString Text(const char* key) { return GetResString(QLatin1String(key)); }
    void Indented(const char* key) { report_(kStepAdd, kStepIndent + Text(key)); }

    const std::function<void(int, const QString&)>& report_;
    QString notConnect_;
};

}  // namespace

void TCheckFortwordThread::Execute() {
    const std::function<void(int, const QString&)> report = [this](int kind, const QString& text) {
        Report(kind, text);
    };
    TPortReport page(report, DdnsServer);
    RunReachCheck(DdnsServer, DdnsUser, Token(), fetch_, page);
}
