#pragma once
// Steps 1 and 2: how to connect the camera to power and to the network, each with a picture of
// the wiring, a picture of the lights to expect, and a help link.

#include "WizardPage.h"

class QLabel;
class TImage;
class TPanel;

class TfrmLinkSource : public TWizardPage {
    Q_OBJECT
public:
    explicit TfrmLinkSource(IPageHost* host);
    bool Back() override;
    bool Next() override;

    QLabel* Label2 = nullptr;
    TPanel* Panel3 = nullptr;
    TImage* Image1 = nullptr;
    QLabel* lblIPcam1 = nullptr;
    QLabel* lblRouter1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblPC1 = nullptr;
    TPanel* Panel2 = nullptr;
    TImage* Image2 = nullptr;
    QLabel* Label1 = nullptr;
    TImage* Image3 = nullptr;
    QLabel* Label4 = nullptr;

    void Label4Click();
};

class TfrmEsy_Line : public TWizardPage {
    Q_OBJECT
public:
    explicit TfrmEsy_Line(IPageHost* host);
    bool Back() override;
    bool Next() override;

    QLabel* Label2 = nullptr;
    TPanel* Panel3 = nullptr;
    TImage* Image1 = nullptr;
    QLabel* lblRouter1 = nullptr;
    QLabel* lblIPcam1 = nullptr;
    QLabel* lblPC1 = nullptr;
    TPanel* Panel2 = nullptr;
    TImage* Image2 = nullptr;
    QLabel* Label1 = nullptr;
    TImage* Image3 = nullptr;
    QLabel* Label3 = nullptr;

    void Label3Click();
};
