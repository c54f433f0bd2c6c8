#pragma once
// The dynamic-DNS check of easy mode's step 6, for any front end (the page's thread, the ipcam
// tool): the camera's own DDNS settings where its family reads them, then the registration,
// asked of the camera itself or of the check service (HTTP on port 808 of the DDNS server).
// The check reports each stage and its outcome; what to say of them is the front end's.

#include "CameraCapabilities.h"
#include "DdnsCheckService.h"

struct TDdnsAccount {
    QString server;
    QString user;
    QString password;
};

class IDdnsCheckReport {
public:
    virtual ~IDdnsCheckReport() = default;
    virtual void ReadingSettings() {}
    // Stage 1's outcome; the check goes on after kComplete only.
    virtual void SettingsRead(TDdnsConfig status) { (void)status; }
    virtual void AskingCamera() {}
    virtual void CameraAnswered(TDdnsRegistration registration) { (void)registration; }
    virtual void AskingService() {}
    virtual void ServiceAnswered(const ddns::TRemoteAnswer& remote) { (void)remote; }
    // Only after the service called the account offline: whether the account logs in.
    virtual void AuthAnswered(const ddns::TAuthAnswer& auth) { (void)auth; }
};

// Runs the whole check on the calling thread (it blocks for the camera's and the service's
// time limits). account starts as the record's values; stage 1 replaces them with the
// camera's own when it reads them. fetch, when given, replaces the service's HTTP GET (tests);
// either way the requests end early once cancel is cancelled, and nothing more is reported.
void RunDdnsCheck(ICameraFamily& family, const TDevInfo& rec, const TLogin& login, TDdnsAccount& account,
                  const TCancelToken& cancel, ddns::TDdnsCheckService::Fetch fetch, IDdnsCheckReport& report);
