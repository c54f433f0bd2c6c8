#pragma once
// The welcome page: language choice and the way into easy mode.

#include "PageBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TImage;
class TTeButton;
class TTeLabel;

class TfrmSel_Mode : public TfrmPageBase {
    Q_OBJECT
public:
    explicit TfrmSel_Mode(IPageHost* host);

    QLabel* Label5 = nullptr;
    TTeLabel* TeLabel2 = nullptr;
    QLabel* Label3 = nullptr;
    TImage* Image1 = nullptr;
    QLabel* lblLan = nullptr;
    QComboBox* cmbLan = nullptr;
    QPushButton* btnEasy = nullptr;
    TTeButton* TeButton1 = nullptr;
    QCheckBox* chkAdvMode = nullptr;
    QLabel* Label4 = nullptr;

    void FillLanguages();
    void cmbLanChange();
    void chkAdvModeClick();
    void btnEasyClick();
};
