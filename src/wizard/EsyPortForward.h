#pragma once
// Step 7: can the camera be reached from the Internet? TCheckFortwordThread asks the check
// service; when it cannot, the router's port mapping can be set (TfrmPortForward) and the check
// run again, or the router's own page opened.

#include "RouterList.h"
#include "WizardPage.h"
#include "WizardThread.h"

#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TImage;
class TSpeedButton;

class TfrmEsy_PortForward : public TWizardPage {
    Q_OBJECT
public:
    explicit TfrmEsy_PortForward(IPageHost* host);

    bool Back() override;
    // The next camera gets the next number.
    bool Next() override;

    // Where the port-mapping dialog finds the router list and plug-ins (tests).
    void SetPortMapSetup(const TPortMapSetup& setup) { setup_ = setup; }

    QLabel* Label1 = nullptr;
    QLineEdit* edIP = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edPort = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* edDataPort = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edRouterIP = nullptr;
    TSpeedButton* spbOpenRouter = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* edOuterUrl = nullptr;
    TSpeedButton* spbOpenOuter = nullptr;
    TImage* imgArrow = nullptr;
    QLabel* lblOK = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* memResult = nullptr;
    QPushButton* btnCheck = nullptr;
    QPushButton* BitBtn1 = nullptr;

    const QStringList& Lines() const { return lines_; }
    int RunningChecks() const { return checks_.Running(); }

    void btnCheckClick();
    void BitBtn1Click();
    void spbOpenOuterClick();
    void spbOpenRouterClick();
    void OnStep(int kind, const QString& text);

protected:
    void FormShow() override;
    void FormHide() override;

private:
    void StartCheck(const TDevInfo& rec);
    void ClearReport();

    TPortMapSetup setup_ = TPortMapSetup::Default();
    QStringList lines_;
    TThreadKeeper checks_;
};
