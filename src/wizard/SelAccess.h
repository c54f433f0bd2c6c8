#pragma once
// Step 8: the ways to reach the camera just set up, in the LAN and from the Internet.

#include "WizardPage.h"

class QLabel;
class QLineEdit;
class TImage;
class TSpeedButton;

class TfrmEsy_SelAccess : public TWizardPage {
    Q_OBJECT
public:
    explicit TfrmEsy_SelAccess(IPageHost* host);

    bool Back() override;
    // "Set Other Camera": step 3 again, for the next camera.
    bool Next() override;

    QLabel* lblTitle = nullptr;
    TImage* Image1 = nullptr;
    QLabel* lblLanUrl = nullptr;
    QLineEdit* edLanUrl = nullptr;
    TSpeedButton* spbOpenLanUrl = nullptr;
    QLabel* lblOutUrl = nullptr;
    QLineEdit* edOuterUrl = nullptr;
    TSpeedButton* spbOutUrlOpen = nullptr;
    TImage* imgArrow = nullptr;
    QLabel* lblHowMob = nullptr;

    void FormShow() override;
    void spbOpenLanUrlClick();
    void spbOutUrlOpenClick();
    void lblHowMobClick();
};
