// Every page of the window in every language: texts fit their controls and no layout had to
// squeeze two controls on top of one another (a longer translation needs more room).

#include "Countdown.h"
#include "FormChecks.h"
#include "LangRes.h"
#include "QInfo.h"
#include "SetDDNS.h"
#include "UpgradeSoft.h"
#include "WizardFixture.h"

#include <QApplication>
#include <memory>

namespace {

class PageLayout : public WizardTest {};

TEST_F(PageLayout, EveryPageInEveryLanguage) {
    const char* pages[] = {"TfrmSel_Mode",    "TfrmLinkSource",  "TfrmEsy_Line",        "TfrmEsy_DevList",
                           "TfrmEsy_SetIP",   "TfrmEsy_SetWIFI", "TfrmEsy_ChkDDNS",     "TfrmEsy_PortForward",
                           "TfrmEsy_SelAccess", "TfrmAdv_Main"};
    for (const char* lang : {"en", "cn", "b5", "pl", "kr"}) {
        SetLanguage(lang);
        main->ReapplyLanguage();
        for (const char* page : pages) {
            SCOPED_TRACE(page);
            main->ShowPage(QString::fromLatin1(page));
            ASSERT_EQ(CurrentPageName(), page);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
            testsupport::ExpectLaidOut(main.get(), QString::fromLatin1(lang));
        }
    }
}

TEST_F(PageLayout, EveryDialogInEveryLanguage) {
    for (const char* lang : {"en", "cn", "b5", "pl", "kr"}) {
        SetLanguage(lang);
        std::vector<std::unique_ptr<QDialog>> dialogs;
        for (int family : {2, 5, 8, 9}) {
            auto upgrade = std::make_unique<TfrmUpgradeSoft>(main->Families(), main.get());
            upgrade->DevFamily = family;
            dialogs.push_back(std::move(upgrade));
        }
        dialogs.push_back(std::make_unique<TfrmEsy_SetDDNS>(main->Families(), main.get()));
        dialogs.push_back(std::make_unique<TfrmCountdown>(List(), *clock, main.get()));
        auto info = std::make_unique<TFrmQInfo>(main.get());
        info->SetInfo(GetResString("IDS_FOUNDIPCAM"));
        dialogs.push_back(std::move(info));
        for (const auto& d : dialogs) {
            SCOPED_TRACE(d->metaObject()->className());
            d->show();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
            testsupport::ExpectLaidOut(d.get(), QString::fromLatin1(lang));
            d->hide();
        }
    }
}

}  // namespace
